# fold_balance() with several stratification variables: each reported with
# its own table, criterion and floor; the overall figures are their means.

test_that("one variable in any form gives the report of the vector", {
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 10)
  vector <- fold_balance(folds, colon$status, colon$id)
  forms <- list(data.frame(status = colon$status), list(status = colon$status),
                cbind(status = colon$status == 1))
  fields <- c("per_fold", "counts", "shares", "stratum_sd", "criterion", "floor",
              "size_range", "size_spread")
  for (strata in forms) {
    b <- fold_balance(folds, strata, colon$id)
    label_matrix <- is.matrix(strata)
    if (label_matrix) {
      # the labels FALSE/TRUE are the strata 0/1
      expect_identical(unname(b$counts), unname(vector$counts))
      expect_identical(b$criterion, vector$criterion)
      expect_identical(b$floor, vector$floor)
    } else {
      expect_identical(unclass(b)[fields], unclass(vector)[fields])
      expect_identical(capture.output(print(b)), capture.output(print(vector)))
    }
    expect_identical(names(b$variables), "status")
  }
  # a single vector is named after the expression given, when short
  expect_identical(names(vector$variables), "colon$status")
  expect_identical(vector$variables[["colon$status"]]$criterion, vector$criterion)
  status <- colon$status
  expect_identical(names(fold_balance(folds, strata = status)$variables), "status")
  long <- fold_balance(folds, ifelse(colon$status == 1, "recurrence or death", "neither"))
  expect_identical(names(long$variables), "strata")
})

test_that("each variable has its criterion and floor; the overall ones are their means", {
  # 3 folds of 2; x: a a | a b | b b   y: p q | p q | p q
  folds <- c(1, 1, 2, 2, 3, 3)
  strata <- data.frame(x = c("a", "a", "a", "b", "b", "b"),
                       y = c("p", "q", "p", "q", "p", "q"))
  b <- fold_balance(folds, strata)
  x_sd <- sd(c(2, 1, 0) / 3)  # both strata of x: shares 2/3, 1/3, 0 and reverse
  expect_equal(unname(b$variables$x$stratum_sd), c(x_sd, x_sd))
  expect_equal(b$variables$x$criterion, x_sd)
  expect_equal(b$variables$y$criterion, 0)
  expect_equal(b$variables$x$floor, 0)  # 3 of each over 3 folds: one each
  expect_equal(b$criterion, x_sd / 2)
  expect_equal(b$floor, 0)
  expect_identical(colnames(b$counts), c("x=a", "x=b", "y=p", "y=q"))
  expect_identical(names(b$per_fold), c("fold", "observations", "groups",
                                        "x=a", "x=b", "y=p", "y=q"))
  expect_identical(unname(b$counts[, "y=q"]), c(1L, 1L, 1L))

  # A variable with many strata weighs as much as a binary one: 4 folds,
  # z has a stratum per observation (sd of shares 0.5 each), w is even.
  z <- fold_balance(rep(1:4, 2), list(z = letters[1:8], w = rep(0:1, each = 4)))
  expect_equal(z$variables$z$criterion, sd(c(1, 0, 0, 0)))
  expect_equal(z$variables$w$floor, sd(c(1, 1, 1, 1) / 4))
  expect_equal(z$criterion, mean(c(sd(c(1, 0, 0, 0)), 0)))
  expect_equal(z$floor, mean(c(sd(c(1, 0, 0, 0)), 0)))
})

test_that("a label matrix gives one variable per label, logical or 0/1 alike", {
  folds <- c(1, 1, 2, 2)
  labels <- cbind(cat = c(TRUE, FALSE, TRUE, TRUE), dog = c(TRUE, TRUE, FALSE, FALSE))
  b <- fold_balance(folds, labels)
  expect_identical(names(b$variables), c("cat", "dog"))
  expect_identical(colnames(b$variables$cat$counts), c("FALSE", "TRUE"))
  expect_equal(b$variables$dog$criterion, sd(c(1, 0)))
  expect_equal(b$variables$cat$criterion, mean(c(sd(c(1, 0)), sd(c(1, 2) / 3))))
  numeric_labels <- fold_balance(folds, labels * 1)
  expect_identical(numeric_labels$criterion, b$criterion)
  expect_identical(numeric_labels$counts, b$counts)
})

test_that("several variables need one row per fold id, and strata are required", {
  cases <- list(
    list(quote(fold_balance(1:3, data.frame(a = 1:2, b = 1:2))),
         "`strata` must be an atomic vector or a factor, or a data frame, list or label matrix of variables with as many rows as `folds` (3), not 2"),
    list(quote(fold_balance(1:2, list(a = 1:2, b = 1:3))),
         "`strata` variables must have one length"),
    list(quote(fold_balance(1:2)), "`strata` must give the stratum of each observation"),
    list(quote(fold_balance(1:2, 1:2, shuffle = TRUE)), "Unknown argument: `shuffle`"),
    list(quote(fold_balance(1:2, data.frame(a = 1:2), breaks = 1)), "`breaks`")
  )
  for (case in cases) {
    err <- tryCatch({ eval(case[[1]]); NULL }, error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("numeric columns with many values are binned with a message; breaks sets the bins", {
  x <- c(1:8)
  expect_message(b <- fold_balance(rep(1:2, 4), data.frame(x = x)), "in 4 bins")
  expect_identical(ncol(b$counts), 4L)
  expect_message(b <- fold_balance(rep(1:2, 4), data.frame(x = x), breaks = 2), "in 2 bins")
  expect_identical(ncol(b$counts), 2L)
  # a single vector is taken as it is
  expect_silent(b <- fold_balance(rep(1:2, 4), x))
  expect_identical(ncol(b$counts), 8L)
})

test_that("print shows each variable's criterion and floor, and the shares", {
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 5)
  b <- fold_balance(folds, colon[c("status", "sex", "rx")], colon$id)
  out <- capture.output(printed <- print(b))
  expect_identical(printed, b)
  expect_identical(out[1], "Fold balance: 5 folds, 1858 observations in 929 groups, 3 stratification variables")
  for (name in c("status", "sex", "rx")) {
    line <- grep(sprintf("^ +%s +[0-9]+ ", name), out, value = TRUE)
    expect_length(line, 1)
    fields <- strsplit(trimws(line), " +")[[1]]
    expect_equal(as.numeric(fields[3:4]),
                 signif(c(b$variables[[name]]$criterion, b$variables[[name]]$floor), 3))
    expect_true(paste0(name, ":") %in% out)
  }
  expect_true(sprintf("Mean over the 3 variables of their criteria: %s",
                      format(signif(b$criterion, 3))) %in% out)
  short <- capture.output(print(b, max_variables = 1))
  expect_false("rx:" %in% short)
  expect_true(any(grepl("2 more variables", short, fixed = TRUE)))
})
