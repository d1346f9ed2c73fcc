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

# n_strata holds the number of strata of each stratification variable: every
# variable's strata count, never their joint cells.

# Steps of the placement: groups x folds x (the group's strata (x folds for
# "balance") + all strata), with the group's strata estimated from the rows
# (at most one stratum per observation in each variable).
placement_steps <- function(n, n_groups, n_strata, k, method) {
  per_group <- sum(pmin(n / n_groups, n_strata))
  all_strata <- sum(as.double(n_strata))
  per_fold <- if (method == "balance") per_group * k + all_strata else per_group + all_strata
  as.double(n_groups) * k * per_fold
}

# Bytes of the engine's tables: counts and shares of strata x folds, and the
# scores of one group's strata in every fold.
placement_table_bytes <- function(n, n_strata, k) {
  8 * as.double(k) * (3 * sum(as.double(n_strata)) + sum(pmin(n, n_strata)))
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
  abort_quorvel(message, call, "quorvel_too_costly")
}

# Stops with a classed error that names the cause and the remedies when the
# placement would take far longer, or far more memory, than is sensible.
check_placement_cost <- function(n, n_groups, n_strata, k, method, call) {
  steps <- placement_steps(n, n_groups, n_strata, k, method)
  max_steps <- bound_option("quorvel.max_steps", default_max_steps)
  bytes <- placement_table_bytes(n, n_strata, k)
  max_bytes <- bound_option("quorvel.max_table_bytes", default_max_table_bytes)
  if (steps <= max_steps && bytes <= max_bytes) return(invisible(TRUE))

  many <- which(n_strata > many_strata(n))
  all_strata <- sum(as.double(n_strata))
  cause <- if (length(many) > 0L) {
    sprintf("%s strata among %s observations%s (the strata look continuous: bin them, e.g. with cut())",
            format_count(n_strata[[many[[1L]]]]), format_count(n),
            in_variable(names(n_strata)[many[[1L]]]))
  } else if (method == "balance" && all_strata * 10 < k) {
    sprintf("k = %s folds (use fewer folds, or method = \"greedy\", whose cost grows with k rather than k^2)",
            format_count(k))
  } else {
    sprintf("k = %s folds, %s groups and %s strata%s (use fewer folds or fewer strata)",
            format_count(k), format_count(n_groups), format_count(all_strata),
            if (length(n_strata) > 1L) sprintf(" in %d variables", length(n_strata)) else "")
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

# The engine counts the refinement's tables (distinct group compositions x
# folds) once it knows the compositions, before allocating them, and refuses
# them beyond option quorvel.max_table_bytes with an error of class
# "engine_too_costly": it becomes the package's own.
with_refine_bound <- function(expr, method, call) {
  tryCatch(expr, engine_too_costly = function(e) {
    abort_too_costly(sprintf(
      "Method \"%s\" with `refine = TRUE`: %s (option `quorvel.max_table_bytes`). Use fewer folds or `refine = FALSE`, or set the option to Inf to go ahead anyway.",
      method, conditionMessage(e)), call)
  })
}

# More strata than this looks like a continuous variable or an id, not
# classes: on average fewer than five observations per stratum.
many_strata <- function(n) max(20, n / 5)

# One warning per variable that looks continuous (n_strata named by variable
# when there are several), given before the work starts.
warn_many_strata <- function(n_strata, n, call) {
  for (j in which(n_strata > many_strata(n))) {
    what <- if (is.null(names(n_strata))) "`strata`" else
      sprintf("`strata` variable `%s`", names(n_strata)[[j]])
    warn_now(sprintf(
      "%s has %s distinct values among %s observations: it looks like a continuous variable or an id. Every value is a stratum of its own; bin it first, e.g. with cut().",
      what, format_count(n_strata[[j]]), format_count(n)), call)
  }
}

# " in variable `name`" for a named variable, "" otherwise.
in_variable <- function(name) {
  if (is.null(name) || is.na(name)) "" else sprintf(" in variable `%s`", name)
}

# A warning of class "quorvel_warning" shown at once, not when the top-level
# call ends (R's default defers warnings there): it concerns work that may run
# for long, and a reader should see it while the call runs. Handlers see the
# condition as usual.
warn_now <- function(message, call) {
  if (identical(as.integer(getOption("warn", 0L)), 0L)) {
    old <- options(warn = 1L)
    on.exit(options(old))
  }
  warning(quorvel_warning(message, call))
}

format_count <- function(x) format(x, big.mark = ",", scientific = x >= 1e15,
                                   digits = 3, trim = TRUE)
