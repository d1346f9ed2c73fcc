# Arguments that name a column of a table: a bare name (`patient`) or an
# expression giving one string ("patient", cols[1]). As in dplyr's verbs, a
# bare name is looked up among the columns first and only then evaluated in
# the caller's environment.

# expr: the unevaluated argument (substitute()); env: where to evaluate it;
# columns: the table's column names; arg, data_arg: names for the messages.
# Returns the column name.
column_argument <- function(expr, env, columns, arg, data_arg, call) {
  if (identical(expr, quote(expr = ))) {
    abort_argument(sprintf("`%s` must name a column of `%s`.", arg, data_arg), call)
  }
  if (is.name(expr)) {
    name <- as.character(expr)
    if (name %in% columns) return(name)
    if (!exists(name, envir = env)) abort_missing_column(name, arg, data_arg, call)
  }
  value <- eval(expr, env)
  if (!is.character(value) || length(value) != 1L || is.na(value) || !nzchar(value)) {
    abort_argument(sprintf("`%s` must be a column name (a bare name or a string), not %s.",
                           arg, describe_value(value)), call)
  }
  if (!value %in% columns) abort_missing_column(value, arg, data_arg, call)
  value
}

abort_missing_column <- function(name, arg, data_arg, call) {
  abort_argument(sprintf("Column `%s` (`%s`) not found in `%s`.", name, arg, data_arg),
                 call)
}

# Group and stratum labels read from a column: atomic values (or a factor),
# not lists such as blobs.
check_label_column <- function(x, name, arg, data_arg, call) {
  if (!is.factor(x) && (!is.atomic(x) || is.null(x))) {
    abort_argument(sprintf("Column `%s` (`%s`) of `%s` must hold atomic values, not %s.",
                           name, arg, data_arg, class(x)[[1L]]), call)
  }
  invisible(x)
}
