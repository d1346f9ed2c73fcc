# Bounds on the work and memory of one placement, checked before anything is
# allocated. Placing a group scores every fold: "balance" recomputes, for
# each fold, the shares of the group's strata across all folds and averages
# over all strata; "greedy" sums the group's counts against each fold and,
# on near ties, runs over all strata. Measured on this package's engine, one
# step of the estimates below takes about 1 to 6 ns.

# Default bounds; options quorvel.max_steps and quorvel.max_table_bytes
# change them (Inf to go ahead with anything).
default_max_steps <- 5e10
default_max_table_bytes <- 2^31

# Steps of the placement: groups x folds x (the group's strata (x folds for
# "balance") + all strata), with the group's strata estimated from the rows.
placement_steps <- function(n, n_groups, n_strata, k, method) {
  per_group <- min(n / n_groups, n_strata)
  per_fold <- if (method == "balance") per_group * k + n_strata else per_group + n_strata
  as.double(n_groups) * k * per_fold
}

# Bytes of the engine's tables: counts and shares of strata x folds, and the
# scores of one group's strata in every fold.
placement_table_bytes <- function(n, n_strata, k) {
  8 * as.double(k) * (3 * n_strata + min(n, n_strata))
}

bound_option <- function(name, default) {
  value <- getOption(name, default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value <= 0) {
    stop(sprintf("option `%s` must be a single positive number.", name),
         call. = FALSE)
  }
  value
}

abort_too_costly <- function(message, call) {
  stop(structure(class = c("quorvel_too_costly", "quorvel_error", "error",
                           "condition"),
                 list(message = message, call = call)))
}

# Stops with a classed error that names the cause and the remedies when the
# placement would take far longer, or far more memory, than is sensible.
check_placement_cost <- function(n, n_groups, n_strata, k, method, call) {
  steps <- placement_steps(n, n_groups, n_strata, k, method)
  max_steps <- bound_option("quorvel.max_steps", default_max_steps)
  bytes <- placement_table_bytes(n, n_strata, k)
  max_bytes <- bound_option("quorvel.max_table_bytes", default_max_table_bytes)
  if (steps <= max_steps && bytes <= max_bytes) return(invisible(TRUE))

  cause <- if (n_strata > many_strata(n)) {
    sprintf("%s strata among %s observations (the strata look continuous: bin them, e.g. with cut())",
            format_count(n_strata), format_count(n))
  } else if (method == "balance" && n_strata * 10 < k) {
    sprintf("k = %s folds (use fewer folds, or method = \"greedy\", whose cost grows with k rather than k^2)",
            format_count(k))
  } else {
    sprintf("k = %s folds, %s groups and %s strata (use fewer folds or fewer strata)",
            format_count(k), format_count(n_groups), format_count(n_strata))
  }
  what <- if (bytes > max_bytes) {
    sprintf("tables of %s bytes (limit %s, option `quorvel.max_table_bytes`)",
            format_count(bytes), format_count(max_bytes))
  } else {
    sprintf("about %s steps, hours of work (limit %s, option `quorvel.max_steps`)",
            format_count(steps), format_count(max_steps))
  }
  abort_too_costly(sprintf(
    "Method \"%s\" would need %s for %s. Set the option to Inf to go ahead anyway.",
    method, what, cause), call)
}

# More strata than this looks like a continuous variable or an id, not
# classes: on average fewer than five observations per stratum.
many_strata <- function(n) max(20, n / 5)

warn_many_strata <- function(n_strata, n, call) {
  warning(structure(
    class = c("quorvel_warning", "warning", "condition"),
    list(message = sprintf(
      "`strata` has %s distinct values among %s observations: it looks like a continuous variable or an id. Every value is a stratum of its own; bin it first, e.g. with cut().",
      format_count(n_strata), format_count(n)), call = call)))
}

format_count <- function(x) format(x, big.mark = ",", scientific = x >= 1e15,
                                   digits = 3, trim = TRUE)
