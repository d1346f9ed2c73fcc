# Arguments that name one or more columns of a table: a bare name
# (`status`), a call of c() of bare names or strings (c(status, "sex")), or an
# expression giving a character vector of names (c("status", "sex"), cols).
# Each name is looked up as column_argument() looks one up.

# Returns the column names, without duplicates.
columns_argument <- function(expr, env, columns, arg, data_arg, call) {
  if (is.call(expr) && identical(expr[[1L]], as.name("c"))) {
    parts <- as.list(expr)[-1L]
    if (length(parts) == 0L) {
      abort_argument(sprintf("`%s` must name at least one column of `%s`.", arg,
                             data_arg), call)
    }
    names <- unlist(lapply(parts, columns_argument, env = env, columns = columns,
                           arg = arg, data_arg = data_arg, call = call))
    return(unique(names))
  }
  if (is.name(expr) && as.character(expr) %in% columns) return(as.character(expr))
  if (identical(expr, quote(expr = )) ||
      is.name(expr) && !exists(as.character(expr), envir = env)) {
    return(column_argument(expr, env, columns, arg, data_arg, call))
  }
  value <- eval(expr, env)
  if (!is.character(value) || length(value) == 0L || anyNA(value) ||
      !all(nzchar(value))) {
    abort_argument(sprintf("`%s` must name columns (bare names or strings), not %s.",
                           arg, describe_value(value)), call)
  }
  missing <- setdiff(value, columns)
  if (length(missing) > 0L) abort_missing_column(missing[[1L]], arg, data_arg, call)
  unique(value)
}
