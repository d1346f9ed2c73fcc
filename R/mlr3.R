#' Stratified group cross-validation for mlr3
#'
#' @description
#' A resampling for mlr3 that honours a task's `group` and `stratum` column
#' roles together: every group stays whole in one fold, and the strata are
#' spread evenly over the folds, as by [stratified_group_folds()]. mlr3's own
#' resamplings refuse the two roles together ("Cannot combine stratification
#' with grouping").
#'
#' When quorvel and mlr3 are both loaded, in either order, the resampling is
#' in the dictionary `mlr3::mlr_resamplings` under the key
#' `"stratified_group_cv"`:
#'
#' ```
#' library(mlr3)
#' library(quorvel)
#' rsmp("stratified_group_cv", folds = 5, repeats = 3)
#' ```
#'
#' @section Parameters:
#' The parameter set declares each parameter's default, which an unset
#' parameter takes (`$param_set$default` lists them), and its lower bound
#' (`$param_set$lower`; printing the parameter set shows both): paradox
#' refuses a value below it when it is set. The upper bounds depend on the
#' task and are checked when the resampling is instantiated on it, with
#' errors of class `"quorvel_error"` that name the parameter.
#' \describe{
#'   \item{`folds`}{the number of folds, at least 2 and at most the number of
#'     groups (default 5).}
#'   \item{`repeats`}{the number of repeats (default 1). The first repeat is
#'     the fixed-order split of [stratified_group_folds()]; the others are
#'     drawn as by [repeated_group_folds()], reproducible with [set.seed()].}
#'   \item{`method`}{`"balance"` (default) or `"greedy"`; see
#'     [stratified_group_folds()].}
#'   \item{`breaks`}{the number of quantile bins for a numeric stratum column
#'     with more than five distinct values, at least 2 and at most the number
#'     of rows (default 4).}
#' }
#'
#' @section Task roles:
#' The task needs one column with the role `"group"` and at least one with
#' the role `"stratum"`, for example
#' `task$set_col_roles("id", roles = "group")` and
#' `task$set_col_roles("status", add_to = "stratum")`. Several columns with
#' the role `"stratum"` are several stratification variables, each spread
#' evenly over the folds on its own (not the combinations of their values).
#' For one stratum per combination instead, give the task one column made
#' with [interaction()] and that role. A column used only for grouping or
#' stratifying should not stay a feature: `set_col_roles(..., roles = ...)`
#' replaces its roles, while `add_to` keeps a target the target.
#'
#' @section Iterations:
#' Iteration `i` holds out fold `(i - 1) %% folds + 1` of repeat
#' `(i - 1) %/% folds + 1`, as in mlr3's `"repeated_cv"`; the methods
#' `$folds(iters)` and `$repeats(iters)` give them.
#'
#' @name mlr_resamplings_stratified_group_cv
#' @seealso [stratified_group_vfold_cv()] for tidymodels, [fold_indices()] for
#'   caret.
#' @examplesIf requireNamespace("mlr3", quietly = TRUE)
#' library(mlr3)
#' library(quorvel)
#' # pbcseq: visits of patients; predict the status at a visit from the lab
#' # values, keeping each patient's visits together.
#' visits <- survival::pbcseq[, c("id", "status", "trt", "bili", "albumin",
#'                                "alk.phos", "ast", "protime", "age")]
#' visits <- visits[complete.cases(visits), ]
#' visits$status <- factor(visits$status)
#' task <- as_task_classif(visits, target = "status")
#' task$set_col_roles("id", roles = "group")
#' task$set_col_roles("status", add_to = "stratum")
#' resampling <- rsmp("stratified_group_cv", folds = 5)
#' rr <- resample(task, lrn("classif.rpart"), resampling)
#' rr$aggregate(msr("classif.ce"))
#'
#' # Two variables, each balanced on its own: the status and the treatment
#' # arm (no longer a feature)
#' task$set_col_roles("trt", roles = "stratum")
#' resampling$instantiate(task)
#' test <- task$data(rows = resampling$test_set(1), cols = c("status", "trt"))
#' table(test$status, test$trt)
NULL

# R6 provides these inside the methods of the class below.
utils::globalVariables(c("self", "super"))

