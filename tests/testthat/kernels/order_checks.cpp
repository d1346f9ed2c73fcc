// The statistics behind the default order against the group statistics
// routine, and interrupts of the order stage. Prints one line per check;
// test-engine-order.R compares them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "build_group_counts.h"
#include "fold_kernels.h"
#include "group_kinds.h"
#include "group_orders.h"

namespace {

// splitmix64: the same data everywhere.
struct generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Rows sorted by group (0-based ids), every stratum 0 .. n_strata - 1 used,
// with the compressed counts built from them.
struct data_set {
    std::vector<int> stratum, group;
    std::vector<std::size_t> first;
    std::vector<int> bucket;
    std::vector<double> count, totals;
    group_counts groups;

    data_set(std::size_t n_groups, int n_strata, int max_size, bool singles, std::uint64_t seed) {
        generator gen = {seed};
        for (std::size_t g = 0; g < n_groups; ++g) {
            const int size = singles ? 1 : 1 + gen.below(max_size);
            for (int i = 0; i < size; ++i) {
                group.push_back(static_cast<int>(g));
                // Skewed strata: stratum s has about twice the rows of s + 1
                // among the first few.
                int s = gen.below(n_strata);
                if (gen.below(2) == 0) s = s % 4;
                stratum.push_back(s);
            }
        }
        for (int s = 0; s < n_strata && static_cast<std::size_t>(s) < stratum.size(); ++s) stratum[s] = s;
        first.resize(n_groups + 1);
        bucket.resize(stratum.size());
        bucket_by_group(stratum.data(), group.data(), nullptr, stratum.size(), 0, n_groups,
                        static_cast<std::size_t>(n_strata), first.data(), bucket.data(), nullptr);
        count.resize(count_group_entries(first.data(), bucket.data(), n_groups,
                                         static_cast<std::size_t>(n_strata)));
        compress_group_entries(first.data(), bucket.data(), nullptr, n_groups,
                               static_cast<std::size_t>(n_strata), count.data());
        groups = {n_groups, static_cast<std::size_t>(n_strata), first.data(), bucket.data(),
                  count.data(), 0, nullptr};
        totals.resize(static_cast<std::size_t>(n_strata));
        stratum_totals(groups, totals.data());
    }

    // The routine's rss of every group (the value at its first row).
    std::vector<double> routine_rss(int k) const {
        const int n = static_cast<int>(stratum.size());
        std::vector<int> key(stratum.size(), 0);
        std::vector<double> rss(stratum.size()), a(stratum.size()), b(stratum.size()),
            c(stratum.size());
        set_RSS_stats(stratum.data(), group.data(), key.data(), n, k, rss.data(), a.data(),
                      b.data(), c.data());
        std::vector<double> by_group(groups.n_groups);
        for (std::size_t i = 0; i < stratum.size(); ++i) by_group[group[i]] = rss[i];
        return by_group;
    }
};

struct poll_counter {
    long polls;
    long at;
};

bool pending_at(void* context) {
    poll_counter* c = static_cast<poll_counter*>(context);
    return ++c->polls == c->at;
}

// Runs f with a hook interrupting at poll `at` (0: never); returns the polls
// seen and whether it was interrupted.
template <class F>
bool interrupted_at(long at, long& polls, F f) {
    poll_counter counter = {0, at};
    const interrupt_hook hook = {pending_at, &counter};
    bool stopped = false;
    try {
        f(hook);
    } catch (const engine_interrupted&) {
        stopped = true;
    }
    polls = counter.polls;
    return stopped;
}

template <class F>
void check_stops(const char* name, F f) {
    long polls = 0;
    bool ok = !interrupted_at(0, polls, f) && polls >= 2;
    long seen = 0;
    for (long at : {1L, polls / 2, polls}) {
        ok = ok && interrupted_at(at, seen, f) && seen == at;
    }
    std::printf("%s %s\n", name, ok ? "stops" : "FAILED");
}

double largest_relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::fmax(worst, std::fabs(a[i] - b[i]) / std::fmax(std::fabs(b[i]), 1e-300));
    }
    return worst;
}

// The order by decreasing size, then decreasing rss, then increasing id, as
// one comparison sort gives it.
std::vector<int> compared_order(const std::vector<double>& size, const std::vector<double>& rss) {
    std::vector<int> order(size.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<int>(g);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (size[a] != size[b]) return size[a] > size[b];
        if (rss[a] != rss[b]) return rss[a] > rss[b];
        return a < b;
    });
    return order;
}

}  // namespace

