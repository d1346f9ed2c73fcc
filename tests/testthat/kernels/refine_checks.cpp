// Checks of the refinement on its own, without a placement: fixtures where a
// move, a swap, or nothing is the right step, and the guarantees on random
// groups and folds. Prints one line per check; test-refine-folds.R compares
// them. Cases come from a fixed generator, so they are the same everywhere.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "fold_shares.h"
#include "group_kinds.h"
#include "refine_folds.h"

namespace {

// Groups built one at a time from dense counts.
struct fixture {
    std::size_t n_strata;
    std::vector<std::size_t> first{0};
    std::vector<int> stratum;
    std::vector<double> count;
    std::vector<double> totals;

    explicit fixture(std::size_t s) : n_strata(s), totals(s, 0.0) {}
    void add_group(const std::vector<double>& counts) {
        for (std::size_t s = 0; s < n_strata; ++s) {
            if (counts[s] == 0.0) continue;
            stratum.push_back(static_cast<int>(s));
            count.push_back(counts[s]);
            totals[s] += counts[s];
        }
        first.push_back(stratum.size());
    }
    group_counts groups() const {
        group_counts g = {first.size() - 1, n_strata, first.data(), stratum.data(), count.data()};
        return g;
    }
};

double criterion_of(const fixture& f, int n_folds, const std::vector<int>& fold) {
    fold_shares shares;
    init_fold_shares(f.groups(), f.totals.data(), static_cast<std::size_t>(n_folds),
                     fold.data(), shares);
    return shares.criterion;
}

void fold_sizes(const fixture& f, int n_folds, const std::vector<int>& fold,
                std::vector<double>& size, std::vector<int>& members) {
    size.assign(n_folds, 0.0);
    members.assign(n_folds, 0);
    for (std::size_t g = 0; g + 1 < f.first.size(); ++g) {
        for (std::size_t e = f.first[g]; e < f.first[g + 1]; ++e) size[fold[g]] += f.count[e];
        ++members[fold[g]];
    }
}

double range_of(const std::vector<double>& size) {
    return *std::max_element(size.begin(), size.end()) -
           *std::min_element(size.begin(), size.end());
}

void show_fixture(const char* label, const fixture& f, int n_folds, std::vector<int> fold) {
    const double before = criterion_of(f, n_folds, fold);
    refine_folds(f.groups(), f.totals.data(), n_folds, fold.data());
    std::printf("%s", label);
    for (int k : fold) std::printf(" %d", k);
    std::printf(" | %.6f -> %.6f\n", before, criterion_of(f, n_folds, fold));
}

// splitmix64: the same numbers on every platform.
struct generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Random groups: sizes 1 + a geometric-like tail, strata skewed to the first
// ones; the folds at random, or all but a few groups in fold 0 (a poor start
// with a wide size range). Refined within the bounds for the balance rule, or
// within a work bound that stops it early (max_work > 0).
struct random_case {
    std::size_t n_groups, n_strata;
    int n_folds;
    bool lopsided;
    double max_work;
};

// Runs one case and checks every guarantee; prints "ok" or what failed.
void check_random_case(int id, const random_case& rc) {
    generator gen = {static_cast<std::uint64_t>(id) * 7919u + 1u};
    fixture f(rc.n_strata);
    std::vector<double> counts(rc.n_strata);
    for (std::size_t g = 0; g < rc.n_groups; ++g) {
        std::fill(counts.begin(), counts.end(), 0.0);
        std::size_t size = 1;
        while (size < 40 && gen.below(3) > 0) ++size;
        for (std::size_t i = 0; i < size; ++i) {
            counts[std::min(gen.below(rc.n_strata), gen.below(rc.n_strata))] += 1.0;
        }
        f.add_group(counts);
    }
    for (std::size_t s = 0; s < rc.n_strata; ++s) {
        if (f.totals[s] == 0.0) {  // every stratum must occur
            std::fill(counts.begin(), counts.end(), 0.0);
            counts[s] = 1.0;
            f.add_group(counts);
        }
    }
    const std::size_t n_groups = f.first.size() - 1;
    std::vector<int> start(n_groups);
    for (std::size_t g = 0; g < n_groups; ++g) {
        start[g] = rc.lopsided ? (gen.below(8) == 0 ? static_cast<int>(gen.below(rc.n_folds)) : 0)
                               : static_cast<int>(gen.below(rc.n_folds));
    }
    std::vector<int> fold = start, again = start;
    refine_limits limits = refine_limits_for(f.groups(), rc.n_folds, RULE_BALANCE);
    if (rc.max_work > 0.0) limits.max_work = rc.max_work;
    const int passes = refine_folds(f.groups(), f.totals.data(), rc.n_folds, limits, fold.data());
    refine_folds(f.groups(), f.totals.data(), rc.n_folds, limits, again.data());

    std::vector<double> size0, size1;
    std::vector<int> members0, members1;
    fold_sizes(f, rc.n_folds, start, size0, members0);
    fold_sizes(f, rc.n_folds, fold, size1, members1);
    double total = 0.0;
    for (double t : f.totals) total += t;
    const double bound = std::max(range_of(size0), 0.01 * total / rc.n_folds);
    bool emptied = false, in_range = true;
    for (int k = 0; k < rc.n_folds; ++k) emptied = emptied || (members0[k] > 0 && members1[k] == 0);
    for (int k : fold) in_range = in_range && k >= 0 && k < rc.n_folds;
    const double before = criterion_of(f, rc.n_folds, start);
    const double after = criterion_of(f, rc.n_folds, fold);

    std::printf("random %d:", id);
    bool ok = true;
    if (!in_range) { std::printf(" fold out of range"); ok = false; }
    if (!(after <= before)) { std::printf(" criterion rose"); ok = false; }
    if (range_of(size1) > bound) { std::printf(" size range %g above %g", range_of(size1), bound); ok = false; }
    if (emptied) { std::printf(" emptied a fold"); ok = false; }
    if (fold != again) { std::printf(" not deterministic"); ok = false; }
    if (passes < 1) { std::printf(" no pass"); ok = false; }
    if (!(after < before)) { std::printf(" no gain"); ok = false; }
    std::printf("%s\n", ok ? " ok" : "");
}

// The kinds of random groups of three variables, pooled from the kinds found
// with the variables apart, against those found on the pooled counts.
void check_pooled_kinds() {
    generator gen = {42};
    const std::size_t variable_first[] = {0, 2, 5, 9};
    fixture f(9);
    std::vector<double> counts(9);
    for (std::size_t g = 0; g < 400; ++g) {
        std::fill(counts.begin(), counts.end(), 0.0);
        const std::size_t size = 1 + gen.below(4);
        for (std::size_t v = 0; v < 3; ++v) {
            const std::size_t width = variable_first[v + 1] - variable_first[v];
            for (std::size_t i = 0; i < size; ++i) {
                counts[variable_first[v] + std::min(gen.below(width), gen.below(width))] += 1.0;
            }
        }
        f.add_group(counts);
    }
    group_counts several = f.groups();
    several.n_variables = 3;
    several.variable_first = variable_first;
    group_kinds apart, pooled, found;
    find_group_kinds(several, apart);
    pooled_group_kinds(apart, 3, pooled);
    find_group_kinds(f.groups(), found);
    const bool same = pooled.n_kinds == found.n_kinds && pooled.first == found.first &&
                      pooled.stratum == found.stratum && pooled.count == found.count &&
                      pooled.size == found.size && pooled.kind == found.kind;
    std::printf("pooled kinds %s (%zu kinds of %zu groups)\n", same ? "same" : "DIFFER",
                found.n_kinds, f.first.size() - 1);
}

// Kinds against their definition: two groups are of one kind exactly when
// their entries are equal; each kind holds its groups' entries; kinds come
// in decreasing size, then the larger count first where two differ. Sets of
// small counts (most compositions fit one word), of counts up to 2^31 - 1
// (few fit), and with a count of a half (none is coded).
bool kinds_as_defined(const fixture& f) {
    const group_counts groups = f.groups();
    group_kinds kinds;
    find_group_kinds(groups, kinds);
    const std::size_t n = groups.n_groups;
    auto entries = [&](std::size_t g) {
        return std::make_pair(std::vector<int>(f.stratum.begin() + f.first[g],
                                               f.stratum.begin() + f.first[g + 1]),
                              std::vector<double>(f.count.begin() + f.first[g],
                                                  f.count.begin() + f.first[g + 1]));
    };
    bool ok = kinds.kind.size() == n;
    for (std::size_t g = 0; ok && g < n; ++g) {
        const std::size_t u = kinds.kind[g];
        ok = u < kinds.n_kinds &&
             entries(g) == std::make_pair(
                 std::vector<int>(kinds.stratum.begin() + kinds.first[u],
                                  kinds.stratum.begin() + kinds.first[u + 1]),
                 std::vector<double>(kinds.count.begin() + kinds.first[u],
                                     kinds.count.begin() + kinds.first[u + 1]));
        for (std::size_t h = 0; ok && h < g; ++h) {
            ok = (kinds.kind[h] == u) == (entries(h) == entries(g));
        }
    }
    for (std::size_t u = 1; ok && u < kinds.n_kinds; ++u) {
        // Dense rows of kinds u - 1 and u: the earlier is larger, or of
        // equal size with the larger count where they first differ.
        std::vector<double> a(f.n_strata, 0.0), b(f.n_strata, 0.0);
        for (std::size_t e = kinds.first[u - 1]; e < kinds.first[u]; ++e) a[kinds.stratum[e]] = kinds.count[e];
        for (std::size_t e = kinds.first[u]; e < kinds.first[u + 1]; ++e) b[kinds.stratum[e]] = kinds.count[e];
        ok = kinds.size[u - 1] > kinds.size[u] ||
             (kinds.size[u - 1] == kinds.size[u] &&
              std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()));
    }
    return ok;
}

