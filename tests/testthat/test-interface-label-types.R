# Labels of class integer64 are recoded from their values, not from the bits
# of the doubles that hold them; complex and raw labels, which have no order,
# are refused with an error that names the argument.
test_that("integer64 labels give the folds of the same ids as doubles", {
  skip_if_not_installed("bit64")
  strata <- c(-1, -2, 30, -1, 30, -2, 30, -1, -2, 30, 30, -1)
  group <- c(-7, -7, 0, 5, 5, 4e12, 4e12, -3e15, -3e15, 2^53, 2^53, 0)
  as64 <- bit64::as.integer64
  for (method in c("balance", "greedy")) {
    reference <- stratified_group_folds(strata, group, k = 3, method = method)
    expect_identical(stratified_group_folds(as64(strata), as64(group), 3, method),
                     reference, info = method)
    expect_identical(stratified_group_folds(as64(strata), group, 3, method, shuffle = FALSE),
                     reference, info = method)
  }
  # the example of the report: three strata, four observations each
  b <- fold_balance(rep(1:3, 4), as64(rep(c(-1, -2, 30), 4)))
  expect_identical(b$counts, fold_balance(rep(1:3, 4), rep(c(-1, -2, 30), 4))$counts)
  expect_identical(colnames(b$counts), c("-2", "-1", "30"))
  expect_identical(sum(b$counts), 12L)
})

test_that("integer64 values beyond 2^53 stay distinct and print in full", {
  skip_if_not_installed("bit64")
  text <- c("9007199254740993", "-9223372036854775807", "9007199254740992",
            "9223372036854775807", "-4294967296", "-4294967295", "4294967296",
            "9007199254740993", "0")
  sorted <- c("-9223372036854775807", "-4294967296", "-4294967295", "0", "4294967296",
              "9007199254740992", "9007199254740993", "9223372036854775807")
  id <- c(7L, 1L, 6L, 8L, 2L, 3L, 5L, 7L, 4L)
  ids <- quorvel:::dense_ids(bit64::as.integer64(text))
  expect_identical(ids$id, id)
  expect_identical(as.character(ids$labels), sorted)
  # a group split across folds is named by its value
  err <- tryCatch(fold_balance(c(1, 2, 1), c(0, 0, 0), bit64::as.integer64(text[c(1, 1, 3)])),
                  error = identity)
  expect_match(conditionMessage(err), "split across folds (every group must stay in one fold): 9007199254740993",
               fixed = TRUE)
})

# Without bit64 the values are decoded from the bits of the doubles.
test_that("values decoded from the bits match bit64's", {
  skip_if_not_installed("bit64")
  wide <- bit64::as.integer64(c("9007199254740993", "-9223372036854775807", "9007199254740992",
                                "9223372036854775807", "-4294967296", "-4294967295",
                                "4294967296", "9007199254740993", "0", NA))
  narrow <- bit64::as.integer64(c(-1, -2, 30, -1, 2^53 - 1, 1 - 2^53, 4294967296, 0, NA))
  for (x in list(wide[!is.na(wide)], narrow[!is.na(narrow)])) {
    bits <- quorvel:::dense_ids_integer64_decoded(x)
    by_value <- quorvel:::dense_ids_integer64(x)
    expect_identical(bits$id, by_value$id)
    expect_identical(bits$labels, as.character(by_value$labels))
  }
  expect_identical(quorvel:::words_are_na(quorvel:::integer64_words(wide)), is.na(wide))
  expect_identical(quorvel:::words_as_double(quorvel:::integer64_words(narrow)),
                   as.double(narrow))
})

test_that("a missing integer64 label is refused, a negative one is not", {
  skip_if_not_installed("bit64")
  err <- tryCatch(stratified_group_folds(1:4, bit64::as.integer64(c(1, -2, NA, 3)), 2),
                  error = identity)
  expect_s3_class(err, "quorvel_error")
  expect_identical(conditionMessage(err), "`group` must not contain missing values; element 3 is missing.")
  expect_identical(stratified_group_folds(c(0, 1, 0, 1), bit64::as.integer64(c(-1, -1, -2, -2)), 2),
                   stratified_group_folds(c(0, 1, 0, 1), c(-1, -1, -2, -2), 2))
})

test_that("complex and raw labels are refused with the name of the argument", {
  s <- c(0, 1, 0, 1)
  g <- c(1, 1, 2, 3)
  cases <- list(
    list(quote(stratified_group_folds(complex(real = s), g)), "`strata`", "complex"),
    list(quote(stratified_group_folds(s, as.raw(g))), "`group`", "raw"),
    list(quote(fold_balance(c(1, 1, 2, 2), complex(real = s))), "`strata`", "complex"),
    list(quote(fold_balance(c(1, 1, 2, 2), s, as.raw(g))), "`group`", "raw")
  )
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_identical(conditionMessage(err),
                     sprintf("%s must hold numbers, strings or logicals, or be a factor, not a %s vector of length 4.",
                             case[[2]], case[[3]]), info = deparse(case[[1]]))
  }
})
