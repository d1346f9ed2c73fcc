// libFuzzer harness of the fold-assignment kernels, built with
// AddressSanitizer and UndefinedBehaviorSanitizer (see run_fuzz.sh).
//
// Each input decodes into n, K and the ids (fuzz_input.h); every kernel runs
// on it, and the harness checks:
// - the outcome: the status code or Armadillo exception that the input rules
//   predict (fuzz_outcome.h), the first failing observation deciding;
// - the outputs: on success fold ids in 0..K-1 and every group in one fold;
//   on failure the Fold vector untouched, or -1 everywhere after a missing
//   stratum in the kernels that fill it while counting; the statistics
//   recomputed per group run and untouched on failure;
// - differential identity: the dense std-balance kernel on the group runs
//   numbered 0..G-1 gives the limited-memory kernel's folds, and its folds do
//   not depend on the order of the rows;
// - native code that came later, once the sources have it (fuzz_hooks.h):
//   the group-level engine against the kernels it replaces, and the
//   recoding of whole-number labels against a sort.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "fold_kernels.h"
#include "fuzz_hooks.h"
#include "fuzz_input.h"
#include "fuzz_outcome.h"

namespace {

// Written into every output before a call, to tell untouched elements apart.
const int fold_sentinel = 0x5A5A5A5A;
const double stats_sentinel = -12345.5;

// Group ids above this would give the dense kernel a table too large for the
// fuzzer's memory limit; such inputs skip that kernel unless its validation
// pass refuses them first.
const int max_dense_group = 4096;

bool same_double(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Pointers as a caller passes them: none for an input without observations,
// so that reading any element would fault.
const int* data_or_null(const std::vector<int>& v) { return v.empty() ? nullptr : v.data(); }

struct kernel_call {
    outcome result = {ENDS_IN_STATUS, -1};  // -1: not called
    std::vector<int> fold;
};

typedef int (*assignment_kernel)(const int*, const int*, int, int, int*);

kernel_call call_assignment(assignment_kernel kernel, const fuzz_case& c) {
    kernel_call call;
    call.fold.assign(c.strata.size(), fold_sentinel);
    int* fold = call.fold.empty() ? nullptr : call.fold.data();
    call.result = run_kernel([&] {
        return kernel(data_or_null(c.strata), data_or_null(c.group), c.n, c.n_folds, fold);
    });
    return call;
}

bool untouched(const std::vector<int>& fold) {
    return std::all_of(fold.begin(), fold.end(), [](int f) { return f == fold_sentinel; });
}

// On success every observation has a fold in 0..K-1 and all observations of
// a group id share one.
void require_whole_groups_in_range(const fuzz_case& c, const std::vector<int>& fold) {
    std::vector<std::pair<int, int>> group_fold;
    for (int i = 0; i < c.n; ++i) {
        FUZZ_REQUIRE(fold[i] >= 0 && fold[i] < c.n_folds, "fold id out of range");
        group_fold.emplace_back(c.group[i], fold[i]);
    }
    std::sort(group_fold.begin(), group_fold.end());
    for (std::size_t i = 1; i < group_fold.size(); ++i) {
        FUZZ_REQUIRE(group_fold[i].first != group_fold[i - 1].first ||
                         group_fold[i].second == group_fold[i - 1].second,
                     "a group split across folds");
    }
}

// The greedy RSS and limited-memory kernels fill the Fold vector with -1
// while counting; K = 0 fails when the first run has been given fold 0.
void check_sorted_kernel(assignment_kernel kernel, const fuzz_case& c,
                         kernel_call& call) {
    call = call_assignment(kernel, c);
    FUZZ_REQUIRE(call.result == expected_sorted_outcome(c), "unexpected outcome");
    if (call.result.kind == ENDS_IN_STATUS && call.result.status == STATUS_OK) {
        require_whole_groups_in_range(c, call.fold);
    } else if (call.result.kind == ENDS_IN_STATUS &&
               call.result.status == STATUS_MISSING_STRATUM) {
        FUZZ_REQUIRE(std::all_of(call.fold.begin(), call.fold.end(),
                                 [](int f) { return f == -1; }),
                     "fold not -1 after a missing stratum");
    } else if (call.result.kind == ENDS_IN_BOUNDS_ERROR) {
        for (int i = 0; i < c.n; ++i) {
            const bool first_run = c.group[i] == c.group[0];
            FUZZ_REQUIRE(call.fold[i] == (first_run ? 0 : -1),
                         "fold not 0 in the first run and -1 after it");
        }
    } else {
        FUZZ_REQUIRE(untouched(call.fold), "fold written on failure");
    }
}

// The dense kernel writes the Fold vector only once every group is placed.
void check_dense_kernel(const fuzz_case& c, kernel_call& call) {
    call = call_assignment(stratified_group_cv_Velkora, c);
    FUZZ_REQUIRE(call.result == expected_dense_outcome(c), "unexpected outcome");
    if (call.result.kind == ENDS_IN_STATUS && call.result.status == STATUS_OK) {
        require_whole_groups_in_range(c, call.fold);
    } else {
        FUZZ_REQUIRE(untouched(call.fold), "fold written on failure");
    }
}

// The statistics of each group run, recomputed with the kernel's arithmetic
// (sums over the strata in increasing order), and untouched outputs on
// failure.
void check_stats_kernel(const fuzz_case& c) {
    const std::size_t n = c.strata.size();
    std::vector<double> rss(n, stats_sentinel), neg_size(n, stats_sentinel),
        neg_dot(n, stats_sentinel), min_key(n, stats_sentinel);
    auto out = [](std::vector<double>& v) { return v.empty() ? nullptr : v.data(); };
    const outcome result = run_kernel([&] {
        return set_RSS_stats(data_or_null(c.strata), data_or_null(c.group),
                             data_or_null(c.order_key), c.n, c.n_folds, out(rss),
                             out(neg_size), out(neg_dot), out(min_key));
    });
    FUZZ_REQUIRE(result == expected_stats_outcome(c), "unexpected outcome");
    if (result.status != STATUS_OK) {
        for (std::size_t i = 0; i < n; ++i) {
            FUZZ_REQUIRE(rss[i] == stats_sentinel && neg_size[i] == stats_sentinel &&
                             neg_dot[i] == stats_sentinel && min_key[i] == stats_sentinel,
                         "statistics written on failure");
        }
        return;
    }
    const int n_strata = largest_id(c.strata, c.n) + 1;
    std::vector<double> total(n_strata, 0.0), expected(n_strata);
    for (int i = 0; i < c.n; ++i) total[c.strata[i]] += 1.0;
    for (int s = 0; s < n_strata; ++s) expected[s] = total[s] / static_cast<double>(c.n_folds);
    for (int first = 0; first < c.n;) {
        int last = first;
        while (last + 1 < c.n && c.group[last + 1] == c.group[first]) ++last;
        std::vector<double> run(n_strata, 0.0);
        double smallest_key = INFINITY;
        for (int i = first; i <= last; ++i) {
            run[c.strata[i]] += 1.0;
            smallest_key = std::min(smallest_key, static_cast<double>(c.order_key[i]));
        }
        double sum_sq = 0.0, dot = 0.0;
        for (int s = 0; s < n_strata; ++s) {
            const double diff = run[s] - expected[s];
            sum_sq += diff * diff;
            dot += run[s] * expected[s];
        }
        for (int i = first; i <= last; ++i) {
            FUZZ_REQUIRE(same_double(rss[i], sum_sq), "rss differs");
            FUZZ_REQUIRE(neg_size[i] == -static_cast<double>(last - first + 1), "size differs");
            FUZZ_REQUIRE(same_double(neg_dot[i], -dot), "overlap differs");
            FUZZ_REQUIRE(min_key[i] == smallest_key, "smallest key differs");
        }
        first = last + 1;
    }
}

// The same input with the group runs numbered 0, 1, ... in order: dense ids
// for the dense kernel, the same partition for the sorted kernels.
fuzz_case with_runs_numbered(const fuzz_case& c) {
    fuzz_case d = c;
    if (c.n > 0) d.group[0] = 0;
    for (int i = 1; i < c.n; ++i) {
        d.group[i] = d.group[i - 1] + (c.group[i] != c.group[i - 1] ? 1 : 0);
    }
    return d;
}

fuzz_case with_rows_reversed(const fuzz_case& c) {
    fuzz_case r = c;
    std::reverse(r.strata.begin(), r.strata.end());
    std::reverse(r.group.begin(), r.group.end());
    std::reverse(r.order_key.begin(), r.order_key.end());
    return r;
}

bool dense_tables_bounded(const fuzz_case& c) {
    return dense_validation_status(c) != STATUS_OK || largest_id(c.group, c.n) <= max_dense_group;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fuzz_case c = decode_case(data, size);

    kernel_call rss, limited, dense;
    check_sorted_kernel(stratified_group_cv_RSS, c, rss);
    check_sorted_kernel(stratified_group_cv_VelkoraLimitedMemory, c, limited);
    check_stats_kernel(c);
    if (dense_tables_bounded(c)) check_dense_kernel(c, dense);
    check_engine_on_any_input(c);
    check_recode_labels(c);

    if (sorted_validation_status(c) == STATUS_OK) {
        // Limited-memory kernel = dense kernel on the runs numbered 0..G-1.
        const fuzz_case numbered = with_runs_numbered(c);
        kernel_call dense_numbered;
        check_dense_kernel(numbered, dense_numbered);
        // Without observations the dense kernel misses group 0 first.
        const outcome expected =
            c.n <= 0 && limited.result == status_outcome(STATUS_MISSING_STRATUM)
                ? status_outcome(STATUS_MISSING_GROUP)
                : limited.result;
        FUZZ_REQUIRE(dense_numbered.result == expected,
                     "dense and limited-memory outcomes differ");
        if (limited.result == status_outcome(STATUS_OK)) {
            FUZZ_REQUIRE(dense_numbered.fold == limited.fold,
                         "dense and limited-memory folds differ");
            check_group_engine(numbered, dense_numbered.fold, rss.fold);
        }
    }

    if (dense.result == status_outcome(STATUS_OK) && c.n > 0) {
        // The dense kernel places groups by id: the row order does not matter.
        kernel_call reversed;
        check_dense_kernel(with_rows_reversed(c), reversed);
        std::reverse(reversed.fold.begin(), reversed.fold.end());
        FUZZ_REQUIRE(reversed.fold == dense.fold, "dense folds depend on the row order");
    }
    return 0;
}
