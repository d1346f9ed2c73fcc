// The engine's entry (see fold_engine.h): checks the input, builds each
// group's compressed counts, orders, places and refines the groups.
#include "fold_engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>
#include "build_group_counts.h"
#include "default_placement.h"
#include "group_kinds.h"
#include "group_orders.h"
#include "option_limits.h"
#include "refine_folds.h"
#include "scratch_memory.h"
#include "work_bounds.h"

namespace {

void require(bool ok, const char* message) {
    if (!ok) throw engine_input_error(message);
}

// Callers of this form test the condition themselves and pass false, so that the message is put
// together on failure only; tests with a fixed text use the form above and build no string when
// they pass.
void require(bool ok, const std::string& message) {
    if (!ok) throw engine_input_error(message.c_str());
}

// "from 1 to n_strata": the range of ids that a caller with this id base
// gives for a count named `name`.
std::string id_range(int id_base, const char* name) {
    return id_base == 1 ? std::string("1 to ") + name
                        : std::to_string(id_base) + " to " + name + " - 1 + " +
                              std::to_string(id_base);
}

// Runs ahead of any work on the ids. k is tested for at least 1 before it is cast to an unsigned
// type, where a negative value would wrap to a huge one, and n_groups must fit an int because
// group indices are stored as int in the placement order.
void check_options(const engine_options& options, std::size_t n_groups) {
    require(options.n_folds >= 1, "k must be at least 1");
    require(n_groups >= 1 && n_groups <= static_cast<std::size_t>(INT_MAX),
            "n_groups must be a whole number from 1 to 2147483647");
    // Placement scores every fold for every group: folds beyond the groups
    // stay empty and only cost time.
    require(static_cast<std::size_t>(options.n_folds) <= n_groups,
            "k must be at most n_groups");
    require(placement_rule_public(options.rule),
            "method must be \"balance\" or \"greedy\"");
    require(size_tolerance_valid(options.size_tolerance),
            "size_tolerance must be 0.01 or more");
    require(cost_bound_valid(options.max_steps) && cost_bound_valid(options.max_table_bytes),
            "max_steps and max_table_bytes must be positive numbers");
}

// The estimate of the placement's work against the caller's bounds, ahead
// of any counting or allocation. n: the observations.
void require_work_bounds(double n, std::size_t n_groups, std::size_t n_variables,
                         const std::size_t* n_strata, const engine_options& options) {
    // With one group per fold the folds are assigned directly by one_group_folds(), without
    // scoring or refining, so the caller's bounds on steps and tables do not apply.
    if (one_group_per_fold(options.n_folds, n_groups)) return;
    const work_size size = {n, n_groups, n_variables, n_strata, options.n_folds,
                            options.rule};
    require_placement_cost(size, options.max_steps, options.max_table_bytes);
}

// The first stratum of each variable in the shared stratum space, and the
// number of strata of all variables after the last.
scratch_vector<std::size_t> variable_offsets(std::size_t n_variables,
                                          const std::size_t* n_strata) {
    // Lays the variables' strata end to end: n_strata {3, 2} gives {0, 3, 5}, so stratum 1 of the
    // second variable (from 0) is stratum 4 of the shared space. The last entry doubles as the
    // total number of strata.
    require(n_variables >= 1 && n_strata != nullptr,
            "there must be at least one stratification variable");
    scratch_vector<std::size_t> first(n_variables + 1, 0);
    for (std::size_t v = 0; v < n_variables; ++v) {
        require(n_strata[v] >= 1 && n_strata[v] <= static_cast<std::size_t>(INT_MAX),
                "n_strata must be a whole number from 1 to 2147483647");
        first[v + 1] = first[v] + n_strata[v];
        // The running total is tested after each addition. Both terms are at most 2147483647 by
        // then, so the sum cannot wrap even in 32 unsigned bits, and a stratum's index in the
        // shared space still fits an int.
        require(first[v + 1] <= static_cast<std::size_t>(INT_MAX),
                "the variables must have at most 2147483647 strata in all");
    }
    return first;
}

// The placement order, 0-based: the caller's permutation, or the default
// order of the groups (from their kinds when they are known).
scratch_vector<int> placement_order(const group_counts& groups,
                                 const double* totals,
                                 const engine_options& options,
                                 const group_kinds* kinds) {
    const std::size_t n_groups = groups.n_groups;
    scratch_vector<int> order(n_groups);
    // The caller's order takes precedence, so the kinds matter here only when there is none. Both
    // default paths write a complete order into the same array and pass on the interrupt hook.
    if (options.order == nullptr && kinds != nullptr) {
        kind_placement_order(groups, totals, options.n_folds, *kinds, order.data(),
                             options.interrupt);
        return order;
    }
    if (options.order == nullptr) {
        scratch_vector<double> size(n_groups);
        scratch_vector<double> rss(n_groups);
        group_size_rss(groups, totals, options.n_folds, size.data(), rss.data(),
                       options.interrupt);
        default_placement_order(size.data(), rss.data(), n_groups, order.data(),
                                options.interrupt);
        return order;
    }
    scratch_vector<char> seen(n_groups, 0);
    // As many entries as groups, each in range and none seen twice, make a permutation without a
    // separate test for missing ids. With ids from 1, {3, 1, 2} becomes {2, 0, 1}.
    for (std::size_t i = 0; i < n_groups; ++i) {
        // Subtracted in long long, so that an extreme id cannot overflow an int. The test for g >=
        // 0 has to stay ahead of the cast and of seen[g], which would otherwise read outside the
        // array.
        const long long g = static_cast<long long>(options.order[i]) - options.id_base;
        require(g >= 0 && static_cast<std::size_t>(g) < n_groups && !seen[g],
                "placement must be an integer permutation of the group ids");
        seen[g] = 1;
        order[i] = static_cast<int>(g);
    }
    return order;
}

// Fold i holds the i-th group of the caller's order, or group i without
// one.
void one_group_folds(const group_counts& groups, const double* totals,
                     const engine_options& options, int* group_fold) {
    const std::size_t n_groups = groups.n_groups;
    scratch_vector<int> fold(n_groups);
    if (options.order == nullptr) {
        for (std::size_t g = 0; g < n_groups; ++g) fold[g] = static_cast<int>(g);
    } else {
        // The order lists groups by position, and the loop below inverts it: {2, 0, 1} puts group
        // 2 in fold 0, group 0 in fold 1 and group 1 in fold 2. No kinds are needed, since the
        // caller's order is used.
        const scratch_vector<int> order = placement_order(groups, totals, options, nullptr);
        for (std::size_t i = 0; i < n_groups; ++i) fold[order[i]] = static_cast<int>(i);
    }
    for (std::size_t g = 0; g < n_groups; ++g) group_fold[g] = fold[g];
}

// Every group holds at least one observation and every stratum occurs.
void require_nonempty(const group_counts& groups, const double* totals,
                      int id_base) {
    // A group without entries shows as two equal offsets in first. The ids are named in the
    // message by the caller's own id base, as the internal ones start from 0.
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        if (groups.first[g + 1] == groups.first[g]) {
            require(false, "every group id from " + id_range(id_base, "n_groups") +
                               " must occur");
        }
    }
    for (std::size_t s = 0; s < groups.n_strata; ++s) {
        // Written as a negation so that a NaN total is refused along with 0.
        if (!(totals[s] > 0.0)) {
            require(false, "every stratum id from " + id_range(id_base, "n_strata") +
                               " must occur");
        }
    }
}

