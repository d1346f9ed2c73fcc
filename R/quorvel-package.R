#' quorvel: stratified group folds for cross-validation
#'
#' Assigns observations to cross-validation folds so that every group (a
#' patient, a site, a user) stays whole in one fold while each stratum (a
#' class, an outcome) is spread as evenly as possible over the folds. The
#' strata may vary within a group. The vignette walks through an example:
#' `vignette("getting-started", package = "quorvel")`.
#'
#' @section Making folds:
#' * [stratified_group_folds()]: one fold id per observation, from vectors of
#'   strata and groups.
#' * [repeated_group_folds()]: several such assignments for repeated
#'   cross-validation, reproducible with [set.seed()].
#'
#' @section Checking folds:
#' * [fold_balance()]: observations and groups per fold, the share of each
#'   stratum in every fold, the balance criterion beside the lowest value
#'   whole counts allow; an error if a group is split. It has `print()` and
#'   `plot()` methods.
#'
#' @section Handing folds to other tools:
#' * tidymodels: [stratified_group_vfold_cv()] returns an rsample `rset`,
#'   [stratified_group_initial_split()] a training/testing split.
#' * mlr3: the resampling `rsmp("stratified_group_cv")`
#'   ([mlr_resamplings_stratified_group_cv]) uses a task's `group` and
#'   `stratum` column roles together.
#' * caret: [fold_indices()] turns fold ids into the row lists of
#'   `caret::trainControl(index =, indexOut =)`.
#'
#' @section Data that do not fit in memory:
#' * [stratified_group_folds_db()]: folds for a table in a database or on
#'   Spark (any dbplyr lazy table), computed from counts aggregated there and
#'   written back as a group -> fold table.
#' * [stratified_group_folds_counts()]: the same folds from a data frame of
#'   counts per group and stratum made elsewhere.
#'
#' @section Options:
#' `quorvel.max_steps` and `quorvel.max_table_bytes` bound the work and the
#' memory of one call; see the section "Cost and its bounds" of
#' [stratified_group_folds()].
#'
#' @keywords internal
#' @useDynLib quorvel, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
