# fold_balance() of caret's folds: a train() fit, a trainControl() list, or
# its `index` (training rows per fold) or `indexOut` (held-out rows per fold)
# list alone. caret names the folds of repeats "Fold1.Rep1", "Fold2.Rep1",
# ..., as fold_indices() does; a report per repeat follows those names.

#' @rdname fold_balance
#' @export
fold_balance.train <- function(folds, strata = NULL, group = NULL, ...,
                               breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  data <- folds$trainingData
  if (!is.data.frame(data)) {
    abort_argument("`folds` must be a caret fit that kept its training data (trainControl(returnData = TRUE), the default); else give its folds, fold_balance(fit$control$indexOut, strata, group).",
                   call)
  }
  control <- folds$control
  what <- sprintf("the fit's resampling (method \"%s\")", format(control$method))
  ids <- caret_fold_ids(control$index, control$indexOut, nrow(data), what, call)
  # train() keeps the outcome as `.outcome`; reported as "outcome" unless a
  # predictor has that name.
  outcome <- ".outcome"
  if (outcome %in% names(data) && !"outcome" %in% names(data)) {
    names(data)[names(data) == ".outcome"] <- "outcome"
    outcome <- "outcome"
  }
  object_balance(ids, data, strata, outcome, group, NULL,
                 "the fit's training data", if (is.null(breaks)) 4L else breaks,
                 call, strata_label = strata_label(substitute(strata)),
                 binned_before = FALSE)
}

# A trainControl() list (or a fit's `$control`), which has these elements
# even where they are NULL.
is_train_control <- function(x) {
  all(c("method", "index", "indexOut") %in% names(x))
}

# The balance of caret's folds given as a list: a trainControl() list, or
# an `index` or `indexOut` list of row numbers per fold, whichever it is
# (see caret_fold_ids()). n: the number of rows, from the strata.
caret_list_balance <- function(folds, strata, group, breaks, label, call) {
  n <- strata_rows(strata)
  ids <- if (is_train_control(folds)) {
    if (is.null(folds$index) && is.null(folds$indexOut)) {
      abort_argument("`folds` is a trainControl() list without `index`: caret draws the folds in train(). Give the fit, fold_balance(fit), or folds set with trainControl(index = ).",
                     call)
    }
    caret_fold_ids(folds$index, folds$indexOut, n, "the trainControl() list", call)
  } else {
    caret_fold_ids(NULL, NULL, n, "the list of row numbers", call, either = folds)
  }
  variables <- fold_strata(strata, n, "the rows of the folds", breaks, call, label)
  reports <- lapply(ids, balance_report, variables = variables, group = group,
                    call = call)
  if (length(reports) == 1L) return(reports[[1L]])
  fold_balance_list(reports, names(ids))
}

# The number of rows that `strata` describes, or NULL.
strata_rows <- function(strata) {
  if (is.data.frame(strata) || is.matrix(strata)) return(nrow(strata))
  if (is.list(strata) && !is.object(strata) && length(strata) > 0L) {
    return(length(strata[[1L]]))
  }
  if (is.null(strata)) return(NULL)
  length(strata)
}

# Fold ids per row (fold_codes()-like lists, one per repeat, named by the
# repeat where there are several) from caret's row lists: held-out rows
# (`index_out`) where given, named as in `index`, else the complement of the
# training rows (`index`). `either` is a list that may be either: read as
# held-out rows when its folds hold out every row once per repeat, else as
# training rows.
# With two folds both readings hold; the held-out one is taken, which swaps
# the two folds' names if the list held training rows, and nothing else.
caret_fold_ids <- function(index, index_out, n, what, call, either = NULL) {
  if (!is.null(either)) {
    rows <- check_row_lists(either, n, what, call)
    training <- lapply(rows, other_rows, n = n)
    partitions <- function(x) {
      all(vapply(split_repeats(x), partitions_rows, logical(1), n = n))
    }
    # Neither reading fits: the error is that of the likelier one, held-out
    # rows when the folds hold at most half the rows.
    held_out <- if (partitions(rows)) {
      rows
    } else if (partitions(training) || mean(lengths(rows)) > n / 2) {
      training
    } else {
      rows
    }
  } else if (!is.null(index_out)) {
    held_out <- check_row_lists(index_out, n, what, call)
    # train() names the `indexOut` it makes "Resample1", ...: the folds and
    # repeats are named in `index`, in the same order.
    if (length(index) == length(held_out) && !is.null(names(index))) {
      names(held_out) <- names(index)
    }
  } else {
    rows <- check_row_lists(index, n, what, call)
    held_out <- lapply(rows, other_rows, n = n)
  }
  repeats <- split_repeats(held_out)
  ids <- lapply(repeats, function(folds) {
    held_out_folds(folds, names(folds), n, what, call)
  })
  if (length(ids) == 1L) names(ids) <- NULL
  ids
}

# The rows 1..n that are not in `rows` (all of them when `rows` is empty).
other_rows <- function(rows, n) {
  keep <- rep(TRUE, n)
  keep[rows] <- FALSE
  which(keep)
}

# Row numbers per fold: a named list of whole numbers from 1 to n.
check_row_lists <- function(rows, n, what, call) {
  if (!is.list(rows) || length(rows) == 0L) {
    abort_argument(sprintf("%s must hold a list of row numbers per fold, not %s.",
                           upper_first(what), describe_value(rows)), call)
  }
  for (i in seq_along(rows)) {
    r <- rows[[i]]
    bad <- if (is.numeric(r) && is.null(dim(r))) which(is.na(r) | r < 1 | r > n | r != round(r))
    if (!is.numeric(r) || !is.null(dim(r)) || length(bad) > 0L) {
      abort_argument(sprintf("%s must hold row numbers from 1 to %d (the number of rows) per fold; element %d %s.",
                             upper_first(what), n, i,
                             if (is.numeric(r) && is.null(dim(r))) sprintf("holds %s", format(r[bad[1L]])) else paste("is", describe_value(r))),
                     call)
    }
  }
  rows <- lapply(rows, as.integer)
  fold_names <- names(rows)
  if (is.null(fold_names) || !all(nzchar(fold_names))) {
    names(rows) <- padded_names("Fold", length(rows))
  }
  rows
}

# caret's names "Fold1.Rep1", "Fold2.Rep1", ... give the repeats; a list
# named otherwise is one repeat. Returns a list of repeats, each a list of
# the folds' rows named by fold.
split_repeats <- function(rows) {
  pattern <- "^(.+)\\.(Rep[0-9]+)$"
  fold_names <- names(rows)
  if (!all(grepl(pattern, fold_names))) return(list(rows))
  rep_names <- sub(pattern, "\\2", fold_names)
  names(rows) <- sub(pattern, "\\1", fold_names)
  split(rows, factor(rep_names, unique(rep_names)))
}

# Whether the folds' rows hold out every row exactly once.
partitions_rows <- function(rows, n) {
  all(tabulate(unlist(rows, use.names = FALSE), n) == 1L)
}

upper_first <- function(text) paste0(toupper(substr(text, 1L, 1L)), substring(text, 2L))
