// Group statistics and the placement orders (see group_orders.h).
#include "group_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "numpy_sums.h"
#include "scratch_memory.h"

void stratum_totals(const group_counts& groups, double* totals) {
    std::fill(totals, totals + groups.n_strata, 0.0);
    const std::size_t entries = groups.first[groups.n_groups];
    for (std::size_t e = 0; e < entries; ++e) {
        totals[groups.stratum[e]] += groups.count[e];
    }
}

std::size_t rss_exact_work_limit(const group_counts& groups) {
    const std::size_t entries = groups.first[groups.n_groups];
    return 64 * (entries + groups.n_groups) + groups.n_strata;
}

void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    const interrupt_hook& interrupt) {
    group_size_rss(groups, totals, n_folds, size, rss,
                   rss_exact_work_limit(groups), interrupt);
}

void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    std::size_t exact_work_limit,
                    const interrupt_hook& interrupt) {
    group_size_rss_in_form(groups, totals, n_folds, size, rss,
                           rss_form_for(groups, exact_work_limit, interrupt), interrupt);
}

rss_form rss_form_for(const group_counts& groups, std::size_t exact_work_limit,
                      const interrupt_hook& interrupt) {
    // The sum over the strata from a group's first one to the last, term by
    // term, costs the strata above its first one: with many strata and small
    // groups that grows as groups x strata. Then each group's sum is formed
    // from its own entries instead, the squares of all expected counts
    // corrected by its entries, which differs from the term-by-term sum
    // only by rounding.
    interrupt_poll poll(interrupt);
    std::size_t exact_work = 0;
    for (std::size_t g = 0; g < groups.n_groups && exact_work <= exact_work_limit; ++g) {
        const std::size_t begin = groups.first[g];
        if (begin < groups.first[g + 1]) {
            exact_work += groups.n_strata - static_cast<std::size_t>(groups.stratum[begin]);
        }
        poll();
    }
    return exact_work <= exact_work_limit ? RSS_TERM_BY_TERM : RSS_FROM_ENTRIES;
}

void group_size_rss_in_form(const group_counts& groups, const double* totals,
                            int n_folds, double* size, double* rss, rss_form form,
                            const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_strata = groups.n_strata;
    const double k = static_cast<double>(n_folds);
    std::vector<double> expected(n_strata);
    for (std::size_t s = 0; s < n_strata; ++s) expected[s] = totals[s] / k;
    // Every group's sum starts with the squares of the expected counts of the
    // strata below its first one, in the same order: kept as prefix sums.
    std::vector<double> prefix(n_strata + 1, 0.0);
    for (std::size_t s = 0; s < n_strata; ++s) {
        const double diff = 0.0 - expected[s];
        prefix[s + 1] = prefix[s] + diff * diff;
    }
    poll(2 * n_strata);
    const bool term_by_term = form == RSS_TERM_BY_TERM;
    const int size_end = static_cast<int>(size_strata_end(groups));
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t begin = groups.first[g];
        const std::size_t end = groups.first[g + 1];
        double observations = 0.0;
        for (std::size_t e = begin; e < end && groups.stratum[e] < size_end; ++e) {
            observations += groups.count[e];
        }
        size[g] = observations;
        if (begin == end) {
            rss[g] = prefix[n_strata];
            poll();
            continue;
        }
        std::size_t s = static_cast<std::size_t>(groups.stratum[begin]);
        if (!term_by_term) {
            double correction = 0.0;
            for (std::size_t e = begin; e < end; ++e) {
                const double held_diff = groups.count[e] - expected[groups.stratum[e]];
                const double empty_diff = 0.0 - expected[groups.stratum[e]];
                correction += held_diff * held_diff - empty_diff * empty_diff;
            }
            rss[g] = prefix[n_strata] + correction;
            poll(2 * (end - begin) + 1);
            continue;
        }
        poll(n_strata - s + (end - begin) + 1);
        double sum_sq = prefix[s];
        std::size_t e = begin;
        for (; s < n_strata; ++s) {
            double held = 0.0;
            if (e < end && static_cast<std::size_t>(groups.stratum[e]) == s) {
                held = groups.count[e++];
            }
            const double diff = held - expected[s];
            sum_sq += diff * diff;
        }
        rss[g] = sum_sq;
    }
}

