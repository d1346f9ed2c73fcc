#' quorvel: stratified group folds for cross-validation
#'
#' Assigns observations to cross-validation folds so that every group stays
#' whole in one fold while each stratum is spread as evenly as possible over
#' the folds.
#'
#' @keywords internal
#' @useDynLib quorvel, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
