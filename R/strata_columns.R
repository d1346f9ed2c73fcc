# Groups and strata from the columns of a data frame: several columns combine
# into one label (every combination of their values is a group or stratum),
# and numeric strata with many distinct values are binned into quantiles, as
# rsample does, since each value would otherwise be a stratum of its own.

# Columns of `data` chosen by a tidyselect expression; returns their names.
select_columns <- function(expr, data, env, arg, call) {
  if (identical(expr, quote(expr = ))) {
    abort_argument(sprintf("`%s` must select at least one column of `data`.", arg),
                   call)
  }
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
  if (anyNA(x)) {
    abort_argument(sprintf("`%s` column `%s` must not contain missing values; row %d is missing.",
                           arg, name, which(is.na(x))[1L]), call)
  }
}

# The group of each row: dense ids of the combinations of the columns.
group_ids <- function(data, columns, call) {
  for (name in columns) check_column(data[[name]], name, "group", call)
  combined_ids(data[columns])
}

# The stratum of each row: numeric columns with many distinct values are
# first cut at their quantiles into `breaks` bins, with a message.
strata_ids <- function(data, columns, breaks, call) {
  for (name in columns) check_column(data[[name]], name, "strata", call)
  combined_ids(lapply(columns, function(name) {
    bin_if_continuous(data[[name]], name, breaks)
  }))
}

# The group and strata columns that the caller's tidyselect expressions (its
# unevaluated `group` and `strata`, evaluated in env) choose, and their dense
# ids: list(group_columns, strata_columns, g, s).
selected_group_strata <- function(group, strata, data, env, breaks, call) {
  group_columns <- select_columns(group, data, env, "group", call)
  strata_columns <- select_columns(strata, data, env, "strata", call)
  list(group_columns = group_columns, strata_columns = strata_columns,
       g = group_ids(data, group_columns, call),
       s = strata_ids(data, strata_columns, breaks, call))
}
