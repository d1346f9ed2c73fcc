# Bounds on the work and memory of one placement. The engine estimates the
# work from the number of strata of each stratification variable (never
# their joint cells), decides what is too costly ahead of any allocation
# and names the cause (src/engine/work_bounds.h); here the bounds are read
# from options quorvel.max_steps and quorvel.max_table_bytes (Inf goes
# ahead with anything) and the refusals are worded.

# The engine's limits on the options and its default bounds:
# list(methods, min_size_tolerance, max_steps, max_table_bytes).
engine_limits <- function() .Call(`_quorvel_engine_limits`)

# Option `name` (quorvel.max_steps or quorvel.max_table_bytes), or the
# engine's default bound.
bound_option <- function(name) {
  default <- engine_limits()[[sub("^quorvel[.]", "", name)]]
  value <- getOption(name, default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      !.Call(`_quorvel_option_valid`, "bound", as.double(value))) {
    stop(sprintf("option `%s` must be a single positive number.", name),
         call. = FALSE)
  }
  value
}

# Both bound options, checked here so that the engine reads valid ones.
check_bound_options <- function() {
  bound_option("quorvel.max_steps")
  bound_option("quorvel.max_table_bytes")
  invisible()
}

abort_too_costly <- function(message, call) {
  abort_quorvel(message, call, "quorvel_too_costly")
}

# The engine refuses a placement whose estimated work or tables exceed the
# bounds, and the refinement's tables (distinct group compositions x folds)
# once it has counted them, with an error of class "quorvel_too_costly" that
# carries its figures (exceeded, steps, table_bytes, limit, cause,
# variable): here it is worded with the size of the problem (n observations,
# n_groups groups, n_strata per variable, named when there are several).
with_cost_bounds <- function(expr, n, n_groups, n_strata, k, method, call) {
  tryCatch(expr, quorvel_too_costly = function(e) {
    if (!identical(e$exceeded, "refine_tables")) {
      abort_too_costly(placement_cost_message(e, n, n_groups, n_strata, k, method), call)
    }
    abort_too_costly(sprintf(
      "Method \"%s\" with `refine = TRUE`: %s (option `quorvel.max_table_bytes`). Use fewer folds or `refine = FALSE`, or set the option to Inf to go ahead anyway.",
      method, conditionMessage(e)), call)
  })
}

# The cause and the remedies of a placement that would take far longer, or
# far more memory, than is sensible.
placement_cost_message <- function(cost, n, n_groups, n_strata, k, method) {
  all_strata <- sum(as.double(n_strata))
  cause <- switch(cost$cause,
    many_strata = {
      j <- cost$variable
      sprintf("%s strata among %s observations%s (the strata look continuous: bin them, e.g. with cut())",
              format_count(n_strata[[j]]), format_count(n), in_variable(names(n_strata)[j]))
    },
    many_folds = sprintf("k = %s folds (use fewer folds, or method = \"greedy\", whose cost grows with k rather than k^2)",
                         format_count(k)),
    sprintf("k = %s folds, %s groups and %s strata%s (use fewer folds or fewer strata)",
            format_count(k), format_count(n_groups), format_count(all_strata),
            if (length(n_strata) > 1L) sprintf(" in %d variables", length(n_strata)) else ""))
  what <- if (identical(cost$exceeded, "table_bytes")) {
    sprintf("tables of %s bytes (limit %s, option `quorvel.max_table_bytes`)",
            format_count(cost$table_bytes), format_count(cost$limit))
  } else {
    sprintf("about %s steps, hours of work (limit %s, option `quorvel.max_steps`)",
            format_count(cost$steps), format_count(cost$limit))
  }
  sprintf("Method \"%s\" would need %s for %s. Set the option to Inf to go ahead anyway.",
          method, what, cause)
}

# The engine's figures for `repeats` placements (or one) against the
# bounds of the options: list(exceeded, steps, table_bytes, limit, ...).
placement_cost <- function(n, n_groups, n_strata, k, method, repeats = 1) {
  .Call(`_quorvel_placement_cost`, as.double(n), as.double(n_groups),
        as.double(n_strata), as.integer(k), method, as.double(repeats),
        as.double(bound_option("quorvel.max_steps")),
        as.double(bound_option("quorvel.max_table_bytes")))
}

# More strata than this looks like a continuous variable or an id, not
# classes (the engine's threshold).
many_strata <- function(n) .Call(`_quorvel_many_strata_bound`, as.double(n))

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
