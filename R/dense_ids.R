# Recoding of labels to dense ids. The ids come from the sorted distinct
# values (the levels that occur, for a factor), never from the order of first
# appearance, so they do not depend on the row order of the data. Character
# values sort by their bytes (C locale), so the ids are the same on every
# machine.

# Returns list(id = 1-based integer ids, labels = the label of each id).
dense_ids <- function(x) {
  if (is.factor(x)) {
    code <- as.integer(x)
    present <- tabulate(code, nlevels(x)) > 0L
    if (all(present)) return(list(id = code, labels = levels(x)))
    return(list(id = cumsum(present)[code], labels = levels(x)[present]))
  }
  x <- as.vector(x)  # drops classes such as Date whose unique() keeps them
  labels <- sort(unique(x), method = "radix")
  list(id = match(x, labels), labels = labels)
}
