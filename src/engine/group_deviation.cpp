// Each group's deviation from the expected fold counts, from the rows by
// counting sorts (see group_deviation.h).
#include "group_deviation.h"
#include "engine_error.h"

#include <stdexcept>
#include <vector>

namespace {

// The ids of n rows, each checked against 0 .. n_ids - 1 after the base is
// taken off.
std::vector<std::size_t> checked_ids(const int* id, std::size_t n, std::size_t n_ids,
                                     int id_base, const char* message) {
    std::vector<std::size_t> ids(n);
    for (std::size_t i = 0; i < n; ++i) {
        const long long value = static_cast<long long>(id[i]) - id_base;
        if (value < 0 || static_cast<unsigned long long>(value) >= n_ids) {
            throw engine_input_error(message);
        }
        ids[i] = static_cast<std::size_t>(value);
    }
    return ids;
}

// The rows in order of `key` (0 .. n_keys - 1), rows of one key in the order
// of `rows`: one pass of a stable counting sort.
std::vector<std::size_t> sorted_by(const std::vector<std::size_t>& rows,
                                   const std::vector<std::size_t>& key, std::size_t n_keys) {
    std::vector<std::size_t> start(n_keys + 1, 0);
    for (std::size_t i : rows) ++start[key[i] + 1];
    for (std::size_t k = 0; k < n_keys; ++k) start[k + 1] += start[k];
    std::vector<std::size_t> sorted(rows.size());
    for (std::size_t i : rows) sorted[start[key[i]]++] = i;
    return sorted;
}

}  // namespace

void group_deviation(const int* const* strata, const std::size_t* n_strata,
                     std::size_t n_variables, const int* group, std::size_t n_rows,
                     std::size_t n_groups, int n_folds, int id_base, double* deviation) {
    const std::vector<std::size_t> g =
        checked_ids(group, n_rows, n_groups, id_base, "group ids must lie within 1 .. n_groups");
    std::vector<double> sum(n_groups, 0.0);
    std::vector<std::size_t> rows(n_rows);
    for (std::size_t i = 0; i < n_rows; ++i) rows[i] = i;
    const double k = static_cast<double>(n_folds);
    for (std::size_t v = 0; v < n_variables; ++v) {
        const std::vector<std::size_t> s = checked_ids(
            strata[v], n_rows, n_strata[v], id_base, "stratum ids must lie within 1 .. n_strata");
        std::vector<double> total(n_strata[v], 0.0);
        for (std::size_t i = 0; i < n_rows; ++i) total[s[i]] += 1.0;
        // Every stratum's N^2, as if absent from every group; the strata a
        // group holds replace theirs. Summed in extended precision, which
        // keeps the sum of whole numbers exact beyond a double's 53 bits.
        long double absent = 0.0L;
        for (double t : total) absent += t * t;
        // The group's cells in order of their stratum: the rows sorted by
        // stratum, then (stably) by group.
        const std::vector<std::size_t> by_cell = sorted_by(sorted_by(rows, s, n_strata[v]), g, n_groups);
        std::vector<double> change(n_groups, 0.0);
        for (std::size_t begin = 0; begin < n_rows;) {
            const std::size_t first = by_cell[begin];
            std::size_t end = begin + 1;
            while (end < n_rows && g[by_cell[end]] == g[first] && s[by_cell[end]] == s[first]) ++end;
            const double expected = total[s[first]];
            const double gap = k * static_cast<double>(end - begin) - expected;
            change[g[first]] += gap * gap - expected * expected;
            begin = end;
        }
        for (std::size_t j = 0; j < n_groups; ++j) {
            sum[j] += static_cast<double>(absent) + change[j];
        }
    }
    for (std::size_t j = 0; j < n_groups; ++j) deviation[j] = sum[j];
}
