// Kinds of groups: equal stratum counts found through a hash table with open
// addressing, then sorted into the order of the trials.
#include "group_kinds.h"
#include <algorithm>
#include <cstdint>

namespace {

const std::size_t no_kind = static_cast<std::size_t>(-1);

// The finaliser of splitmix64: spreads every input bit over the word.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

std::uint64_t entries_hash(const group_counts& groups, std::size_t g) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t e = groups.first[g]; e < groups.first[g + 1]; ++e) {
        h = mix(h ^ static_cast<std::uint64_t>(groups.stratum[e]));
        h = mix(h ^ static_cast<std::uint64_t>(groups.count[e]));
    }
    return h;
}

bool same_entries(const group_counts& groups, std::size_t g, std::size_t h) {
    const std::size_t n = groups.first[g + 1] - groups.first[g];
    if (n != groups.first[h + 1] - groups.first[h]) return false;
    const std::size_t eg = groups.first[g], eh = groups.first[h];
    for (std::size_t i = 0; i < n; ++i) {
        if (groups.stratum[eg + i] != groups.stratum[eh + i] ||
            groups.count[eg + i] != groups.count[eh + i]) return false;
    }
    return true;
}

// The group's observations: its counts in variable 0's strata (the first).
double entries_size(const group_counts& groups, std::size_t g) {
    const int size_end = static_cast<int>(size_strata_end(groups));
    double size = 0.0;
    for (std::size_t e = groups.first[g];
         e < groups.first[g + 1] && groups.stratum[e] < size_end; ++e) {
        size += groups.count[e];
    }
    return size;
}

// Whether the counts of group g come before those of group h (different
// counts of equal size): the first stratum where they differ decides, the
// larger count first; a missing entry counts 0.
bool counts_before(const group_counts& groups, std::size_t g, std::size_t h) {
    std::size_t i = groups.first[g], j = groups.first[h];
    const std::size_t i_end = groups.first[g + 1], j_end = groups.first[h + 1];
    while (i < i_end && j < j_end) {
        if (groups.stratum[i] != groups.stratum[j]) {
            return groups.stratum[i] < groups.stratum[j];  // g has a count there, h none
        }
        if (groups.count[i] != groups.count[j]) return groups.count[i] > groups.count[j];
        ++i;
        ++j;
    }
    return i < i_end;
}

// Open addressing over the kinds seen so far, kept at most half full: it
// grows with the number of kinds, not of groups, and so stays in cache.
struct kind_table {
    std::vector<std::uint64_t> hash;
    std::vector<std::size_t> kind;  // no_kind in an empty slot

    std::size_t mask() const { return kind.size() - 1; }
    void insert(std::uint64_t h, std::size_t u) {
        std::size_t i = h & mask();
        while (kind[i] != no_kind) i = (i + 1) & mask();
        hash[i] = h;
        kind[i] = u;
    }
};

}  // namespace

void find_group_kinds(const group_counts& groups, group_kinds& kinds,
                      const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_groups = groups.n_groups;
    kind_table table = {std::vector<std::uint64_t>(64), std::vector<std::size_t>(64, no_kind)};
    std::vector<std::size_t> model;  // a group of each kind, in order of first sight
    std::vector<std::uint64_t> model_hash;
    kinds.kind.assign(n_groups, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        poll(4 * (groups.first[g + 1] - groups.first[g]) + 1);
        const std::uint64_t h = entries_hash(groups, g);
        std::size_t i = h & table.mask();
        while (table.kind[i] != no_kind &&
               (table.hash[i] != h || !same_entries(groups, model[table.kind[i]], g))) {
            i = (i + 1) & table.mask();
        }
        if (table.kind[i] != no_kind) {
            kinds.kind[g] = table.kind[i];
            continue;
        }
        kinds.kind[g] = model.size();
        model.push_back(g);
        model_hash.push_back(h);
        if (2 * model.size() <= table.kind.size()) {
            table.hash[i] = h;
            table.kind[i] = model.size() - 1;
        } else {
            table.hash.assign(2 * table.kind.size(), 0);
            table.kind.assign(2 * table.kind.size(), no_kind);
            for (std::size_t u = 0; u < model.size(); ++u) table.insert(model_hash[u], u);
        }
    }
    const std::size_t n_kinds = model.size();
    std::vector<double> size(n_kinds);
    for (std::size_t u = 0; u < n_kinds; ++u) size[u] = entries_size(groups, model[u]);
    std::vector<std::size_t> order(n_kinds);
    for (std::size_t u = 0; u < n_kinds; ++u) order[u] = u;
    std::sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) {
        if (size[u] != size[v]) return size[u] > size[v];
        return counts_before(groups, model[u], model[v]);
    });

    std::vector<std::size_t> rank(n_kinds);
    kinds.n_kinds = n_kinds;
    kinds.first.assign(n_kinds + 1, 0);
    kinds.size.resize(n_kinds);
    for (std::size_t r = 0; r < n_kinds; ++r) {
        const std::size_t g = model[order[r]];
        rank[order[r]] = r;
        kinds.size[r] = size[order[r]];
        kinds.first[r + 1] = kinds.first[r] + (groups.first[g + 1] - groups.first[g]);
    }
    kinds.stratum.resize(kinds.first[n_kinds]);
    kinds.count.resize(kinds.first[n_kinds]);
    for (std::size_t r = 0; r < n_kinds; ++r) {
        const std::size_t g = model[order[r]];
        std::copy(groups.stratum + groups.first[g], groups.stratum + groups.first[g + 1],
                  kinds.stratum.begin() + kinds.first[r]);
        std::copy(groups.count + groups.first[g], groups.count + groups.first[g + 1],
                  kinds.count.begin() + kinds.first[r]);
    }
    for (std::size_t g = 0; g < n_groups; ++g) kinds.kind[g] = rank[kinds.kind[g]];
}

void pooled_group_kinds(const group_kinds& kinds, std::size_t n_variables,
                        group_kinds& pooled) {
    pooled = kinds;
    // Whole numbers below 2^53: the products are exact, and the order by
    // decreasing size, then by the counts, is the same.
    const double scale = static_cast<double>(n_variables);
    for (double& size : pooled.size) size *= scale;
}
