# Argument checks shared by the resampling objects for rsample, mlr3 and
# caret. Like those of R/check_arguments.R, each names the argument and the
# problem and raises an error of class "quorvel_error".

# A package from Suggests that the called function needs.
require_package <- function(package, call) {
  if (!requireNamespace(package, quietly = TRUE)) {
    abort_argument(sprintf("Package %s is needed here; install it with install.packages(\"%s\").",
                           package, package), call)
  }
}

# Repeats of folds that hold one group each would all be the same.
check_repeats_can_differ <- function(k, n_groups, repeats, arg, call) {
  if (repeats > 1L && .Call(`_quorvel_one_group_per_fold`, k, n_groups)) {
    abort_argument(sprintf("`repeats` must be 1 when `%s` equals the number of groups (%d): every repeat would give the same folds.",
                           arg, n_groups), call)
  }
}

check_data_frame <- function(data, call) {
  if (!is.data.frame(data)) {
    abort_argument(sprintf("`data` must be a data frame, not %s.",
                           describe_value(data)), call)
  }
  if (nrow(data) == 0L) {
    abort_argument("`data` must have at least one row.", call)
  }
}

# The value of a number argument such as `v`, `repeats` or `prop`: `value`
# is the caller's argument (a promise), `expr` its unevaluated form. A bare
# column name here is most likely a stratum column passed by position, as
# the entries took them before they followed rsample's order: unless it
# evaluates to a number, the error says so.
number_argument <- function(value, expr, data, arg, call) {
  if (!is.name(expr) || !as.character(expr) %in% names(data)) return(value)
  refuse <- function(...) {
    abort_argument(sprintf("`%s` must be a number, not the column `%s` of `data`. Did you mean `strata = %s`?",
                           arg, as.character(expr), as.character(expr)), call)
  }
  value <- tryCatch(value, error = refuse)
  if (!is.numeric(value)) refuse()
  value
}

# The entries take their optional arguments by name after `...`, as rsample
# does; anything else in `...` is refused with its name (or position).
# `dots` is match.call(expand.dots = FALSE)$...; `arguments` the entry's own.
check_entry_dots <- function(dots, arguments, call) {
  if (length(dots) == 0L) return(invisible())
  name <- if (is.null(names(dots))) "" else names(dots)[[1L]]
  if (nzchar(name)) {
    abort_argument(sprintf("Unknown argument `%s`; the arguments are %s.",
                           name, paste0("`", arguments, "`", collapse = ", ")),
                   call)
  }
  expr <- dots[[1L]]
  text <- paste(deparse(expr, width.cutoff = 60L, nlines = 1L), collapse = "")
  hint <- if (is.name(expr) || is.character(expr) || is.call(expr)) {
    sprintf(" Did you mean `strata = %s`?", text)
  } else {
    ""
  }
  abort_argument(sprintf("Arguments after `...` must be named, but `%s` is not.%s",
                         text, hint), call)
}

# tune's fit_resamples(), tune_grid() and last_fit() read the session's
# random seed, which does not exist in a fresh session until something has
# drawn a random number; the folds here draw none. So the generator is
# started as R starts it on first use, and only then: an existing seed is
# left as it is.
ensure_random_seed <- function() {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    stats::runif(1L)
  }
  invisible()
}
