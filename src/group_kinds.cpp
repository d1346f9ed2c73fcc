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

// The kinds found so far, each with its entries copied out of the groups:
// a group is compared with them in memory that stays in cache, not with a
// group of the same kind somewhere in the entries of all groups.
struct kind_entries {
    std::vector<std::size_t> first = std::vector<std::size_t>(1, 0);
    std::vector<int> stratum;
    std::vector<double> count;

    void add(const group_counts& groups, std::size_t g) {
        stratum.insert(stratum.end(), groups.stratum + groups.first[g],
                       groups.stratum + groups.first[g + 1]);
        count.insert(count.end(), groups.count + groups.first[g],
                     groups.count + groups.first[g + 1]);
        first.push_back(stratum.size());
    }

    bool same(std::size_t u, const group_counts& groups, std::size_t g) const {
        const std::size_t n = groups.first[g + 1] - groups.first[g];
        if (n != first[u + 1] - first[u]) return false;
        const std::size_t eu = first[u], eg = groups.first[g];
        for (std::size_t i = 0; i < n; ++i) {
            if (stratum[eu + i] != groups.stratum[eg + i] ||
                count[eu + i] != groups.count[eg + i]) return false;
        }
        return true;
    }
};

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
// grows with the number of kinds, not of groups, and so stays in cache. A
// slot holds the hash next to the kind, so that a probe reads one line.
struct kind_slot {
    std::uint64_t hash;
    std::size_t kind;  // no_kind in an empty slot
};

struct kind_table {
    std::vector<kind_slot> slot;

    explicit kind_table(std::size_t size) : slot(size, kind_slot{0, no_kind}) {}
    std::size_t mask() const { return slot.size() - 1; }
    void insert(std::uint64_t h, std::size_t u) {
        std::size_t i = h & mask();
        while (slot[i].kind != no_kind) i = (i + 1) & mask();
        slot[i] = kind_slot{h, u};
    }
};

}  // namespace

void find_group_kinds(const group_counts& groups, group_kinds& kinds,
                      const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_groups = groups.n_groups;
    kind_table table(64);
    std::vector<std::size_t> model;  // a group of each kind, in order of first sight
    std::vector<std::uint64_t> model_hash;
    kind_entries seen;
    kinds.kind.assign(n_groups, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        poll(4 * (groups.first[g + 1] - groups.first[g]) + 1);
        const std::uint64_t h = entries_hash(groups, g);
        std::size_t i = h & table.mask();
        while (table.slot[i].kind != no_kind &&
               (table.slot[i].hash != h || !seen.same(table.slot[i].kind, groups, g))) {
            i = (i + 1) & table.mask();
        }
        if (table.slot[i].kind != no_kind) {
            kinds.kind[g] = table.slot[i].kind;
            continue;
        }
        kinds.kind[g] = model.size();
        model.push_back(g);
        model_hash.push_back(h);
        seen.add(groups, g);
        if (2 * model.size() <= table.slot.size()) {
            table.slot[i] = kind_slot{h, model.size() - 1};
        } else {
            table.slot.assign(2 * table.slot.size(), kind_slot{0, no_kind});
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
