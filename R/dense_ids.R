# Recoding of labels to dense ids. The ids come from the sorted distinct
# values (the levels that occur, for a factor), never from the order of first
# appearance, so they do not depend on the row order of the data. Character
# values sort by their bytes (C locale), so the ids are the same on every
# machine.

# Returns list(id = 1-based integer ids, labels = the label of each id).
dense_ids <- function(x) {
  if (inherits(x, "integer64")) return(dense_ids_integer64(x))
  if (is.factor(x)) {
    code <- as.integer(x)
    present <- tabulate(code, nlevels(x)) > 0L
    if (all(present)) return(list(id = code, labels = levels(x)))
    return(list(id = cumsum(present)[code], labels = levels(x)[present]))
  }
  x <- as.vector(x)  # plain values: classes such as Date would slow match()
  counted <- dense_ids_by_counting(x)
  if (!is.null(counted)) return(counted)
  labels <- sort(unique(x), method = "radix")
  list(id = match(x, labels), labels = labels)
}

# Whole numbers within a range not much wider than the data are recoded with
# a counting table, several times faster than hashing; NULL otherwise.
dense_ids_by_counting <- function(x) {
  if (!is.integer(x) && !is.double(x)) return(NULL)
  low <- min(x)
  span <- as.double(max(x)) - low + 1
  if (!is.finite(span) || span > 2 * length(x) + 1e6) return(NULL)
  if (is.double(x) && !all(x == trunc(x))) return(NULL)
  code <- as.integer(x - low) + 1L
  present <- tabulate(code, span) > 0L
  list(id = cumsum(present)[code], labels = low + (which(present) - 1L))
}

# 64-bit integers (bit64's integer64, as PostgreSQL's bigint arrives through
# RPostgres) are doubles to R's own functions: their bit patterns would sort
# negative numbers backwards, and some of them are NaN. bit64 sorts and
# matches them by value.
dense_ids_integer64 <- function(x) {
  labels <- bit64::sort.integer64(bit64::unique.integer64(x))
  list(id = as.integer(bit64::match.integer64(x, labels)), labels = labels)
}
