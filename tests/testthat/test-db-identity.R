# The database entry and the counts entry give each group the fold that
# stratified_group_folds() gives it on the same rows: same placement order,
# same ties, same shuffled draw after the same seed.

# Label types, each a function of the dense ids. The characters sort
# differently in the C locale and in English; the 64-bit integers are beyond
# 2^53, and some differ by less than a double can tell apart.
group_forms <- list(
  character = function(id) paste0(c("b", "B", "a", "A")[id %% 4L + 1L], id),
  integer = function(id) (id - 15L) * 1000L,
  double = function(id) id / 8 - 2,
  integer64 = function(id) bit64::as.integer64(sprintf("%d%015d", id - 15L, id))
)
strata_forms <- list(
  character = function(id) c("yes", "no", "maybe")[id],
  integer = function(id) c(2L, 0L, -1L)[id]
)

placements <- expand.grid(method = c("balance", "greedy"), shuffle = c(FALSE, TRUE),
                          stringsAsFactors = FALSE)

test_on_databases("each group gets its in-memory fold, whatever the labels, method and order", {
  base <- tie_rows()
  for (form in names(group_forms)) {
    rows <- data.frame(
      group = group_forms[[form]](base$group),
      strata = strata_forms[[1L + match(form, names(group_forms)) %% 2L]](base$stratum))
    data <- lazy_table(con, rows, paste0("rows_", form))
    for (i in seq_len(nrow(placements))) {
      method <- placements$method[[i]]
      shuffle <- placements$shuffle[[i]]
      set.seed(i)
      in_memory <- stratified_group_folds(rows$strata, rows$group, k = 4,
                                          method = method, shuffle = shuffle)
      set.seed(i)
      folds <- stratified_group_folds_db(data, group, strata, k = 4, method = method,
                                         shuffle = shuffle, collect = TRUE)
      info <- paste(form, method, shuffle)
      expect_identical(names(folds), c("group", "fold"), info = info)
      expect_identical(nrow(folds), 30L, info = info)
      expect_identical(fold_of_rows(folds, rows$group), in_memory, info = info)
    }
  }
})

test_on_databases("the table in the database holds the same folds as the collected one", {
  rows <- tie_rows()
  data <- lazy_table(con, rows)
  for (shuffle in c(FALSE, TRUE)) {
    set.seed(3)
    table <- stratified_group_folds_db(data, "group", "stratum", k = 3, shuffle = shuffle)
    set.seed(3)
    local <- stratified_group_folds_db(data, "group", "stratum", k = 3, shuffle = shuffle,
                                       collect = TRUE)
    expect_s3_class(table, "tbl_lazy")
    expect_identical(colnames(table), c("group", "fold"))
    in_db <- as.data.frame(dplyr::arrange(dplyr::collect(table), group))
    expect_equal(in_db, local, ignore_attr = TRUE, info = shuffle)
    # Joined back without leaving the database, every row has its group's fold.
    joined <- dplyr::collect(dplyr::count(dplyr::left_join(data, table, by = "group"),
                                          group, fold))
    expect_identical(nrow(joined), 30L)
  }
})

test_that("counts made elsewhere give the in-memory folds, however they are laid out", {
  rows <- tie_rows()
  rows$group <- group_forms$character(rows$group)
  counts <- aggregate(list(n = rep(1, nrow(rows))), rows[c("group", "stratum")], sum)
  # one cell split over two rows, a zero cell, rows in another order
  cell <- which(counts$n > 1)[1L]
  split <- counts
  split$n[cell] <- split$n[cell] - 1
  extra <- transform(counts[cell, ], n = 1)
  zero <- transform(counts[1L, ], stratum = 99L, n = 0)
  layouts <- list(
    aggregated = counts,
    rearranged = rbind(zero, split, extra)[c(5:1, 6:(nrow(counts) + 2L)), ],
    integer64_counts = transform(counts, n = bit64::as.integer64(n)))
  for (method in c("balance", "greedy")) {
    for (shuffle in c(FALSE, TRUE)) {
      set.seed(8)
      in_memory <- stratified_group_folds(rows$stratum, rows$group, k = 4, method, shuffle)
      for (layout in names(layouts)) {
        set.seed(8)
        folds <- stratified_group_folds_counts(layouts[[layout]], group, stratum, n, k = 4,
                                               method = method, shuffle = shuffle)
        info <- paste(method, shuffle, layout)
        expect_identical(folds$group, sort(unique(rows$group), method = "radix"), info = info)
        expect_identical(fold_of_rows(folds, rows$group), in_memory, info = info)
      }
    }
  }
})

test_that("a contingency table gives the folds of its factors, ignoring empty cells", {
  colon <- survival::colon
  counts <- as.data.frame(table(id = colon$id, status = colon$status))
  folds <- stratified_group_folds_counts(counts, "id", "status", "Freq", k = 5)
  expect_identical(fold_of_rows(folds, as.character(colon$id)),
                   stratified_group_folds(colon$status, colon$id, k = 5))
})

test_on_databases("several strata columns give the in-memory folds of the variables", {
  colon <- survival::colon
  rows <- data.frame(id = colon$id, status = colon$status, sex = colon$sex,
                     rx = as.character(colon$rx), node4 = colon$node4)
  data <- lazy_table(con, rows)
  variables <- c("status", "sex", "rx", "node4")
  for (method in c("balance", "greedy")) {
    in_memory <- stratified_group_folds(rows[variables], rows$id, k = 5, method = method)
    local <- stratified_group_folds_db(data, id, variables, k = 5, method = method,
                                       collect = TRUE)
    expect_identical(fold_of_rows(local, rows$id), in_memory, info = method)
    written <- stratified_group_folds_db(data, id, c(status, sex, rx, node4), k = 5,
                                         method = method)
    expect_identical(fold_of_rows(written, rows$id), in_memory, info = method)
  }
  # one column of a data frame is the vector itself
  expect_identical(fold_of_rows(stratified_group_folds_db(data, id, "status", k = 5,
                                                          collect = TRUE), rows$id),
                   stratified_group_folds(rows$status, rows$id, k = 5))
  # numeric columns with many values are binned at the quantiles of the rows
  rows$age <- colon$age + colon$time / 1e4
  data <- lazy_table(con, rows, "with_age")
  expect_message(in_memory <- stratified_group_folds(rows[c("status", "age")], rows$id,
                                                     k = 5, breaks = 6),
                 "Stratifying by `age` in 6 bins", fixed = TRUE)
  expect_message(local <- stratified_group_folds_db(data, id, c(status, age), k = 5,
                                                    breaks = 6, collect = TRUE),
                 "Stratifying by `age` in 6 bins", fixed = TRUE)
  expect_identical(fold_of_rows(local, rows$id), in_memory)
  expect_error(stratified_group_folds_db(data, id, c(status, age), breaks = 1e9),
               "`breaks` must be at most", fixed = TRUE, class = "quorvel_error")
  expect_error(stratified_group_folds_db(data, id, c(status, status)),
               "`strata` names column `status` twice.", fixed = TRUE,
               class = "quorvel_error")
})
