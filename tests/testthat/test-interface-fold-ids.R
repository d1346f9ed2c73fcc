# Fold ids of fold_balance() and fold_indices(): the folds are 1..max(folds),
# empty ones included, but no more folds may be empty than there are
# observations, so that an id far beyond the data is refused at once instead of
# building a table for every number up to it.
test_that("ids leaving more empty folds than observations are refused", {
  cases <- list(
    # folds, number of folds or the limit named in the error
    list(c(1, 3, 3, 1), 3),
    list(c(2, 4), 4),                # 2 observations, 2 empty folds
    list(c(1, 1, 5), 5),
    list(1:6, 6),                    # one fold per observation
    list(c(1, 1, 6), "at most 5; element 3 is 6."),
    list(c(1, 2, 1e7), "at most 6; element 3 is 10000000."),
    list(c(1, 1, .Machine$integer.max), "at most 5; element 3 is 2147483647."),
    list(c(1, 2^31, 1), "at most 5; element 2 is 2147483648."),
    list(c(1e300, 1), "at most 4; element 1 is 1e+300.")
  )
  for (case in cases) {
    folds <- case[[1]]
    label <- deparse(folds)
    if (is.numeric(case[[2]])) {
      expect_length(fold_indices(folds), case[[2]])
      expect_identical(nrow(fold_balance(folds, seq_along(folds))$counts), as.integer(case[[2]]))
      next
    }
    for (err in list(tryCatch(fold_balance(folds, seq_along(folds)), error = identity),
                     tryCatch(fold_indices(folds), error = identity))) {
      expect_s3_class(err, "quorvel_error")
      expect_match(conditionMessage(err), sprintf(
        "`folds` may leave at most as many folds empty as there are observations (%d), so fold ids can be %s",
        length(folds), case[[2]]), fixed = TRUE, info = label)
    }
  }
  # integer64 ids are read by value
  skip_if_not_installed("bit64")
  expect_identical(fold_indices(bit64::as.integer64(c(2, 1, 2))), fold_indices(c(2, 1, 2)))
  expect_error(fold_indices(bit64::as.integer64(c("1", "1000000000000"))),
               "fold ids can be at most 4; element 2 is 1000000000000", class = "quorvel_error")
})

test_that("fold rows match a direct scan of every fold", {
  cases <- list(c(2L, 1L, 3L, 2L, 1L, 3L, 3L), c(4, 4, 1, 1, 6),
                factor(c("b", "b", "d"), levels = c("a", "b", "c", "d")), 1:5)
  for (folds in cases) {
    code <- as.integer(folds)
    n_folds <- if (is.factor(folds)) nlevels(folds) else max(code)
    for (held_out in c(FALSE, TRUE)) {
      expected <- lapply(seq_len(n_folds), function(f) {
        if (held_out) which(code == f) else which(code != f)
      })
      names(expected) <- paste0("Fold", seq_len(n_folds))
      expect_identical(fold_indices(folds, held_out = held_out), expected,
                       info = paste(deparse(folds), held_out))
    }
  }
})
