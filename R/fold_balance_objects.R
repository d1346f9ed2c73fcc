# fold_balance() of the resampling objects the package returns: rsample's
# rset and rsplit, mlr3's Resampling and ResampleResult. Each is turned into
# fold ids per row (one vector per repeat), and the strata and groups are
# read from the data or task where the object records their columns.

#' @rdname fold_balance
#' @export
fold_balance.rset <- function(folds, strata = NULL, group = NULL, ...,
                              breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  require_package("rsample", call)
  data <- folds$splits[[1L]]$data
  repeats <- if ("id2" %in% names(folds)) folds$id else rep("", nrow(folds))
  fold_names <- if ("id2" %in% names(folds)) folds$id2 else folds$id
  held_out <- lapply(folds$splits, function(split) rsample::complement(split))
  ids <- lapply(split(seq_len(nrow(folds)), factor(repeats, unique(repeats))),
                function(at) {
                  held_out_folds(held_out[at], fold_names[at], nrow(data),
                                 "the rset", call)
                })
  if (is.null(breaks)) breaks <- recorded_breaks(attr(folds, "breaks"))
  object_balance(ids, data, strata, attr(folds, "strata"), group,
                 attr(folds, "group"), "the rset's data", breaks, call,
                 strata_label = strata_label(substitute(strata)))
}

#' @rdname fold_balance
#' @export
fold_balance.rsplit <- function(folds, strata = NULL, group = NULL, ...,
                                breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  require_package("rsample", call)
  data <- folds$data
  labels <- if (inherits(folds, "initial_split")) {
    c("training", "testing")
  } else {
    c("analysis", "assessment")
  }
  id <- held_out_folds(list(folds$in_id, rsample::complement(folds)), labels,
                       nrow(data), "the split", call)
  object_balance(list(id), data, strata, attr(folds, "strata"), group,
                 attr(folds, "group"), "the split's data",
                 if (is.null(breaks)) 4L else breaks, call, sides = TRUE,
                 strata_label = strata_label(substitute(strata)))
}

#' @rdname fold_balance
#' @export
fold_balance.Resampling <- function(folds, strata = NULL, group = NULL, ...,
                                    task = NULL, breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  if (!isTRUE(folds$is_instantiated)) {
    abort_argument("`folds` must be an instantiated mlr3 resampling: call its $instantiate(task) first, or give the ResampleResult of resample().",
                   call)
  }
  if (!inherits(task, "Task")) {
    what <- if (is.environment(task)) paste("an object of class", class(task)[[1L]]) else describe_value(task)
    abort_argument(sprintf("`task` must be the mlr3 Task that the resampling was instantiated on, not %s.",
                           what), call)
  }
  resampling_balance(folds, task, strata, group, breaks, call,
                     strata_label(substitute(strata)))
}

#' @rdname fold_balance
#' @export
fold_balance.ResampleResult <- function(folds, strata = NULL, group = NULL, ...,
                                        breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  resampling_balance(folds$resampling, folds$task, strata, group, breaks, call,
                     strata_label(substitute(strata)))
}

# An mlr3 resampling: iterations grouped by repeat where the resampling
# tells them ($repeats() of "repeated_cv" and "stratified_group_cv"); one
# iteration is a split into training and testing rows.
resampling_balance <- function(resampling, task, strata, group, breaks, call,
                               label = "strata") {
  rows <- task$row_ids
  iters <- seq_len(resampling$iters)
  position <- function(ids) {
    at <- match(ids, rows)
    if (anyNA(at)) {
      abort_argument(sprintf("The resampling holds row %s, which `task` does not: give the task it was instantiated on.",
                             format(ids[is.na(at)][1L])), call)
    }
    at
  }
  is_split <- length(iters) == 1L
  if (is_split) {
    sides <- list(position(resampling$train_set(1L)), position(resampling$test_set(1L)))
    ids <- list(held_out_folds(sides, c("training", "testing"), length(rows),
                               "the resampling", call))
  } else {
    repeat_of <- if (is.function(resampling$repeats)) resampling$repeats(iters) else rep(1L, length(iters))
    fold_of <- if (is.function(resampling$folds)) resampling$folds(iters) else iters
    held_out <- lapply(iters, function(i) position(resampling$test_set(i)))
    ids <- lapply(split(iters, repeat_of), function(at) {
      held_out_folds(held_out[at][order(fold_of[at])], sort(fold_of[at]),
                     length(rows), "the resampling", call)
    })
    if (length(ids) > 1L) names(ids) <- padded_names("Rep", length(ids))
  }
  roles <- task$col_roles
  data <- task_columns(task, rows, c(if (is_names(strata)) strata,
                                     if (is_names(group)) group,
                                     roles$stratum, roles$group))
  if (is.null(breaks)) breaks <- recorded_breaks(resampling$param_set$values$breaks)
  object_balance(ids, data, strata, roles$stratum, group, roles$group,
                 "the task", breaks, call, sides = is_split, strata_label = label)
}

