// Building the compressed counts (see build_group_counts.h).
#include "build_group_counts.h"

#include <algorithm>
#include <vector>

#include "inlining.h"
#include "placement_prefetch.h"

bool bucket_by_group(const int* stratum, const int* group,
                     const double* weight, std::size_t n, int id_base,
                     std::size_t n_groups, std::size_t n_strata,
                     std::size_t* first, int* bucket, double* bucket_weight) {
    // Ids are tested as unsigned offsets from the base: one comparison each.
    const unsigned groups = static_cast<unsigned>(n_groups);
    const unsigned strata = static_cast<unsigned>(n_strata);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = static_cast<unsigned>(group[i]) - static_cast<unsigned>(id_base);
        const unsigned s = static_cast<unsigned>(stratum[i]) - static_cast<unsigned>(id_base);
        if (g >= groups || s >= strata) return false;
        ++first[g + 1];
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    // first[g] serves as the fill position of group g, then is restored.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = first[group[i] - id_base]++;
        bucket[at] = stratum[i] - id_base;
        if (bucket_weight != nullptr) bucket_weight[at] = weight[i];
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
    return true;
}

bool bucket_variables_by_group(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        if (g >= groups) return false;
        first[g + 1] += n_variables;
    }
    for (std::size_t v = 0; v < n_variables; ++v) {
        const unsigned strata =
            static_cast<unsigned>(variable_first[v + 1] - variable_first[v]);
        const int* s = stratum[v];
        for (std::size_t i = 0; i < n; ++i) {
            if (id_offset(s[i], base.stratum[v]) >= strata) return false;
        }
        poll(n);
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    // first[g] serves as the fill position of group g, then is restored.
    // A row's entries go in one after another, variable 0 first.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        std::size_t at = first[g];
        for (std::size_t v = 0; v < n_variables; ++v) {
            bucket[at++] = static_cast<int>(id_offset(stratum[v][i], base.stratum[v]) +
                                            variable_first[v]);
        }
        first[g] = at;
        poll(n_variables);
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
    return true;
}

std::size_t count_group_entries(const std::size_t* first, const int* bucket,
                                std::size_t n_groups, std::size_t n_strata,
                                const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // seen[s] holds 1 + the last group in which stratum s was met.
    std::vector<std::size_t> seen(n_strata, 0);
    std::size_t entries = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        poll(first[g + 1] - first[g] + 1);
        for (std::size_t i = first[g]; i < first[g + 1]; ++i) {
            if (seen[bucket[i]] != g + 1) {
                seen[bucket[i]] = g + 1;
                ++entries;
            }
        }
    }
    return entries;
}

void compress_group_entries(std::size_t* first, int* bucket,
                            const double* bucket_weight,
                            std::size_t n_groups, std::size_t n_strata,
                            double* count, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    std::vector<double> sum(n_strata, 0.0);
    std::vector<int> met;
    std::size_t out = 0;
    std::size_t begin = first[0];
    for (std::size_t g = 0; g < n_groups; ++g) {
        const std::size_t end = first[g + 1];
        poll(2 * (end - begin) + 1);
        met.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const int s = bucket[i];
            if (sum[s] == 0.0) met.push_back(s);
            sum[s] += bucket_weight != nullptr ? bucket_weight[i] : 1.0;
        }
        std::sort(met.begin(), met.end());
        // Entries never overtake the rows still to be read: out <= begin.
        first[g] = out;
        for (int s : met) {
            bucket[out] = s;
            count[out] = sum[s];
            sum[s] = 0.0;
            ++out;
        }
        begin = end;
    }
    first[n_groups] = out;
}