# The R6 class, made when mlr3 is loaded so that quorvel loads without it.
resampling_stratified_group_cv_class <- function() {
  R6::R6Class("ResamplingStratifiedGroupCV",
    inherit = mlr3::Resampling,
    public = list(
      initialize = function() {
        # Defaults, not initial values: a parameter left unset takes its
        # default. The lower bounds are declared, so that the parameter set
        # shows them and paradox refuses a value below them when it is set;
        # the upper bounds depend on the task (its groups, its rows) and are
        # checked when the resampling is instantiated, with errors that name
        # the parameter.
        param_set <- paradox::ps(
          folds = paradox::p_int(lower = 2L, default = 5L),
          repeats = paradox::p_int(lower = 1L, default = 1L),
          method = paradox::p_fct(engine_limits()$methods,
                                  default = engine_limits()$methods[[1L]]),
          breaks = paradox::p_int(lower = 2L, default = 4L)
        )
        super$initialize(id = "stratified_group_cv", param_set = param_set,
                         label = "Stratified Group Cross-Validation",
                         man = "quorvel::mlr_resamplings_stratified_group_cv")
      },
      # The fold of each iteration.
      folds = function(iters) {
        (as.integer(iters) - 1L) %% parameter_values(self$param_set)$folds + 1L
      },
      # The repeat of each iteration.
      repeats = function(iters) {
        (as.integer(iters) - 1L) %/% parameter_values(self$param_set)$folds + 1L
      }
    ),
    active = list(
      iters = function(rhs) {
        if (!missing(rhs)) stop("`iters` is read-only.", call. = FALSE)
        values <- parameter_values(self$param_set)
        as.integer(values$folds) * as.integer(values$repeats)
      }
    ),
    private = list(
      # Replaces mlr3's own instance, which refuses groups with strata.
      .get_instance = function(task) {
        task_stratified_group_folds(task, parameter_values(self$param_set))
      },
      .get_train = function(i) {
        rows <- self$instance
        rows$row_id[rows$rep == self$repeats(i) & rows$fold != self$folds(i)]
      },
      .get_test = function(i) {
        rows <- self$instance
        rows$row_id[rows$rep == self$repeats(i) & rows$fold == self$folds(i)]
      },
      deep_clone = function(name, value) {
        switch(name,
               .param_set = value$clone(deep = TRUE),
               instance = data.table::copy(value),
               value)
      }
    )
  )
}

# The parameter values, defaults filled in where a value is unset.
parameter_values <- function(param_set) {
  values <- param_set$default
  values[names(param_set$values)] <- param_set$values
  values
}

# The instance: a data.table of row_id, rep and fold for the task's rows.
task_stratified_group_folds <- function(task, values) {
  call <- quote(rsmp("stratified_group_cv"))
  roles <- task$col_roles
  if (length(roles$group) == 0L) {
    abort_argument(sprintf("Task '%s' must have a column with the role \"group\"; set one with task$set_col_roles(column, roles = \"group\").",
                           task$id), call)
  }
  if (length(roles$stratum) == 0L) {
    abort_argument(sprintf("Task '%s' must have a column with the role \"stratum\"; set one with task$set_col_roles(column, add_to = \"stratum\").",
                           task$id), call)
  }
  row_ids <- task$row_ids
  folds <- check_whole_number(values$folds, "folds", 2L, call)
  repeats <- check_whole_number(values$repeats, "repeats", 1L, call)
  breaks <- check_breaks(values$breaks, length(row_ids), call)
  data <- as.data.frame(task$data(rows = row_ids,
                                  cols = c(roles$group, roles$stratum)))
  g <- group_ids(data, roles$group, call)
  s <- strata_for_engine(strata_ids(data, roles$stratum, breaks, call,
                                    arg = "stratum"))
  check_folds_fit_groups(folds, max(g), "folds", call)
  check_repeats_can_differ(folds, max(g), repeats, "folds", call)
  fold_ids <- repeated_fold_ids(s, g, folds, repeats, values$method, call = call)
  data.table::data.table(row_id = rep(row_ids, times = length(fold_ids)),
                         rep = rep(seq_along(fold_ids), each = length(row_ids)),
                         fold = unlist(fold_ids, use.names = FALSE))
}

# Adds the resampling to mlr3's dictionary.
register_mlr3_resampling <- function(...) {
  resamplings <- utils::getFromNamespace("mlr_resamplings", "mlr3")
  resamplings$add("stratified_group_cv", resampling_stratified_group_cv_class())
}

unregister_mlr3_resampling <- function() {
  if (!isNamespaceLoaded("mlr3")) return(invisible())
  resamplings <- utils::getFromNamespace("mlr_resamplings", "mlr3")
  if (resamplings$has("stratified_group_cv")) {
    resamplings$remove("stratified_group_cv")
  }
}
