# Recoding of labels to dense ids. The ids come from the sorted distinct
# values (the levels that occur, for a factor), never from the order of first
# appearance, so they do not depend on the row order of the data. Character
# values sort by their bytes (C locale), so the ids are the same on every
# machine.

# Returns list(id = 1-based integer ids, labels = the label of each id).
# With plain = FALSE a factor whose levels all occur comes back as its own
# codes (the factor itself, no copy), for native code that reads the codes.
dense_ids <- function(x, plain = TRUE) {
  if (inherits(x, "integer64")) return(dense_ids_integer64(x))
  if (is.factor(x)) {
    present <- tabulate(x, nlevels(x)) > 0L
    if (all(present)) {
      return(list(id = if (plain) as.integer(x) else x, labels = levels(x)))
    }
    return(list(id = cumsum(present)[x], labels = levels(x)[present]))
  }
  x <- as.vector(x)  # plain values: classes such as Date would slow match()
  counted <- dense_ids_by_counting(x)
  if (!is.null(counted)) return(counted)
  labels <- sort(unique(x), method = "radix")
  list(id = match(x, labels), labels = labels)
}

# Whole numbers within a range not much wider than the data are recoded with
# a counting table in native code, several times faster than hashing; NULL
# otherwise. Integer ids that already run from 1 without gaps are their own
# ids, with no copy.
dense_ids_by_counting <- function(x) {
  if (!is.integer(x) && !is.double(x)) return(NULL)
  .Call(`_quorvel_recode_whole_numbers`, x, 2 * length(x) + 1e6)
}

# 64-bit integers (bit64's integer64, as PostgreSQL's bigint arrives through
# RPostgres) are doubles to R's own functions: their bit patterns would sort
# negative numbers backwards, and some of them are NaN. bit64 sorts and
# matches them by value.
dense_ids_integer64 <- function(x) {
  labels <- bit64::sort.integer64(bit64::unique.integer64(x))
  list(id = as.integer(bit64::match.integer64(x, labels)), labels = labels)
}