namespace {

// ---------------------------------------------------------------------------
// Rows of one variable whose groups times strata fit in n cells (and n below
// 2^31): one pass counts every (group, stratum) pair in a dense table, where
// bucketing by group costs a scattered write per row and two more passes.
// Three steps, giving the entries that bucket_by_group and the two steps
// after it give for the rows:
// 1. count_group_table: table (n_groups * n_strata ints, group-major) gets
//    each pair's count of rows. Returns false when an id lies outside its
//    range.
// 2. count_table_entries: the number of pairs that occur.
// 3. compress_group_table: first (n_groups + 1) gets each group's offsets,
//    the front of table the strata of the entries and count their counts
//    (length from step 2).
// Each step is a function of its own (inlining.h).

bool group_table_fits(std::size_t n, std::size_t n_groups, std::size_t n_strata) {
    return n < (std::size_t(1) << 31) && n_strata <= n &&
           n_groups <= n / n_strata;
}

QUORVEL_NOINLINE bool count_group_table(const int* stratum, const int* group, std::size_t n,
                       const row_id_bases& base, std::size_t n_groups,
                       std::size_t n_strata, int* table,
                       const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    const unsigned strata = static_cast<unsigned>(n_strata);
    std::fill(table, table + n_groups * n_strata, 0);
    const std::size_t block = std::size_t(1) << 16;
    const std::size_t table_ahead = 16;
    for (std::size_t from = 0; from < n; from += block) {
        const std::size_t to = std::min(n, from + block);
        for (std::size_t i = from; i < to; ++i) {
            // The cells of rows a little ahead are asked for now: with a
            // table beyond the cache the increments wait on memory.
            if (i + table_ahead < to) {
                const unsigned g_ahead = id_offset(group[i + table_ahead], base.group);
                const unsigned s_ahead = id_offset(stratum[i + table_ahead], base.stratum[0]);
                if (g_ahead < groups && s_ahead < strata) {
                    prefetch(table + static_cast<std::size_t>(g_ahead) * n_strata + s_ahead);
                }
            }
            const unsigned g = id_offset(group[i], base.group);
            const unsigned s = id_offset(stratum[i], base.stratum[0]);
            if (g >= groups || s >= strata) return false;
            ++table[static_cast<std::size_t>(g) * n_strata + s];
        }
        poll(to - from);
    }
    return true;
}

QUORVEL_NOINLINE std::size_t count_table_entries(const int* table, std::size_t n_groups,
                                std::size_t n_strata,
                                const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    std::size_t entries = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        const int* row = table + g * n_strata;
        for (std::size_t s = 0; s < n_strata; ++s) entries += row[s] != 0;
        poll(n_strata);
    }
    return entries;
}

QUORVEL_NOINLINE void compress_group_table(int* table, std::size_t n_groups,
                          std::size_t n_strata, std::size_t* first,
                          double* count, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // An entry is written at or before the cell it comes from, after that
    // cell is read.
    std::size_t out = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        first[g] = out;
        const std::size_t row = g * n_strata;
        for (std::size_t s = 0; s < n_strata; ++s) {
            const int rows = table[row + s];
            if (rows != 0) {
                table[out] = static_cast<int>(s);
                count[out] = static_cast<double>(rows);
                ++out;
            }
        }
        poll(n_strata);
    }
    first[n_groups] = out;
}

// ---------------------------------------------------------------------------
// Rows with several variables, packed: a row's strata of the variables of
// one pack share an int, each variable's code (stratum - id base) in its own
// bits, so that one bucket of n ints serves several variables at once.

const unsigned pack_bits = 31;  // codes stay non-negative ints

// The bits that hold the codes 0 .. m - 1.
unsigned code_bits(std::size_t m) {
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < m) ++bits;
    return bits;
}

// Where each variable's code sits: its shift within its pack, its mask, and
// the packs, variables pack[p] .. pack[p + 1] - 1 (consecutive variables
// while their bits fit).
struct variable_packing {
    std::vector<unsigned> shift;
    std::vector<unsigned> mask;
    std::vector<std::size_t> pack;

    variable_packing(const std::size_t* variable_first, std::size_t n_variables)
        : shift(n_variables), mask(n_variables), pack(1, 0) {
        unsigned used = 0;
        for (std::size_t v = 0; v < n_variables; ++v) {
            const unsigned bits = code_bits(variable_first[v + 1] - variable_first[v]);
            if (v > pack.back() && used + bits > pack_bits) {
                pack.push_back(v);
                used = 0;
            }
            shift[v] = used;
            mask[v] = bits == 0 ? 0u : (~0u >> (32 - bits));
            used += bits;
        }
        pack.push_back(n_variables);
    }

    std::size_t n_packs() const { return pack.size() - 1; }
};

