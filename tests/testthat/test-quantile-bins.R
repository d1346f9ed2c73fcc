# The engine's quantile cuts and bins against R's own quantile() and
# findInterval(), and the one rule for a single numeric stratum in every
# entry: fractional numbers are binned at their quantiles, whole numbers
# stay classes.

engine_cuts <- function(x, bins) {
  distinct <- sort(unique(x))
  weight <- as.double(tabulate(match(x, distinct), length(distinct)))
  .Call(quorvel:::`_quorvel_quantile_cuts`, as.double(distinct), weight, bins)
}

test_that("the engine's cuts and bins are R's type-7 quantiles of the rows, to the bit", {
  set.seed(5)
  samples <- list(ties = sample(c(-2.5, 0, 1e-9, 3, 7, 7.25), 101, replace = TRUE),
                  spread = rnorm(40), wide = rexp(1000) * 1e6,
                  integers = sample(-50:50, 77, replace = TRUE),
                  two = rep(c(1, 2), c(3, 1)), one = 4)
  for (case in names(samples)) {
    x <- samples[[case]]
    for (bins in c(2L, 3L, 4L, 7L, 10L, 40L)) {
      info <- paste(case, bins)
      expected <- unique(stats::quantile(x, seq_len(bins - 1L) / bins, names = FALSE))
      cuts <- engine_cuts(x, bins)
      expect_identical(cuts, expected, info = info)
      expect_identical(.Call(quorvel:::`_quorvel_quantile_bins`, as.double(x), cuts),
                       findInterval(x, expected, left.open = TRUE) + 1L, info = info)
    }
  }
})

test_that("the engine refuses values out of order and weights that count nothing", {
  cuts <- function(d, w) .Call(quorvel:::`_quorvel_quantile_cuts`, d, w, 4L)
  expect_error(cuts(c(2, 1), c(1, 1)), "distinct and increasing")
  expect_error(cuts(c(1, 2), c(1, 0)), "positive and finite")
  expect_error(cuts(c(1, 2), 1), "one length")
})

# One fractional variable of `n` rows in groups of 1 to 5 rows.
fractional_rows <- function(seed = 3) {
  set.seed(seed)
  sizes <- sample(1:5, 60, replace = TRUE)
  group <- rep(seq_along(sizes), sizes)
  data.frame(g = group, x = round(rnorm(length(group)), 3))
}

# R's own bins: type-7 quantiles, intervals closed on the right.
bins_of <- function(x, breaks) {
  findInterval(x, stats::quantile(x, seq_len(breaks - 1L) / breaks), left.open = TRUE) + 1L
}

# The entries that take one variable, each returning the fold of every row.
single_variable_entries <- list(
  vector = function(rows, breaks) stratified_group_folds(rows$x, rows$g, breaks = breaks),
  repeated = function(rows, breaks) {
    repeated_group_folds(rows$x, rows$g, repeats = 1, breaks = breaks)[[1L]]
  },
  counts = function(rows, breaks) {
    counts <- stats::aggregate(n ~ g + x, transform(rows, n = 1), sum)
    fold_of_rows(stratified_group_folds_counts(counts, g, x, n, breaks = breaks), rows$g)
  },
  database = function(rows, breaks) {
    con <- connect_database("SQLite")
    data <- lazy_table(con, rows)
    fold_of_rows(stratified_group_folds_db(data, g, x, breaks = breaks, collect = TRUE),
                 rows$g)
  }
)

# The entries that take strata columns of a data frame bin such a column
# too (as they bin any numeric column of many values, whole or not).
column_entries <- list(
  rsample = function(rows, breaks) {
    skip_if_not_installed("rsample")
    folds <- stratified_group_vfold_cv(rows, g, v = 5, strata = x, breaks = breaks)
    folds_from_held_out(lapply(folds$splits, rsample::complement), nrow(rows))
  }
)

# The binning messages of a call, and its value; warnings are left out.
binning_messages <- function(code) {
  seen <- character()
  value <- withCallingHandlers(code,
    quorvel_binning = function(m) {
      seen <<- c(seen, conditionMessage(m))
      invokeRestart("muffleMessage")
    },
    warning = function(w) invokeRestart("muffleWarning"))
  list(value = value, messages = seen)
}

test_that("a fractional numeric stratum is binned into `breaks` bins in every entry", {
  rows <- fractional_rows()
  for (breaks in c(4L, 3L)) {
    expected <- stratified_group_folds(bins_of(rows$x, breaks), rows$g)
    entries <- c(single_variable_entries, column_entries)
    for (entry in names(entries)) {
      info <- paste(entry, breaks)
      got <- binning_messages(entries[[entry]](rows, breaks))
      expect_identical(got$value, expected, info = info)
      expect_length(got$messages, 1L)
      expect_match(got$messages, sprintf("in %d bins at its quantiles: it is numeric", breaks),
                   fixed = TRUE, info = info)
    }
  }
  # the balance report bins the vector as the folds did
  folds <- suppressMessages(stratified_group_folds(rows$x, rows$g))
  expect_message(report <- fold_balance(folds, rows$x, rows$g), class = "quorvel_binning")
  expect_identical(report$criterion, fold_balance(folds, bins_of(rows$x, 4L), rows$g)$criterion)
})

test_that("whole numbers stay classes in every entry, however many, with the warning", {
  rows <- fractional_rows(4)
  for (kind in c("double", "integer")) {
    rows$x <- round(rows$x * 1000)
    if (kind == "integer") rows$x <- as.integer(rows$x)
    expected <- suppressWarnings(stratified_group_folds(factor(rows$x), rows$g))
    for (entry in names(single_variable_entries)) {
      info <- paste(entry, kind)
      got <- binning_messages(single_variable_entries[[entry]](rows, 4L))
      expect_identical(got$value, expected, info = info)
      expect_length(got$messages, 0L)
    }
    expect_warning(stratified_group_folds(rows$x, rows$g), "distinct values among",
                   class = "quorvel_warning")
  }
})