// Within each group every variable's counts sum to the same number.
void require_equal_variable_sizes(const group_counts& groups) {
    // Without offsets there is a single variable and nothing to compare it with.
    if (groups.variable_first == nullptr) return;
    const std::size_t* vf = groups.variable_first;
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        // One cursor passes over the group's entries once, so they must be sorted by variable.
        // With offsets {0, 2, 5}, entries for strata 1 and 3 with count 4 each give the sums 4 and
        // 4 and pass; without the second entry the sums are 4 and 0, and the group is refused.
        std::size_t e = groups.first[g];
        const std::size_t end = groups.first[g + 1];
        double size = 0.0;
        for (std::size_t v = 0; v < groups.n_variables; ++v) {
            double sum = 0.0;
            for (; e < end && static_cast<std::size_t>(groups.stratum[e]) < vf[v + 1]; ++e) {
                sum += groups.count[e];
            }
            if (v == 0) size = sum;
            // Exact comparison suits whole counts, whose sums are exact in a double up to 2^53.
            require(sum == size,
                    "every variable's counts must sum to the same number in each group");
        }
    }
}

// Places the groups of the built counts; group_fold gets each group's fold.
// variable_first: offsets of the variables (n_variables + 1).
void place_counts(std::size_t n_groups, std::size_t n_variables,
                  const std::size_t* variable_first, const built_counts& counts,
                  const engine_options& options, int* group_fold) {
    // The view borrows the arrays of counts and variable_first without copying them, so both must
    // outlive the call.
    group_counts groups = {n_groups,         variable_first[n_variables],
                           counts.first.data(), counts.stratum,
                           counts.count.data(), n_variables,
                           variable_first};
    // A single variable is passed on without offsets, the form that require_equal_variable_sizes()
    // and require_count_bounds() take to mean that all strata belong to one variable.
    if (n_variables == 1) groups.variable_first = nullptr;
    require_equal_variable_sizes(groups);
    engine_group_folds(groups, options, group_fold);
}