// Buckets the codes of pack p by group into bucket; first holds the row
// offsets (used as fill positions, then restored).
void bucket_pack(const int* const* stratum, const variable_packing& packing,
                 std::size_t p, const int* group, std::size_t n,
                 const row_id_bases& base,
                 std::size_t n_groups, std::size_t* first, int* bucket,
                 interrupt_poll& poll) {
    const std::size_t v_begin = packing.pack[p];
    const std::size_t v_end = packing.pack[p + 1];
    for (std::size_t i = 0; i < n; ++i) {
        unsigned code = 0;
        for (std::size_t v = v_begin; v < v_end; ++v) {
            code |= id_offset(stratum[v][i], base.stratum[v]) << packing.shift[v];
        }
        bucket[first[id_offset(group[i], base.group)]++] = static_cast<int>(code);
        poll(v_end - v_begin);
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
}

// Global stratum of variable v in a packed code.
inline std::size_t unpack(int code, const variable_packing& packing,
                          const std::size_t* variable_first, std::size_t v) {
    return ((static_cast<unsigned>(code) >> packing.shift[v]) & packing.mask[v]) +
           variable_first[v];
}

// ---------------------------------------------------------------------------
// Rows with several variables, without a bucket of n * n_variables ints
// (variable_first as in group_counts): the variables are packed, as many as
// their strata's bits fit in 31, each row's codes of a pack in one int, and
// each pack is bucketed by group into one array of n ints in turn; each
// group's entries are counted from it. The memory beyond that array is the
// compressed entries and a few arrays of n_groups. Three steps:
// 1. group_row_offsets: checks every group and stratum id and writes into
//    first (n_groups + 1) each group's row offsets. Returns false when an id
//    lies outside its range.
// 2. count_variable_entries: entry_first (n_groups + 1) gets each group's
//    offsets in the compressed form (its distinct strata over all
//    variables); returns the number of entries. bucket (n ints) is left
//    holding the last pack, which step 3 reads first.
// 3. compress_variable_entries: writes each entry's global stratum and its
//    count of rows, strata increasing within each group: the entries that
//    bucket_variables_by_group and the compression give for the rows.
// Each step is a function of its own (inlining.h).

QUORVEL_NOINLINE bool group_row_offsets(const int* const* stratum, std::size_t n_variables,
                       const std::size_t* variable_first, const int* group,
                       std::size_t n, const row_id_bases& base,
                       std::size_t n_groups, std::size_t* first,
                       const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        if (g >= groups) return false;
        ++first[g + 1];
    }
    poll(n);
    for (std::size_t v = 0; v < n_variables; ++v) {
        const unsigned strata =
            static_cast<unsigned>(variable_first[v + 1] - variable_first[v]);
        const int* s = stratum[v];
        for (std::size_t i = 0; i < n; ++i) {
            if (id_offset(s[i], base.stratum[v]) >= strata) return false;
        }
        poll(n);
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    return true;
}

QUORVEL_NOINLINE std::size_t count_variable_entries(const int* const* stratum,
                                   std::size_t n_variables,
                                   const std::size_t* variable_first,
                                   const int* group, std::size_t n,
                                   const row_id_bases& base, std::size_t n_groups,
                                   std::size_t* first, int* bucket,
                                   std::size_t* entry_first,
                                   const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const variable_packing packing(variable_first, n_variables);
    // seen[s] holds 1 + the last group in which stratum s was met.
    std::vector<std::size_t> seen(variable_first[n_variables], 0);
    std::fill(entry_first, entry_first + n_groups + 1, 0);
    for (std::size_t p = 0; p < packing.n_packs(); ++p) {
        bucket_pack(stratum, packing, p, group, n, base, n_groups, first,
                    bucket, poll);
        const std::size_t v_end = packing.pack[p + 1];
        for (std::size_t g = 0; g < n_groups; ++g) {
            const std::size_t begin = first[g];
            const std::size_t end = first[g + 1];
            std::size_t entries = 0;
            for (std::size_t v = packing.pack[p]; v < v_end; ++v) {
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t s = unpack(bucket[i], packing, variable_first, v);
                    if (seen[s] != g + 1) {
                        seen[s] = g + 1;
                        ++entries;
                    }
                }
            }
            entry_first[g + 1] += entries;
            poll((end - begin) * (v_end - packing.pack[p]) + 1);
        }
    }
    for (std::size_t g = 0; g < n_groups; ++g) entry_first[g + 1] += entry_first[g];
    return entry_first[n_groups];
}

QUORVEL_NOINLINE void compress_variable_entries(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket, const std::size_t* entry_first,
                               int* entry_stratum, double* entry_count,
                               const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const variable_packing packing(variable_first, n_variables);
    std::vector<double> sum(variable_first[n_variables], 0.0);
    std::vector<int> met;
    // The packs from the last, which the bucket still holds: each group's
    // entries are written from its end backwards, a pack's before the
    // entries of the packs after it.
    scratch_vector<std::size_t> end_of(entry_first + 1, entry_first + n_groups + 1);
    for (std::size_t p = packing.n_packs(); p-- > 0;) {
        if (p + 1 < packing.n_packs()) {
            bucket_pack(stratum, packing, p, group, n, base, n_groups,
                        first, bucket, poll);
        }
        const std::size_t v_end = packing.pack[p + 1];
        for (std::size_t g = 0; g < n_groups; ++g) {
            const std::size_t begin = first[g];
            const std::size_t end = first[g + 1];
            poll(2 * (end - begin) * (v_end - packing.pack[p]) + 1);
            met.clear();
            for (std::size_t v = packing.pack[p]; v < v_end; ++v) {
                // Each variable's strata, sorted; the variables' ranges
                // follow one another, so met ends up increasing.
                const std::size_t from = met.size();
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t s = unpack(bucket[i], packing, variable_first, v);
                    if (sum[s] == 0.0) met.push_back(static_cast<int>(s));
                    sum[s] += 1.0;
                }
                std::sort(met.begin() + static_cast<std::ptrdiff_t>(from), met.end());
            }
            std::size_t out = end_of[g] - met.size();
            end_of[g] = out;
            for (int s : met) {
                entry_stratum[out] = s;
                entry_count[out] = sum[s];
                sum[s] = 0.0;
                ++out;
            }
        }
    }
}

