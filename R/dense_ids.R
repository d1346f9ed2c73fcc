# Recoding of labels to dense ids. The ids come from the sorted distinct
# values (the levels that occur, for a factor), never from the order of first
# appearance, so they do not depend on the row order of the data. Character
# values sort by their bytes (C locale), so the ids are the same on every
# machine.

# Returns list(id = 1-based integer ids, labels = the label of each id).
# With plain = FALSE a factor whose levels all occur comes back as its own
# codes (the factor itself, no copy), and integers that fill their range as
# they are, with `first_id` their smallest value (no copy either): for native
# code that reads ids from a first id of each vector's own.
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
  counted <- dense_ids_by_counting(x, keep_range = !plain)
  if (!is.null(counted)) return(counted)
  labels <- sorted_labels(unique(x))
  list(id = match(x, labels), labels = labels)
}

# The first id of dense_ids(): 1 unless the ids came back as the labels.
first_id <- function(ids) if (is.null(ids$first_id)) 1L else ids$first_id

# 1-based ids from dense_ids(x, plain = FALSE).
one_based_ids <- function(ids) {
  first <- first_id(ids)
  if (first == 1L) ids$id else as.integer(ids$id - (as.double(first) - 1))
}

# Sorted distinct labels, strings by their bytes (the C locale). R's radix
# sort of strings recurses once per byte that strings share, which overflows
# the C stack on long labels with a long common prefix; such labels are
# sorted by chunks of at most `chunk` characters instead: comparing chunk by
# chunk, the first that differs decides, as it does for the whole strings.
sorted_labels <- function(x, chunk = 1000L) {
  if (!is.character(x) || length(x) < 2L ||
      max(nchar(x, type = "bytes")) <= chunk) {
    return(sort(x, method = "radix"))
  }
  width <- max(nchar(x, type = "chars"))
  starts <- seq.int(1L, width, by = chunk)
  keys <- lapply(starts, function(from) substr(x, from, from + chunk - 1L))
  x[do.call(order, c(unname(keys), list(method = "radix")))]
}

# Whole numbers within a range not much wider than the data are recoded with
# a counting table in native code, several times faster than hashing; NULL
# otherwise. Integer ids that already run from 1 without gaps are their own
# ids, with no copy; with keep_range, so are any integers that fill their
# range (`first_id` then gives the smallest).
dense_ids_by_counting <- function(x, keep_range = FALSE) {
  if (!is.integer(x) && !is.double(x)) return(NULL)
  .Call(`_quorvel_recode_whole_numbers`, x, 2 * length(x) + 1e6, keep_range)
}
