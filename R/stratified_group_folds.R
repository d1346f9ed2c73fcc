#' Stratified folds that keep every group whole
#'
#' Assigns each observation to one of `k` cross-validation folds so that all
#' observations of a group (a patient, a site, a user) land in the same fold,
#' while each stratum (a class, an outcome) is spread as evenly as possible
#' over the folds.
#'
#' Groups are placed one after another, each whole into one fold:
#' \describe{
#'   \item{`"balance"`}{puts each group into the fold that minimises the
#'     mean over strata of the standard deviation, across folds, of the
#'     stratum's shares (the criterion reported by [fold_balance()]); near
#'     ties (within 0.001) go to the fold with fewer observations. It gives
#'     the most even strata and suits most data.}
#'   \item{`"greedy"`}{puts each group into the fold whose stratum counts
#'     overlap least with the group's own, near ties going to the fold that
#'     would least exceed its expected counts. Each step costs less than a
#'     step of `"balance"`, which pays off with many strata or folds.}
#' }
#'
#' By default the groups are placed in a fixed order computed from the groups
#' themselves: larger groups first, and among groups of one size those whose
#' strata differ most from what a fold is expected to hold; the group's label
#' breaks the remaining ties. The folds therefore do not depend on the order of
#' the rows: shuffling the rows of a data set gives every observation the same
#' fold. With `shuffle = TRUE` the groups are placed in a random order drawn
#' with [sample.int()], so [set.seed()] reproduces it; for repeated
#' cross-validation prefer [repeated_group_folds()], whose repeats differ
#' from one another yet keep nearly the balance of the fixed order. With `shuffle = FALSE` no random numbers are drawn, so the
#' random numbers that follow the call are the same as without it.
#'
#' Labels are recoded internally from their sorted distinct values (character
#' values in the C locale; for a factor, its levels in their order, unused
#' ones ignored), so any labels will do: numbers, strings, factors or
#' logicals.
#'
#' Both methods look at a group only through its stratum counts. The call
#' recodes the labels, counts each group's strata, orders and places the
#' groups in compiled code, and writes the folds back to the rows, in a few
#' passes over the data. The memory it needs beyond its inputs and result
#' grows with the number of groups, not of rows, whether or not the rows come
#' sorted by group. Timings and memory, each with the command that measures
#' it, are in the article "Speed and memory" of the package's website
#' (`vignettes/articles/speed-and-memory.Rmd` in the source repository).
#'
#' @section Refinement:
#' Both rules are greedy: each group goes where it looks best at that moment.
#' With `refine = TRUE` (the default) a refinement pass follows: it moves one
#' group to another fold, or swaps two groups of different folds, whenever
#' that strictly lowers the balance criterion of [fold_balance()], and
#' repeats until a pass finds nothing (at most 100 passes, and within a bound
#' on work of about half the placement's). Groups with the same stratum
#' counts are interchangeable, so trials run once per kind of group. The
#' refined folds
#' * never have a higher criterion than the placement's;
#' * never leave a fold empty that the placement filled, and keep every
#'   group whole;
#' * keep the range of fold sizes (largest minus smallest) within the larger
#'   of the placement's range and 1% of the mean fold size;
#' * are the same on every machine: the trials run in a fixed order and the
#'   criterion is computed with the same exact arithmetic as the scores.
#'
#' `refine = FALSE` gives the plain rule's folds.
#'
#' @section The default placement:
#' Refined from its own placement alone, `"balance"` can stay boxed in: its
#' near ties go to the smaller fold, so it keeps the fold sizes close, and the
#' refinement keeps them within that range. When a few groups are larger than
#' a fold's share (heavy-tailed group sizes), folds of less even sizes spread
#' the strata better. So `method = "balance"` with `refine = TRUE` (the
#' default) places the groups from several starts, refines each, and keeps the
#' one of the lowest criterion:
#' * the balance rule in the default order (or the random one with
#'   `shuffle = TRUE`);
#' * the rule of `"greedy"` in the same order;
#' * with one variable and the default order, scikit-learn's own placement:
#'   the folds of its `StratifiedGroupKFold(shuffle = False)`, to the last bit
#'   (groups by decreasing spread of their counts over the strata, each scored
#'   with numpy's arithmetic in numpy's order);
#' * with several variables, instead of the last, these three starts with
#'   every variable's levels pooled into the strata of one variable, each
#'   refined so; the two that balance the variables best are refined again
#'   with each variable weighing alike. So is the default's own result for
#'   the pooled strata (as [stratified_group_folds_counts()] gives it for
#'   the pooled counts, under the same `size_tolerance`), so the result is
#'   never behind pooling the variables into one.
#'
#' Equal criteria go to the narrower range of fold sizes. With one variable
#' only starts whose range of fold sizes is at most that of scikit-learn's
#' placement (or 1% of the mean fold size) compete, so the default's folds
#' are never further apart in size than scikit-learn's, and its criterion
#' never higher. A start of a lower criterion whose sizes lie further apart
#' is brought within that range by moving single groups or swapping two,
#' each time the step that costs the least balance, is refined there, and
#' competes too. When a start already spreads every stratum as evenly as
#' whole counts allow (with one variable, with sizes within 1% of the mean
#' fold size), it is kept without the starts after it. The `"greedy"` start
#' is placed and refined first, as it costs least: where it reaches that
#' floor (as on most data of many small groups) it is kept at once, and
#' otherwise it competes second, as listed.
#' `method = "greedy"` with `refine = TRUE` refines its own placement only.
#'
#' `size_tolerance` sets that 1%: fold sizes may lie `size_tolerance` times
#' the mean fold size apart, or as far as in scikit-learn's placement when
#' that is further. A larger value trades even fold sizes for even strata:
#' the default's search is kept and repeated within the wider range, so the
#' criterion is never above the default's. With `size_tolerance = Inf` every
#' refined start competes on the criterion alone, so the folds are never
#' behind the refined `"greedy"` either (nor behind scikit-learn's
#' criterion), but their sizes may lie further apart than scikit-learn's.
#' It has no effect with `refine = FALSE` or with `method = "greedy"`. With
#' several variables, whose starts compete on the criterion alone, it only
#' bounds the sizes within the pooled strata's own default start.
#'
#' How the default's criterion and fold sizes compare with scikit-learn's
#' placement, with the refined `"greedy"` and with pooling several variables,
#' on the benchmark data sets, is in the article "How it works" of the
#' package's website (`vignettes/articles/how-it-works.Rmd`), each figure with
#' its command.
#'
#' @section Cost and its bounds:
#' Placing one group scores every fold. Method `"balance"` costs about
#' groups x k x (the group's strata x k + all strata) steps, `"greedy"` about
#' groups x k x (the group's strata + all strata); one step takes a few
#' nanoseconds. A call whose estimate exceeds 5e10 steps (minutes of work), or
#' whose strata x folds tables would exceed 2 GiB, stops before anything is
#' allocated with an error of class `"quorvel_too_costly"` that names the
#' cause (too many folds, or strata that look continuous) and the remedy. The
#' options `quorvel.max_steps` and `quorvel.max_table_bytes` move the bounds
#' (`Inf` to go ahead anyway). The refinement's tables grow with the distinct
#' stratum compositions of the groups times `k`; they count against
#' `quorvel.max_table_bytes` too, checked in compiled code as soon as the
#' compositions are known and before the tables are allocated (the same
#' error class; `refine = FALSE` avoids them).
#'
#' With `k` equal to the number of groups each group becomes a fold of its
#' own (leave-one-group-out), with no placement to search: fold `i` holds
#' the `i`-th group in the order of the labels (or of the random order with
#' `shuffle = TRUE`). More folds than groups is an error (class
#' `"quorvel_error"`) that says how many groups there are, as in rsample and
#' scikit-learn.
#'
#' Strata with more distinct values than one in five observations (and more
#' than 20) give a warning, one per such variable, shown at once before the
#' work starts (also when `k` reaches or exceeds the number of groups, as
#' when the strata and the groups are passed the wrong way round): an id
#' or a count passed as `strata` makes every value a stratum of its own.
#' Bin it first, e.g. with [cut()], or pass it in a data frame with
#' `breaks`.
#'
#' A single vector of numbers that are not all whole (a continuous outcome,
#' such as a measurement) with more than five distinct values is cut at its
#' quantiles into `breaks` bins, with a message of class
#' `"quorvel_binning"`, as rsample bins a numeric `strata`: its quantiles of
#' type 7 ([stats::quantile()]), each bin closed on the right. Integers and
#' whole-valued doubles are class labels and stay so, however many.
#'
#' @section Several stratification variables:
#' `strata` may hold several variables at once: a data frame (or a list of
#' vectors of one length), each column a variable such as the outcome, the
#' sex and the site; or a logical (or 0/1) matrix, each column a label of a
#' multi-label outcome, whose `TRUE` and `FALSE` are its two strata. Every
#' variable is balanced on its own: an observation counts once in one stratum
#' of each variable, and the criterion is the mean over the variables of each
#' variable's criterion (see [fold_balance()]), so each variable weighs the
#' same however many strata it has: a variable with fifty levels does not
#' drown a binary outcome. The work grows with the number of variables and
#' their strata, never with the combinations of their values; so does the
#' memory, each variable adding about as much as the first.
#'
#' Balancing the variables is not the same as balancing their joint cells
#' (every combination of values as one stratum): with several variables the
#' joint cells become many and small, and no split can spread them all, so
#' each variable ends up less even. Where the combinations themselves matter,
#' pass one joint stratum, e.g. `interaction(a, b, drop = TRUE)` as a single
#' vector.
#'
#' Numeric columns with more than five distinct values would make a stratum
#' of every value: they are cut at their quantiles into `breaks` bins first,
#' with a message, whether they hold whole numbers or not.
#'
#' One variable gives exactly the folds of its vector: a data frame of one
#' column, or a list of one vector, gives the same folds as the vector, but
#' for a column of more than five distinct whole numbers, which the data
#' frame bins and the vector keeps as classes.
#'
#' @param strata The stratum of each observation: an atomic vector (character,
#'   integer, double, logical) or a factor, without missing values. Or several
#'   stratification variables: a data frame or a list of such vectors, or a
#'   logical (or 0/1) matrix of labels with one row per observation; see the
#'   section Several stratification variables.
#' @param group The group of each observation, of the same length and kinds as
#'   `strata`.
#' @param k The number of folds, a whole number from 2 to the number of
#'   groups. With as many folds as groups, each group is a fold of its own
#'   (see Details).
#' @param method `"balance"` (the default) or `"greedy"`; see Details.
#' @param shuffle If `TRUE`, place the groups in a random order instead of
#'   the fixed default order.
#' @param refine If `TRUE` (the default), improve the placement afterwards by
#'   moving single groups between folds and swapping pairs of groups while
#'   that lowers the balance criterion; `FALSE` gives the plain rule's folds.
#'   See the section Refinement.
#' @param breaks The number of bins into which numeric variables of a data
#'   frame or list with more than five distinct values, and a single vector
#'   of numbers not all whole with more than five distinct values, are cut at
#'   their quantiles (at most one bin per distinct value): a whole number
#'   from 2 to the number of observations.
#' @param size_tolerance How far apart the fold sizes of the default
#'   placement may lie, as a fraction of the mean fold size, where
#'   scikit-learn's placement keeps them closer: a number from 0.01 (the
#'   default) to `Inf` (no bound). Larger values may spread the strata more
#'   evenly at the price of less even fold sizes. See the section The
#'   default placement.
#' @return An integer vector of fold ids from 1 to `k`, one per
#'   observation.
#' @seealso [fold_balance()] to check the result, [fold_indices()] to hand the
#'   folds to other modelling tools, [repeated_group_folds()] for repeated
#'   cross-validation, [stratified_group_vfold_cv()] and
#'   [stratified_group_folds_db()] for data frames and database tables.
#' @export
#' @examples
#' # The colon cancer trial: two records per patient, outcome status 0/1.
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' table(fold = folds, status = colon$status)
#' fold_balance(folds, colon$status, colon$id)
#'
#' # Any labels will do, and the row order does not matter.
#' strata <- c("yes", "no", "no", "yes", "no", "no", "yes", "no")
#' group <- c("ann", "ann", "bob", "bob", "cy", "dee", "dee", "eve")
#' folds <- stratified_group_folds(strata, group, k = 2)
#' rows <- c(8, 3, 5, 1, 7, 2, 6, 4)
#' identical(stratified_group_folds(strata[rows], group[rows], k = 2), folds[rows])
#'
#' # Several variables, each balanced on its own: the outcome, the treatment
#' # and the sex; numeric columns such as age would be binned at quantiles.
#' vars <- colon[c("status", "rx", "sex")]
#' folds <- stratified_group_folds(vars, colon$id, k = 5)
#' fold_balance(folds, vars, colon$id)
#' # One joint stratum instead, where the combinations matter:
#' joint <- interaction(colon$status, colon$rx, colon$sex, drop = TRUE)
#' folds_joint <- stratified_group_folds(joint, colon$id, k = 5)
#' fold_balance(folds_joint, vars)$criterion  # each variable less even
#'
#' # A multi-label outcome: one logical column per label.
#' set.seed(1)
#' labels <- matrix(runif(300 * 6) < c(0.5, 0.3, 0.2, 0.1, 0.05, 0.02), 300,
#'                  byrow = TRUE, dimnames = list(NULL, paste0("label", 1:6)))
#' patient <- rep(1:100, each = 3)
#' folds <- stratified_group_folds(labels, patient, k = 5)
#' # the share of each label's TRUE in every fold
#' round(sapply(1:5, function(f) colMeans(labels[folds == f, ])), 2)
#'
#' # Repeated cross-validation: see repeated_group_folds().
#' set.seed(1)
#' repeats <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3)
stratified_group_folds <- function(strata, group, k = 5,
                                   method = c("balance", "greedy"),
                                   shuffle = FALSE, refine = TRUE, breaks = 4,
                                   size_tolerance = 0.01) {
  call <- sys.call()
  strata <- row_strata(strata, group, breaks, call)
  k <- check_fold_count(k, call)
  method <- check_method(method, call)
  shuffle <- check_flag(shuffle, "shuffle", call)
  refine <- check_flag(refine, "refine", call)
  size_tolerance <- check_size_tolerance(size_tolerance, call)

  group_folds(strata, group, k, method,
              placement = if (shuffle) "shuffle" else NULL, refine = refine,
              size_tolerance = size_tolerance, call = call)
}
