# print() of fold_balance() reports. One variable: its tables in full. Several:
# the fold sizes, a line per variable with its criterion and floor, then the
# shares of the first `max_variables` variables.

#' @export
print.fold_balance <- function(x, digits = 3, max_variables = 10, ...) {
  if (length(x$variables) > 1L) {
    print_variables_balance(x, digits, max_variables)
  } else {
    print_one_variable_balance(x, digits)
  }
  print_sizes(x, digits)
  invisible(x)
}

# Folds should be alike in size; the sides of a split are given by theirs.
print_sizes <- function(x, digits) {
  if (is.null(x$target)) {
    cat(sprintf("Fold sizes: %d to %d observations (range %s%% of the mean size)\n",
                as.integer(x$size_range[1L]), as.integer(x$size_range[2L]),
                format(signif(100 * x$size_spread, digits))))
  } else {
    cat(sprintf("Sizes: %s\n", paste(sprintf(
      "%s %d observations (%s%%)", x$per_fold$fold, as.integer(x$per_fold$observations),
      format(signif(100 * x$target, digits))), collapse = ", ")))
  }
}

print_one_variable_balance <- function(x, digits) {
  grouped <- !anyNA(x$per_fold$groups)
  cat(sprintf("Fold balance: %d folds, %d observations%s, %d strata\n\n",
              nrow(x$counts), sum(x$counts), grouped_text(x), ncol(x$counts)))
  cat("Observations per stratum and fold:\n")
  counts <- cbind(x$counts, total = rowSums(x$counts))
  if (grouped) counts <- cbind(counts, groups = x$per_fold$groups)
  names(dimnames(counts)) <- c("fold", "stratum")
  print(counts)
  cat("\nShare of each stratum per fold:\n")
  print_shares(x$shares, digits)
  cat(sprintf("\n%s: %s\n", criterion_label(x), format(signif(x$criterion, digits))))
  print_floor(x, digits)
}

print_variables_balance <- function(x, digits, max_variables) {
  variables <- x$variables
  cat(sprintf("Fold balance: %d folds, %s observations%s, %d stratification variables\n\n",
              nrow(x$per_fold), format(sum(x$per_fold$observations)),
              grouped_text(x), length(variables)))
  cat("Observations per fold:\n")
  sizes <- x$per_fold[c("fold", "observations", "groups")]
  if (anyNA(sizes$groups)) sizes$groups <- NULL
  print(sizes, row.names = FALSE)

  cat(sprintf("\nEach variable: %s, and its floor:\n", tolower_first(criterion_label(x))))
  summary <- data.frame(
    variable = names(variables),
    strata = vapply(variables, function(v) ncol(v$counts), integer(1)),
    criterion = signif(vapply(variables, `[[`, numeric(1), "criterion"), digits),
    floor = signif(vapply(variables, `[[`, numeric(1), "floor"), digits),
    row.names = NULL)
  print(summary, row.names = FALSE)

  shown <- utils::head(names(variables), max_variables)
  cat("\nShare of each stratum per fold:\n")
  for (name in shown) {
    cat(sprintf("%s:\n", name))
    print_shares(variables[[name]]$shares, digits)
  }
  if (length(shown) < length(variables)) {
    cat(sprintf("(%d more variables: see `$variables` or as.data.frame())\n",
                length(variables) - length(shown)))
  }
  cat(sprintf("\nMean over the %d variables of their criteria: %s\n",
              length(variables), format(signif(x$criterion, digits))))
  print_floor(x, digits)
}

tolower_first <- function(text) paste0(tolower(substr(text, 1L, 1L)), substring(text, 2L))

grouped_text <- function(x) {
  groups <- x$per_fold$groups
  if (anyNA(groups)) "" else sprintf(" in %d groups", sum(groups))
}

print_shares <- function(shares, digits) {
  text <- shares
  text[] <- formatC(shares, format = "f", digits = digits)
  print(noquote(text), right = TRUE)
}

print_floor <- function(x, digits) {
  cat(sprintf("Floor (each stratum split %s as whole counts allow): %s\n",
              if (is.null(x$target)) "as evenly" else "in the sides' proportions as closely",
              format(signif(x$floor, digits))))
}

# The sides of a split differ in size: each share is measured against the
# side's share of the observations.
criterion_label <- function(x) {
  if (is.null(x$target)) return("Mean sd of stratum shares across folds")
  "Mean sd across the sides of each stratum's share minus the side's share of all observations"
}

#' @export
print.fold_balance_list <- function(x, digits = 3, ...) {
  first <- x[[1L]]
  cat(sprintf("Fold balance of %d repeats: %d folds, %s observations%s, %s\n\n",
              length(x), nrow(first$per_fold),
              format(sum(first$per_fold$observations)), grouped_text(first),
              if (length(first$variables) > 1L) {
                sprintf("%d stratification variables", length(first$variables))
              } else {
                sprintf("%d strata", ncol(first$counts))
              }))
  print(balance_summary(x, digits), row.names = FALSE)
  cat(sprintf("\nMean criterion over the repeats: %s (floor %s)\n",
              format(signif(mean(vapply(x, `[[`, numeric(1), "criterion")), digits)),
              format(signif(first$floor, digits))))
  cat("Each repeat's report: x[[\"name\"]] or x[[i]].\n")
  invisible(x)
}

# One row per repeat: its criterion, floor and fold sizes.
balance_summary <- function(x, digits = 3) {
  data.frame(
    `repeat` = names(x),
    criterion = signif(vapply(x, `[[`, numeric(1), "criterion"), digits),
    floor = signif(vapply(x, `[[`, numeric(1), "floor"), digits),
    smallest_fold = vapply(x, function(b) b$size_range[1L], numeric(1)),
    largest_fold = vapply(x, function(b) b$size_range[2L], numeric(1)),
    row.names = NULL, check.names = FALSE)
}
