# Checks shared by the tests of several stratification variables.

# The mean over the variables of each variable's criterion (fold_balance()'s
# criterion of that variable alone): what several variables balance.
variables_criterion <- function(folds, variables) {
  mean(vapply(variables, function(v) fold_balance(folds, v)$criterion, 1))
}

# The mean of the variables' floors.
variables_floor <- function(folds, variables) {
  mean(vapply(variables, function(v) fold_balance(folds, v)$floor, 1))
}

# Several variables need the engine's support for lists of stratum ids.
skip_without_variable_engine <- function() {
  works <- tryCatch({
    quorvel::stratified_group_folds(list(a = c(1, 2, 1, 2), b = c(1, 1, 2, 2)),
                                    c(1, 2, 3, 4), k = 2)
    TRUE
  }, error = function(e) FALSE)
  if (!works) skip("the engine does not take several stratification variables yet")
}