// Where the rows' ids start: the caller's first ids, or the id base.
struct rows_bases {
    // ids.stratum points into this vector, so the object must stay alive while the pointer is
    // used, and a copy of it would still point into the source's array.
    scratch_vector<int> stratum;
    row_id_bases ids;

    rows_bases(const engine_rows& rows, int id_base)
        : stratum(rows.n_variables, id_base), ids{id_base, nullptr} {
        // first_id holds n_variables + 1 values: the groups' first id, then one for each variable.
        // Without it, all of them start at the id base.
        if (rows.first_id != nullptr) {
            ids.group = rows.first_id[0];
            for (std::size_t v = 0; v < rows.n_variables; ++v) {
                stratum[v] = rows.first_id[v + 1];
            }
        }
        ids.stratum = stratum.data();
    }
};

// Rows to each group's fold; bucket holds n ints (build_group_counts.h).
void row_group_folds(const engine_rows& rows, const engine_options& options,
                     int* bucket, int* group_fold) {
    // The steps build on each other: the options bound n_groups, the offsets validate n_strata,
    // and both feed the cost estimate, which must pass before count_rows() goes through the rows.
    check_options(options, rows.n_groups);
    const scratch_vector<std::size_t> offsets =
        variable_offsets(rows.n_variables, rows.n_strata);
    require(rows.stratum != nullptr && rows.group != nullptr,
            "strata and groups must be given");
    require_work_bounds(static_cast<double>(rows.n), rows.n_groups, rows.n_variables,
                        rows.n_strata, options);
    // Named rather than temporary, because base.ids carries a pointer into it that count_rows()
    // still needs.
    const rows_bases base(rows, options.id_base);
    const row_ids ids = {rows.n,     rows.n_variables, rows.stratum, offsets.data(),
                         rows.group, rows.n_groups,    base.ids};
    built_counts counts;
    if (!count_rows(ids, bucket, counts, options.interrupt)) {
        require(false, "strata and groups must hold ids from " +
                           id_range(options.id_base, "n_strata") + " and " +
                           id_range(options.id_base, "n_groups"));
    }
    place_counts(rows.n_groups, rows.n_variables, offsets.data(), counts, options, group_fold);
}