# The task's columns that exist among `wanted`, as a data frame of the rows.
task_columns <- function(task, rows, wanted) {
  wanted <- intersect(unique(wanted), task$col_info$id)
  if (length(wanted) == 0L) {
    return(structure(list(), class = "data.frame", row.names = seq_along(rows)))
  }
  as.data.frame(task$data(rows = rows, cols = wanted))
}

# Fold ids per row from the held-out rows of each fold, which must cover
# every row exactly once.
held_out_folds <- function(held_out, labels, n, what, call) {
  times <- tabulate(unlist(held_out, use.names = FALSE), n)
  if (any(times != 1L)) {
    row <- which(times != 1L)[1L]
    abort_argument(sprintf("`folds` must be cross-validation folds that hold out every row once, but %s holds out row %d %d times.",
                           what, row, times[row]), call)
  }
  code <- integer(n)
  for (f in seq_along(held_out)) code[held_out[[f]]] <- f
  list(code = code, labels = as.character(labels))
}

# The reports of fold ids (a list of fold_codes()-like lists, one per
# repeat) over the rows of `data`: strata and group given by the caller (as
# column names or values) or else the columns that the object records.
# Recorded strata columns were binned, with a message, when the folds were
# made: here they are binned again without it.
object_balance <- function(ids, data, strata, recorded_strata, group,
                           recorded_group, what, breaks, call, sides = FALSE,
                           strata_label = "strata", binned_before = TRUE) {
  recorded <- is.null(strata) && binned_before
  strata <- object_columns(strata, recorded_strata, data, "strata", what, call)
  if (is.null(strata)) {
    abort_argument(sprintf("`strata` must be given: %s records no strata columns. Name them (e.g. strata = \"status\") or give the stratum of each row.",
                           sub("'s data$", "", what)), call)
  }
  variables <- fold_strata(strata, nrow(data), paste("the rows of", what), breaks,
                           call, strata_label, quiet = recorded)
  group <- object_columns(group, recorded_group, data, "group", what, call)
  if (is.data.frame(group)) group <- combined_ids(group)
  reports <- lapply(ids, balance_report, variables = variables, group = group,
                    call = call, sides = sides)
  if (length(reports) == 1L) return(reports[[1L]])
  fold_balance_list(reports, names(ids))
}

# Column names (given or recorded) become the columns of `data`, a data
# frame; values, one per row, are returned as they are; NULL when there are
# none.
object_columns <- function(given, recorded, data, arg, what, call) {
  if (!is.null(given)) {
    if (!is_names(given) || length(given) == nrow(data) && !all(given %in% names(data))) {
      return(given)
    }
    missing <- setdiff(given, names(data))
    if (length(missing) > 0L) {
      abort_argument(sprintf("`%s` must name columns of %s or give a value per row; column `%s` not found.",
                             arg, what, missing[[1L]]), call)
    }
    return(data[given])
  }
  # Read defensively: some rsample versions record `strata = TRUE`.
  if (is_names(recorded) && all(recorded %in% names(data))) {
    return(data[unname(recorded)])
  }
  NULL
}

is_names <- function(x) {
  is.character(x) && is.null(dim(x)) && length(x) > 0L && !anyNA(x)
}

recorded_breaks <- function(breaks) {
  if (is.numeric(breaks) && length(breaks) == 1L && !is.na(breaks) && breaks >= 2) {
    as.integer(breaks)
  } else {
    4L
  }
}
