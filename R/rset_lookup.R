# rsample finds the function that made an rset by the name of the rset's
# first class: .get_split_args() (which tune's fit_resamples(), tune_grid()
# and last_fit() call) and reshuffle_rset() look the name up from rsample's
# namespace, that is on the search path. Without library(quorvel) the name
# is not there and tune stops with "could not find function". So while
# quorvel is loaded, its rset functions are also bound in the environment
# that R keeps on the search path for functions of packages that are not
# attached (Autoloads). An attached quorvel, or a user's own function of the
# same name, comes first on the search path and is found instead.

rset_functions <- c("stratified_group_vfold_cv", "stratified_group_initial_split")

register_rset_functions <- function() {
  ns <- topenv()
  for (name in rset_functions) {
    if (!exists(name, envir = .AutoloadEnv, inherits = FALSE)) {
      assign(name, get(name, envir = ns), envir = .AutoloadEnv)
    }
  }
  invisible()
}

# Removes only the bindings made above, not ones a user or another package
# has made since.
unregister_rset_functions <- function() {
  ns <- topenv()
  for (name in rset_functions) {
    if (exists(name, envir = .AutoloadEnv, inherits = FALSE) &&
        identical(get(name, envir = .AutoloadEnv), get(name, envir = ns))) {
      rm(list = name, envir = .AutoloadEnv)
    }
  }
  invisible()
}