void check_kinds() {
    generator gen = {7};
    fixture coded(12), mixed(12), halves(3);
    std::vector<double> counts(12), small(3);
    for (std::size_t g = 0; g < 600; ++g) {
        std::fill(counts.begin(), counts.end(), 0.0);
        const bool wide = gen.below(5) == 0;
        const std::size_t rows = wide ? 6 + gen.below(20) : 1 + gen.below(4);
        for (std::size_t i = 0; i < rows; ++i) {
            counts[wide ? gen.below(12) : gen.below(3)] += 1.0;
        }
        coded.add_group(counts);
        if (gen.below(50) == 0) counts[gen.below(3)] += 2147483000.0;
        mixed.add_group(counts);
        std::fill(small.begin(), small.end(), 0.0);
        for (std::size_t i = 0; i < 1 + gen.below(3); ++i) small[gen.below(3)] += 1.0;
        if (g == 300) small[0] += 0.5;
        halves.add_group(small);
    }
    std::printf("kinds as defined: %s\n",
                kinds_as_defined(coded) && kinds_as_defined(mixed) && kinds_as_defined(halves)
                    ? "yes" : "NO");
}

}  // namespace

int main() {
    // A move: four single observations split 3 : 1 become 2 : 2.
    fixture one(1);
    for (int g = 0; g < 4; ++g) one.add_group({1});
    show_fixture("move", one, 2, {0, 0, 0, 1});

    // A swap: each fold holds both groups of one stratum. Moving a group
    // would balance one stratum but leave fold sizes 2 and 6, beyond the
    // bound (range 0 in the placement, 1 % of 4 observations); swapping a
    // group of each stratum balances both and keeps the sizes.
    fixture two(2);
    two.add_group({2, 0});
    two.add_group({2, 0});
    two.add_group({0, 2});
    two.add_group({0, 2});
    show_fixture("swap", two, 2, {0, 0, 1, 1});

    // Nothing: the only move that lowers the criterion takes the last group
    // out of fold 1.
    fixture alone(1);
    alone.add_group({3});
    alone.add_group({1});
    show_fixture("alone", alone, 2, {0, 1});

    // More folds than groups: empty folds may be filled, none is emptied.
    fixture few(1);
    few.add_group({2});
    few.add_group({1});
    few.add_group({1});
    show_fixture("few", few, 4, {0, 0, 1});

    // At the floor already (every stratum's fold counts differ by at most
    // 1): the search ends before its first pass, the folds as they were.
    fixture even(2);
    for (int g = 0; g < 5; ++g) even.add_group({1, g < 2 ? 1.0 : 0.0});
    std::vector<int> even_fold = {0, 1, 0, 1, 0};
    const int even_passes = refine_folds(even.groups(), even.totals.data(), 2, even_fold.data());
    std::printf("floor");
    for (int k : even_fold) std::printf(" %d", k);
    std::printf(" | passes %d\n", even_passes);

    const random_case cases[] = {
        {30, 2, 3, false, 0}, {200, 3, 5, false, 0}, {500, 2, 10, false, 0},
        {300, 6, 5, true, 0}, {1000, 20, 10, false, 0}, {2000, 3, 3, true, 0},
        {1000, 20, 10, false, 2e4}, {2000, 3, 5, true, 2e3},
    };
    for (int i = 0; i < 8; ++i) check_random_case(i + 1, cases[i]);
    check_pooled_kinds();
    check_kinds();
    return 0;
}