// The refinement's tables grow with the kinds of groups times the folds:
// refused before they are allocated when beyond the caller's bound.
void require_refine_tables(std::size_t n_kinds, std::size_t n_strata,
                           const engine_options& options) {
    // The number of kinds is known only after the groups have been compared, so this bound cannot
    // be part of the estimate made by require_work_bounds().
    const double bytes = refine_table_bytes(n_kinds, n_strata, options.n_folds);
    if (bytes <= options.max_table_bytes) return;
    char message[320];
    std::snprintf(message, sizeof message,
                  "refining the placement would need tables of %.3g bytes (limit %.3g) "
                  "for %zu distinct group compositions in %d folds",
                  bytes, options.max_table_bytes, n_kinds, options.n_folds);
    // No steps are estimated here, hence the 0; the last field has a meaning with
    // CAUSE_MANY_STRATA only.
    const cost_report report = {BOUND_REFINE_TABLES, 0.0, bytes,
                                options.max_table_bytes, CAUSE_GENERIC, 0};
    throw engine_too_costly(message, report);
}

// The bounds of require_work_bounds() from the counts themselves: the
// observations are the first variable's.
void require_count_bounds(const group_counts& groups, const double* totals,
                          const engine_options& options) {
    const std::size_t n_variables = variable_count(groups);
    // Starts with the total number of strata in each place, which is already right for a single
    // variable without offsets; with offsets the loop replaces each by the variable's own number.
    scratch_vector<std::size_t> n_strata(n_variables, groups.n_strata);
    for (std::size_t v = 0; v < n_variables && groups.variable_first != nullptr; ++v) {
        n_strata[v] = groups.variable_first[v + 1] - groups.variable_first[v];
    }
    double n = 0.0;
    // The first variable's strata lead the shared space. Adding up all totals would count an
    // observation once per variable: 100 observations under 3 variables would come out as 300.
    for (std::size_t s = 0; s < n_strata[0]; ++s) n += totals[s];
    require_work_bounds(n, groups.n_groups, n_variables, n_strata.data(), options);
}

}  // namespace

// All entries end up here, and the options and bounds are checked again because counts can also be
// passed in directly. Totals come first, as the checks, the order and the placement all read them;
// the bounds come before the kinds are searched for and anything is placed.
void engine_group_folds(const group_counts& groups,
                        const engine_options& options, int* group_fold) {
    check_options(options, groups.n_groups);
    scratch_vector<double> totals(groups.n_strata);
    stratum_totals(groups, totals.data());
    require_nonempty(groups, totals.data(), options.id_base);
    require_count_bounds(groups, totals.data(), options);
    if (one_group_per_fold(options.n_folds, groups.n_groups)) {
        one_group_folds(groups, totals.data(), options, group_fold);
        return;
    }
    // Stays empty without refinement, which is why placement_order() then gets a null pointer
    // instead. With refinement, the same kinds serve the table bound, the default order and the
    // refinement itself.
    group_kinds kinds;
    if (options.refine) {
        find_group_kinds(groups, kinds, options.interrupt);
        require_refine_tables(kinds.n_kinds, groups.n_strata, options);
    }
    const scratch_vector<int> order =
        placement_order(groups, totals.data(), options, options.refine ? &kinds : nullptr);
    scratch_vector<int> placed(groups.n_groups, 0);
    // Balance with refinement is handed to default_placement() whole, together with the kinds and
    // whether the order is the default one; size_tolerance is used in this branch alone. Otherwise
    // place_groups() fills placed first, and refine_folds() then works on that same array, so
    // their order matters.
    if (options.refine && options.rule == RULE_BALANCE) {
        default_placement(groups, totals.data(), options.n_folds, order.data(),
                          options.order == nullptr, options.size_tolerance, kinds,
                          placed.data(), options.interrupt);
    } else {
        place_groups(groups, totals.data(), order.data(), options.n_folds,
                     options.rule, placed.data(), options.interrupt);
        if (options.refine) {
            refine_folds(groups, totals.data(), options.n_folds,
                         refine_limits_for(groups, options.n_folds, options.rule),
                         kinds, placed.data(), options.interrupt);
        }
    }
    // The result is copied out last, so an error or interrupt thrown during the placement leaves
    // the caller's array as it was.
    for (std::size_t g = 0; g < groups.n_groups; ++g) group_fold[g] = placed[g];
}