int main() {
    const int k = 5;
    // Few strata: the sums run term by term, bit for bit the routine's.
    {
        const data_set d(3000, 40, 12, false, 1);
        std::vector<double> size(d.groups.n_groups), rss(d.groups.n_groups);
        group_size_rss(d.groups, d.totals.data(), k, size.data(), rss.data());
        std::printf("few strata: rss %s the routine's\n",
                    rss == d.routine_rss(k) ? "equals" : "DIFFERS FROM");
        std::vector<double> from_entries(d.groups.n_groups);
        group_size_rss(d.groups, d.totals.data(), k, size.data(), from_entries.data(), 0);
        std::printf("few strata: rss from entries %s\n",
                    largest_relative_difference(from_entries, rss) <= 1e-12 ? "agrees" : "DISAGREES");
    }
    // Many strata, small groups: each sum is formed from the group's entries.
    {
        const data_set d(20000, 30000, 3, false, 2);
        std::vector<double> size(d.groups.n_groups), rss(d.groups.n_groups);
        group_size_rss(d.groups, d.totals.data(), k, size.data(), rss.data());
        std::printf("many strata: rss from entries %s the routine's\n",
                    largest_relative_difference(rss, d.routine_rss(k)) <= 1e-12 ? "agrees with"
                                                                             : "DISAGREES WITH");
    }
    // Single rows in strata of distinct totals: rss apart beyond rounding,
    // so both ways of summing give one order.
    {
        const data_set d(5000, 60, 1, true, 3);
        std::vector<double> size(d.groups.n_groups), exact(d.groups.n_groups),
            approximate(d.groups.n_groups);
        group_size_rss(d.groups, d.totals.data(), k, size.data(), exact.data());
        group_size_rss(d.groups, d.totals.data(), k, size.data(), approximate.data(), 0);
        std::vector<int> order_exact(d.groups.n_groups), order_approximate(d.groups.n_groups);
        default_placement_order(size.data(), exact.data(), d.groups.n_groups, order_exact.data());
        default_placement_order(size.data(), approximate.data(), d.groups.n_groups,
                                order_approximate.data());
        std::printf("rss apart: order %s\n", order_exact == order_approximate ? "the same" : "DIFFERS");
    }
    // Long runs of one size (sorted by bytes), short ones (by comparison),
    // exact ties, zeros of both signs and negative keys: the orders are those
    // of one comparison sort.
    {
        generator gen = {5};
        const std::size_t n = 40000;
        std::vector<double> size(n), rss(n);
        for (std::size_t g = 0; g < n; ++g) {
            size[g] = gen.below(8) == 0 ? static_cast<double>(1 + gen.below(300)) : 1.0 + gen.below(3);
            const int kind = gen.below(10);
            rss[g] = kind == 0 ? 0.0 : kind == 1 ? -0.0 : kind == 2 ? -1.5 * gen.below(4)
                   : kind < 6 ? static_cast<double>(gen.below(50)) / 8.0
                              : static_cast<double>(gen.next() >> 11) * 0x1.0p-40;
        }
        size[7] = 70000.0;  // beyond the counting table
        size[9] = 70000.0;
        std::vector<int> order(n);
        default_placement_order(size.data(), rss.data(), n, order.data());
        const bool default_same = order == compared_order(size, rss);
        // The spread order of groups whose spreads tie often.
        const data_set d(30000, 3, 4, false, 6);
        std::vector<int> spread(d.groups.n_groups);
        spread_placement_order(d.groups, spread.data());
        std::vector<double> spreads(d.groups.n_groups), ones(d.groups.n_groups, 1.0);
        for (std::size_t g = 0; g < d.groups.n_groups; ++g) {
            std::vector<double> row(3, 0.0);
            for (std::size_t e = d.first[g]; e < d.first[g + 1]; ++e) row[d.bucket[e]] = d.count[e];
            const double mean = (row[0] + row[1] + row[2]) / 3.0;
            double sq = 0.0;
            for (double x : row) sq += (x - mean) * (x - mean);
            spreads[g] = std::sqrt(sq / 3.0);
        }
        const bool spread_same = spread == compared_order(ones, spreads);
        std::printf("orders equal a comparison sort: %s\n",
                    default_same && spread_same ? "yes" : "NO");
    }
    // The order from the kinds of the groups is the groups' own, with the
    // sums term by term, from the entries, and with kinds of another
    // composition but equal size and rss (single rows in strata of equal
    // totals) whose groups interleave by id.
    {
        const data_set sets[] = {data_set(3000, 40, 12, false, 1),
                                 data_set(20000, 30000, 3, false, 2),
                                 data_set(5000, 60, 1, true, 3)};
        bool same = true;
        bool ties_across_kinds = false;
        for (const data_set& d : sets) {
            const std::size_t n = d.groups.n_groups;
            std::vector<double> size(n), rss(n);
            group_size_rss(d.groups, d.totals.data(), k, size.data(), rss.data());
            std::vector<int> by_groups(n), by_kinds(n);
            default_placement_order(size.data(), rss.data(), n, by_groups.data());
            group_kinds kinds;
            find_group_kinds(d.groups, kinds);
            kind_placement_order(d.groups, d.totals.data(), k, kinds, by_kinds.data());
            same = same && by_groups == by_kinds;
            for (std::size_t i = 1; i < n; ++i) {
                const int a = by_groups[i - 1], b = by_groups[i];
                ties_across_kinds = ties_across_kinds ||
                    (size[a] == size[b] && rss[a] == rss[b] && kinds.kind[a] != kinds.kind[b]);
            }
        }
        std::printf("order from kinds: %s, ties across kinds %s\n", same ? "the same" : "DIFFERS",
                    ties_across_kinds ? "met" : "NOT MET");
    }
    // Interrupts of the order stage, with many strata (work that grew as
    // groups x strata) and with many groups of one size (one long sort).
    {
        const data_set d(200000, 150000, 2, false, 4);
        std::vector<double> size(d.groups.n_groups), rss(d.groups.n_groups);
        check_stops("order statistics", [&](const interrupt_hook& hook) {
            group_size_rss(d.groups, d.totals.data(), k, size.data(), rss.data(), hook);
        });
        group_size_rss(d.groups, d.totals.data(), k, size.data(), rss.data());
        std::vector<int> order(d.groups.n_groups);
        check_stops("default order", [&](const interrupt_hook& hook) {
            default_placement_order(size.data(), rss.data(), d.groups.n_groups, order.data(), hook);
        });
        check_stops("spread order", [&](const interrupt_hook& hook) {
            spread_placement_order(d.groups, order.data(), hook);
        });
        group_kinds kinds;
        find_group_kinds(d.groups, kinds);
        check_stops("kind order", [&](const interrupt_hook& hook) {
            kind_placement_order(d.groups, d.totals.data(), k, kinds, order.data(), hook);
        });
    }
    return 0;
}
