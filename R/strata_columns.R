# Groups and strata from the columns of a data frame. Several group columns
# combine into one group per combination of their values; several strata
# columns are several stratification variables, each balanced on its own
# (see strata_variables()), and numeric strata with many distinct values are
# binned at their quantiles, as rsample does.

# Columns of `data` chosen by a tidyselect expression; returns their names.
# `number_hint` turns a number given where a column is meant (rsample's `v`
# or `prop` passed by position) into a hint; see refuse_number().
select_columns <- function(expr, data, env, arg, call, number_hint = NULL) {
  if (identical(expr, quote(expr = ))) {
    abort_argument(sprintf("`%s` must select at least one column of `data`.", arg),
                   call)
  }
  refuse_number(expr, data, env, arg, call, number_hint)
  chosen <- tryCatch(
    tidyselect::eval_select(expr, data, env = env, allow_rename = FALSE),
    error = function(e) {
      abort_argument(sprintf("`%s` must select columns of `data`: %s", arg,
                             conditionMessage(e)), call)
    })
  if (length(chosen) == 0L) {
    abort_argument(sprintf("`%s` must select at least one column of `data`.", arg),
                   call)
  }
  names(chosen)
}

# tidyselect reads a number as a column position, so rsample's habit of
# giving the number of folds or the training share by position would
# silently stratify or group by some column. A single number, written out or
# held by a variable that is not a column, is refused instead.
refuse_number <- function(expr, data, env, arg, call, number_hint) {
  value <- if (is.numeric(expr)) {
    expr
  } else if (is.name(expr) && !as.character(expr) %in% names(data) &&
             exists(as.character(expr), envir = env)) {
    get(as.character(expr), envir = env)
  }
  if (!is.numeric(value) || length(value) != 1L || is.factor(value)) return()
  text <- format(value, digits = 15L)
  message <- sprintf("`%s` must choose columns of `data` by name, not the number %s.",
                     arg, text)
  hint <- if (!is.null(number_hint)) number_hint(value)
  if (!is.null(hint)) {
    message <- sprintf("%s Did you mean `%s = %s`?", message, hint, text)
  }
  abort_argument(message, call)
}

# One dense id per row for the combinations of the given columns' values.
combined_ids <- function(columns) {
  ids <- NULL
  for (x in columns) {
    id <- dense_ids(x)$id
    # Densify after every step so that the codes stay small.
    ids <- if (is.null(ids)) id else dense_ids(as.double(ids - 1L) * max(id) + id)$id
  }
  ids
}

check_column <- function(x, name, arg, call) {
  if (!is.factor(x) && !(is.atomic(x) && is.null(dim(x)))) {
    abort_argument(sprintf("`%s` column `%s` must be an atomic vector or a factor, not %s.",
                           arg, name, describe_value(x)), call)
  }
  missing <- if (inherits(x, "integer64")) integer64_is_na(x) else if (anyNA(x)) is.na(x)
  if (any(missing)) {
    abort_argument(sprintf("`%s` column `%s` must not contain missing values; row %d is missing.",
                           arg, name, which(missing)[1L]), call)
  }
}

# The group of each row: dense ids of the combinations of the columns.
group_ids <- function(data, columns, call) {
  for (name in columns) check_column(data[[name]], name, "group", call)
  combined_ids(data[columns])
}

# The stratification variables of the rows: one per column, as dense ids
# (the placement depends only on the order of the labels, which dense ids
# keep), numeric columns with many distinct values first cut at their
# quantiles into `breaks` bins, with a message. No column: one stratum for
# all rows, so that the folds balance the group sizes alone.
strata_ids <- function(data, columns, breaks, call, arg = "strata") {
  if (length(columns) == 0L) {
    return(list(none = rep.int(1L, nrow(data))))
  }
  for (name in columns) check_column(data[[name]], name, arg, call)
  variables <- strata_variables(as.list(data)[columns], breaks, arg, call)
  lapply(variables, function(x) dense_ids(x)$id)
}

# The group and strata columns that the caller's tidyselect expressions (its
# unevaluated `group` and `strata`, evaluated in env) choose, and their dense
# ids: list(group_columns, strata_columns, g, s), s a list of one id vector
# per stratification variable. `strata` NULL chooses no column.
selected_group_strata <- function(group, strata, data, env, breaks, call,
                                  number_hint = NULL) {
  group_columns <- select_columns(group, data, env, "group", call, number_hint)
  strata_columns <- if (is.null(strata)) {
    character()
  } else {
    select_columns(strata, data, env, "strata", call, number_hint)
  }
  list(group_columns = group_columns, strata_columns = strata_columns,
       g = group_ids(data, group_columns, call),
       s = strata_ids(data, strata_columns, breaks, call))
}

# The engine takes one stratification variable as a vector (the path of
# every single-variable entry) and several as a list.
strata_for_engine <- function(s) if (length(s) == 1L) s[[1L]] else s
