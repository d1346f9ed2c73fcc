# Direct calls of the registered .Call routines, and checks of the R error
# conditions they raise.
call_routine <- function(name, ...) {
  .Call(paste0("_quorvel_", name, "_interface"), ..., PACKAGE = "quorvel")
}
rss_folds <- function(strata, group, n_folds) {
  call_routine("stratified_group_cv_RSS", strata, group, n_folds)
}

# The condition raised by expr, or NULL when it raises none.
caught <- function(expr) tryCatch({ expr; NULL }, error = identity)

# Classes of a condition raised for a C++ exception of the given class.
cpp_classes <- function(class) c(class, "C++Error", "error", "condition")

expect_cpp_error <- function(expr, message, class = "Rcpp::exception") {
  err <- caught(expr)
  expect_false(is.null(err), info = message)
  expect_identical(conditionMessage(err), message)
  expect_identical(class(err), cpp_classes(class))
}

status_message <- c(
  "11" = "strata must be non-negative",
  "12" = "groups must be non-negative",
  "13" = "strata must be smaller than 2147483647",
  "14" = "groups must be smaller than 2147483647",
  "21" = "need at least one of each stratum from zero to max",
  "22" = "need at least one of each group from zero to max",
  "31" = "group must be non-decreasing"
)
size_error <- "Mat::init(): requested size is too large"
acquire_error <- "arma::memory::acquire(): requested size is too large"
col_error <- "Mat::col(): index out of bounds"
not_compatible <- function(type) {
  sprintf("Not compatible with requested type: [type=%s; target=integer].", type)
}

# Runs a table of cases through an assignment routine. Each case gives
# strata, group, k and either the expected folds or the expected error.
check_assignment_cases <- function(run, cases) {
  for (case in cases) {
    label <- paste(deparse(case[c("strata", "group", "k")]), collapse = "")
    if (!is.null(case$folds)) {
      expect_identical(run(case$strata, case$group, case$k),
                       as.integer(case$folds), info = label)
    } else {
      err <- caught(run(case$strata, case$group, case$k))
      expect_false(is.null(err), info = label)
      expect_identical(conditionMessage(err), case$error, info = label)
      expect_identical(class(err), cpp_classes(case$class %||% "Rcpp::exception"),
                       info = label)
    }
  }
}

`%||%` <- function(a, b) if (is.null(a)) b else a

velkora_folds <- function(strata, group, n_folds) {
  call_routine("stratified_group_cv_Velkora", strata, group, n_folds)
}
limited_memory_folds <- function(strata, group, n_folds) {
  call_routine("stratified_group_cv_VelkoraLimitedMemory", strata, group, n_folds)
}

# Runs the statistics routine on fresh output vectors and returns them.
rss_stats <- function(strata, group, order_key, n_folds) {
  n <- length(strata)
  out <- list(rss = rep(-7, n), neg_size = rep(-7, n), neg_dot = rep(-7, n),
              min_key = rep(-7, n))
  res <- call_routine("set_RSS_stats", strata, group, order_key, n_folds,
                      out$rss, out$neg_size, out$neg_dot, out$min_key)
  c(list(result = res), out)
}