namespace {

// An unsigned image of a double that orders as the doubles do, 0 and -0
// alike.
std::uint64_t ordered_bits(double x) {
    if (x == 0.0) x = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Sorts (key, id) pairs, given in increasing id, by decreasing key, then
// increasing id. Short runs by comparison; longer ones by a stable radix
// sort on the keys' bytes, which keeps equal keys in increasing id and
// skips the bytes that all keys share (most of a double's, for values of
// one scale). buffer is working storage; polls between the passes.
void sort_decreasing_then_id(scratch_vector<std::pair<double, int>>& keyed,
                             scratch_vector<std::pair<double, int>>& buffer,
                             interrupt_poll& poll) {
    const std::size_t n = keyed.size();
    if (n < 256) {
        std::sort(keyed.begin(), keyed.end(),
                  [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                      return a.first > b.first || (a.first == b.first && a.second < b.second);
                  });
        poll(16 * n);
        return;
    }
    // Decreasing values give increasing keys.
    auto key_of = [](const std::pair<double, int>& item) { return ~ordered_bits(item.first); };
    std::vector<std::size_t> count(8 * 256, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = key_of(keyed[i]);
        for (unsigned d = 0; d < 8; ++d) ++count[d * 256 + ((key >> (8 * d)) & 0xff)];
    }
    poll(8 * n);
    buffer.resize(n);
    const std::uint64_t first_key = key_of(keyed[0]);
    for (unsigned d = 0; d < 8; ++d) {
        std::size_t* digit = &count[d * 256];
        if (digit[(first_key >> (8 * d)) & 0xff] == n) continue;
        std::size_t position = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            const std::size_t c = digit[b];
            digit[b] = position;
            position += c;
        }
        for (std::size_t i = 0; i < n; ++i) {
            buffer[digit[(key_of(keyed[i]) >> (8 * d)) & 0xff]++] = keyed[i];
        }
        keyed.swap(buffer);
        poll(2 * n);
    }
}

}  // namespace

void default_placement_order(const double* size, const double* rss,
                             std::size_t n_groups, int* order,
                             const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    auto by_size_rss_id = [&](int a, int b) {
        if (size[a] != size[b]) return size[a] > size[b];
        if (rss[a] != rss[b]) return rss[a] > rss[b];
        return a < b;
    };
    // Sizes are whole numbers. The few groups too large for a small counting
    // table come first, in one comparison sort; a counting pass puts the
    // others in decreasing size, ids increasing within a size, and a sort
    // within each size orders them by rss. The table stays small because
    // fresh memory is costly to touch.
    const double table_limit = 65536.0;
    std::size_t n_large = 0;
    double largest_small = 0.0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] >= table_limit) {
            order[n_large++] = static_cast<int>(g);
        } else if (size[g] > largest_small) {
            largest_small = size[g];
        }
    }
    std::sort(order, order + n_large, by_size_rss_id);
    poll(n_groups + 16 * n_large);

    // end[m] ends the groups whose size is largest_small - m: first it
    // counts them, then it serves as the fill position, and after the fill
    // it is the end of their run.
    const std::size_t n_sizes = static_cast<std::size_t>(largest_small) + 1;
    std::vector<std::size_t> end(n_sizes, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] < table_limit) {
            ++end[static_cast<std::size_t>(largest_small - size[g])];
        }
    }
    poll(n_groups + n_sizes);
    std::size_t position = n_large;
    for (std::size_t m = 0; m < n_sizes; ++m) {
        const std::size_t count = end[m];
        end[m] = position;
        position += count;
    }
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] < table_limit) {
            order[end[static_cast<std::size_t>(largest_small - size[g])]++] =
                static_cast<int>(g);
        }
    }
    // Within a size: decreasing rss, then increasing id. The keys are copied
    // next to the ids so that the sort reads memory in order.
    scratch_vector<std::pair<double, int>> keyed, merged;
    std::size_t begin = n_large;
    for (std::size_t m = 0; m < n_sizes; ++m) {
        const std::size_t length = end[m] - begin;
        poll(length + 1);
        if (length > 1) {
            keyed.resize(length);
            for (std::size_t i = 0; i < length; ++i) {
                const int g = order[begin + i];
                keyed[i] = std::make_pair(rss[g], g);
            }
            sort_decreasing_then_id(keyed, merged, poll);
            for (std::size_t i = 0; i < length; ++i) order[begin + i] = keyed[i].second;
        }
        begin = end[m];
    }
}

void spread_placement_order(const group_counts& groups, int* order,
                            const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_strata = groups.n_strata;
    const double strata = static_cast<double>(n_strata);
    // Each group's counts are laid out over all strata and summed as numpy
    // sums them: where strata lie apart in the pairwise sums changes the
    // rounding, and groups whose spreads are equal but for it must come in
    // numpy's order. The work, groups x strata, is below that of the
    // placements that follow, which score every stratum for every group.
    std::vector<double> row(n_strata, 0.0);
    scratch_vector<std::pair<double, int>> keyed(groups.n_groups), buffer;
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t begin = groups.first[g], end = groups.first[g + 1];
        for (std::size_t e = begin; e < end; ++e) row[groups.stratum[e]] = groups.count[e];
        const double mean = numpy_pairwise_sum(row.data(), n_strata) / strata;
        // row becomes the squared deviations, then is cleared.
        for (std::size_t s = 0; s < n_strata; ++s) {
            const double d = row[s] - mean;
            row[s] = d * d;
        }
        const double spread = std::sqrt(numpy_pairwise_sum(row.data(), n_strata) / strata);
        std::fill(row.begin(), row.end(), 0.0);
        poll(3 * n_strata + 1);
        keyed[g] = std::make_pair(spread, static_cast<int>(g));
    }
    sort_decreasing_then_id(keyed, buffer, poll);
    for (std::size_t i = 0; i < groups.n_groups; ++i) order[i] = keyed[i].second;
}