// One variable's rows counted in a dense table held in the bucket.
bool count_rows_in_table(const row_ids& rows, std::size_t n_strata, int* bucket,
                         built_counts& counts, const interrupt_hook& interrupt) {
    if (!count_group_table(rows.stratum[0], rows.group, rows.n, rows.base, rows.n_groups,
                           n_strata, bucket, interrupt)) {
        return false;
    }
    counts.count.resize(count_table_entries(bucket, rows.n_groups, n_strata, interrupt));
    compress_group_table(bucket, rows.n_groups, n_strata, counts.first.data(),
                         counts.count.data(), interrupt);
    counts.stratum = bucket;
    return true;
}

// Bucketed entries compressed in place: the strata stay in the bucket.
void compress_bucket(std::size_t n_groups, std::size_t n_strata, int* bucket,
                     const double* bucket_weight, built_counts& counts,
                     const interrupt_hook& interrupt) {
    counts.count.resize(
        count_group_entries(counts.first.data(), bucket, n_groups, n_strata, interrupt));
    compress_group_entries(counts.first.data(), bucket, bucket_weight, n_groups, n_strata,
                           counts.count.data(), interrupt);
    counts.stratum = bucket;
}

// Several variables' rows, bucketed a pack at a time.
bool count_variable_rows(const row_ids& rows, int* bucket, built_counts& counts,
                         const interrupt_hook& interrupt) {
    scratch_vector<std::size_t> row_first(rows.n_groups + 1);
    if (!group_row_offsets(rows.stratum, rows.n_variables, rows.variable_first, rows.group,
                           rows.n, rows.base, rows.n_groups, row_first.data(), interrupt)) {
        return false;
    }
    const std::size_t entries = count_variable_entries(
        rows.stratum, rows.n_variables, rows.variable_first, rows.group, rows.n, rows.base,
        rows.n_groups, row_first.data(), bucket, counts.first.data(), interrupt);
    counts.stratum_store.resize(entries);
    counts.count.resize(entries);
    compress_variable_entries(rows.stratum, rows.n_variables, rows.variable_first,
                              rows.group, rows.n, rows.base, rows.n_groups,
                              row_first.data(), bucket, counts.first.data(),
                              counts.stratum_store.data(), counts.count.data(), interrupt);
    counts.stratum = counts.stratum_store.data();
    return true;
}

}  // namespace

bool count_rows(const row_ids& rows, int* bucket, built_counts& counts,
                const interrupt_hook& interrupt) {
    counts.first.resize(rows.n_groups + 1);
    if (rows.n_variables > 1) return count_variable_rows(rows, bucket, counts, interrupt);
    const std::size_t n_strata = rows.variable_first[1];
    if (group_table_fits(rows.n, rows.n_groups, n_strata)) {
        return count_rows_in_table(rows, n_strata, bucket, counts, interrupt);
    }
    if (!bucket_variables_by_group(rows.stratum, 1, rows.variable_first, rows.group, rows.n,
                                   rows.base, rows.n_groups, counts.first.data(), bucket,
                                   interrupt)) {
        return false;
    }
    compress_bucket(rows.n_groups, n_strata, bucket, nullptr, counts, interrupt);
    return true;
}

bool count_cells(const int* stratum, const int* group, const double* count,
                 std::size_t n, int id_base, std::size_t n_groups,
                 std::size_t n_strata, built_counts& counts,
                 const interrupt_hook& interrupt) {
    counts.first.resize(n_groups + 1);
    counts.stratum_store.resize(n);
    scratch_vector<double> weight(n);
    if (!bucket_by_group(stratum, group, count, n, id_base, n_groups, n_strata,
                         counts.first.data(), counts.stratum_store.data(), weight.data())) {
        return false;
    }
    compress_bucket(n_groups, n_strata, counts.stratum_store.data(), weight.data(), counts,
                    interrupt);
    return true;
}