void engine_row_group_folds(const engine_rows& rows,
                            const engine_options& options, int* group_fold) {
    scratch_vector<int> bucket(rows.n);
    row_group_folds(rows, options, bucket.data(), group_fold);
}

// row_fold serves twice: first as the n ints of scratch space that the counting needs, then for
// the result. It therefore holds no usable folds if an exception ends the call early.
void engine_row_folds(const engine_rows& rows, const engine_options& options,
                      int* row_fold, int fold_base) {
    scratch_vector<int> group_fold(rows.n_groups);
    row_group_folds(rows, options, row_fold, group_fold.data());
    interrupt_poll poll(options.interrupt);
    const int* group = rows.group;
    // Taken from the same rule as the counting used, so that an id leads to the same group in
    // both. The temporary may go at once, since a plain int is copied out of it.
    const int group_base = rows_bases(rows, options.id_base).ids.group;
    // The hook is polled once per block, not once per row: 150000 rows make blocks of 65536, 65536
    // and 18928.
    const std::size_t block = std::size_t(1) << 16;
    for (std::size_t from = 0; from < rows.n; from += block) {
        const std::size_t to = std::min(rows.n, from + block);
        for (std::size_t i = from; i < to; ++i) {
            row_fold[i] = group_fold[id_offset(group[i], group_base)] + fold_base;
        }
        poll(to - from);
    }
}

void engine_cell_folds(const engine_cells& cells,
                       const engine_options& options, int* group_fold) {
    check_options(options, cells.n_groups);
    const scratch_vector<std::size_t> offsets =
        variable_offsets(cells.n_variables, cells.n_strata);
    require(cells.n == 0 || (cells.group != nullptr && cells.stratum != nullptr &&
                             cells.count != nullptr),
            "group, stratum and count must be given");
    // NaN fails the first comparison. Refusing fractions and values beyond 2^53 here keeps the
    // sums below to whole numbers.
    for (std::size_t i = 0; i < cells.n; ++i) {
        const double c = cells.count[i];
        require(c > 0.0 && c == std::floor(c) && c <= 9007199254740992.0,
                "count must hold positive whole numbers up to 2^53");
    }
    // Every variable counts each observation once: the first one's cells
    // count them.
    double n = 0.0;
    // Cells carry ids in the shared space, unlike rows, whose ids start afresh for each variable.
    // With ids from 1 and n_strata {3, 2}, first_end is 4, so cells of strata 1 to 3 are summed.
    // The sum is in long long because base plus strata may exceed an int.
    const long long first_end = static_cast<long long>(options.id_base) +
                                static_cast<long long>(cells.n_strata[0]);
    for (std::size_t i = 0; i < cells.n; ++i) {
        if (cells.stratum[i] < first_end) n += cells.count[i];
    }
    require_work_bounds(n, cells.n_groups, cells.n_variables, cells.n_strata, options);
    built_counts counts;
    // The upper limit for stratum ids is the last offset, the strata of all variables together.
    // Their range is checked here, after the cost estimate, and false means that an id lies
    // outside it.
    if (!count_cells(cells.stratum, cells.group, cells.count, cells.n, options.id_base,
                     cells.n_groups, offsets[cells.n_variables], counts, options.interrupt)) {
        require(false, "group and stratum must hold ids from " +
                           id_range(options.id_base, "n_groups") + " and " +
                           id_range(options.id_base, "n_strata"));
    }
    place_counts(cells.n_groups, cells.n_variables, offsets.data(), counts, options,
                 group_fold);
}
