// Kinds of groups: equal stratum counts found through a hash table with open
// addressing, then sorted into the order of the trials.
#include "group_kinds.h"
#include "group_orders.h"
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
    scratch_vector<std::size_t> first = scratch_vector<std::size_t>(1, 0);
    scratch_vector<int> stratum;
    scratch_vector<double> count;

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

class kind_table {
public:
    kind_table() : slot_(64, kind_slot{0, no_kind}) {}

    // The kind of hash h for which same(kind) holds; when there is none,
    // new_kind, entered under h.
    template <class Same>
    std::size_t find_or_add(std::uint64_t h, Same same, std::size_t new_kind) {
        std::size_t i = h & mask();
        while (slot_[i].kind != no_kind) {
            if (slot_[i].hash == h && same(slot_[i].kind)) return slot_[i].kind;
            i = (i + 1) & mask();
        }
        slot_[i] = kind_slot{h, new_kind};
        entered_.push_back(slot_[i]);
        if (2 * entered_.size() > slot_.size()) {
            slot_.assign(2 * slot_.size(), kind_slot{0, no_kind});
            for (const kind_slot& entry : entered_) {
                std::size_t j = entry.hash & mask();
                while (slot_[j].kind != no_kind) j = (j + 1) & mask();
                slot_[j] = entry;
            }
        }
        return new_kind;
    }

private:
    std::size_t mask() const { return slot_.size() - 1; }

    scratch_vector<kind_slot> slot_;
    scratch_vector<kind_slot> entered_;
};

// A composition of few entries with small counts fits in one word: each
// entry's stratum and count in fixed widths, after a leading 1 bit that
// marks where the entries begin, so that compositions of different lengths
// differ too. Equal words are equal compositions: such groups are matched by
// their word alone, with no entries to compare.
class composition_code {
public:
    explicit composition_code(const group_counts& groups) {
        // Every count whole, from 0 to 2^31 - 1: below 2^52, adding 2^52
        // and taking it away again rounds to a whole number. Four
        // independent lanes keep the pass from waiting on one maximum.
        const std::size_t entries = groups.first[groups.n_groups];
        const double shift = 4503599627370496.0;  // 2^52
        double largest[4] = {0.0, 0.0, 0.0, 0.0};
        bool fits = true;
        std::size_t e = 0;
        for (; e + 4 <= entries; e += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const double c = groups.count[e + j];
                fits &= c >= 0.0 && c <= 2147483647.0 && (c + shift) - shift == c;
                largest[j] = c > largest[j] ? c : largest[j];
            }
        }
        for (; e < entries; ++e) {
            const double c = groups.count[e];
            fits &= c >= 0.0 && c <= 2147483647.0 && (c + shift) - shift == c;
            largest[0] = c > largest[0] ? c : largest[0];
        }
        // Comparisons with NaN are false: it does not fit.
        if (!fits) return;
        const double most = std::max(std::max(largest[0], largest[1]),
                                     std::max(largest[2], largest[3]));
        stratum_bits_ = bit_width(groups.n_strata > 0 ? groups.n_strata - 1 : 0);
        count_bits_ = bit_width(static_cast<std::uint64_t>(most));
        width_ = stratum_bits_ + count_bits_;
    }

    // The word of group g; 0 when its composition does not fit in one.
    std::uint64_t of(const group_counts& groups, std::size_t g) const {
        const std::size_t begin = groups.first[g], end = groups.first[g + 1];
        if (width_ == 0 || 1 + (end - begin) * width_ > 64) return 0;
        std::uint64_t word = 1;
        for (std::size_t e = begin; e < end; ++e) {
            word = (word << width_) |
                   (static_cast<std::uint64_t>(groups.stratum[e]) << count_bits_) |
                   static_cast<std::uint64_t>(static_cast<std::int64_t>(groups.count[e]));
        }
        return word;
    }

private:
    static unsigned bit_width(std::uint64_t x) {
        unsigned bits = 0;
        for (; x != 0; x >>= 1) ++bits;
        return bits;
    }

    unsigned stratum_bits_ = 0;
    unsigned count_bits_ = 0;
    std::size_t width_ = 0;  // 0: no composition is coded
};

}  // namespace

void find_group_kinds(const group_counts& groups, group_kinds& kinds,
                      const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_groups = groups.n_groups;
    const composition_code code(groups);
    poll(groups.first[n_groups] + 1);
    kind_table coded, hashed;
    kind_entries seen;  // the entries of each kind, in order of first sight
    std::size_t n_kinds = 0;
    kinds.kind.resize(n_groups);
    for (std::size_t g = 0; g < n_groups; ++g) {
        poll(4 * (groups.first[g + 1] - groups.first[g]) + 1);
        const std::uint64_t word = code.of(groups, g);
        // mix() is a bijection: equal hashes of words are equal words.
        const std::size_t kind =
            word != 0
                ? coded.find_or_add(mix(word), [](std::size_t) { return true; }, n_kinds)
                : hashed.find_or_add(
                      entries_hash(groups, g),
                      [&](std::size_t u) { return seen.same(u, groups, g); }, n_kinds);
        if (kind == n_kinds) {
            seen.add(groups, g);
            ++n_kinds;
        }
        kinds.kind[g] = kind;
    }
    // The kinds in their order, compared in their own copies of the entries.
    group_counts found = groups;
    found.n_groups = n_kinds;
    found.first = seen.first.data();
    found.stratum = seen.stratum.data();
    found.count = seen.count.data();
    scratch_vector<double> size(n_kinds);
    for (std::size_t u = 0; u < n_kinds; ++u) size[u] = entries_size(found, u);
    scratch_vector<std::size_t> order(n_kinds);
    for (std::size_t u = 0; u < n_kinds; ++u) order[u] = u;
    std::sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) {
        if (size[u] != size[v]) return size[u] > size[v];
        return counts_before(found, u, v);
    });
    poll(16 * n_kinds + 1);

    scratch_vector<std::size_t> rank(n_kinds);
    kinds.n_kinds = n_kinds;
    kinds.first.assign(n_kinds + 1, 0);
    kinds.size.resize(n_kinds);
    for (std::size_t r = 0; r < n_kinds; ++r) {
        const std::size_t u = order[r];
        rank[u] = r;
        kinds.size[r] = size[u];
        kinds.first[r + 1] = kinds.first[r] + (found.first[u + 1] - found.first[u]);
    }
    kinds.stratum.resize(kinds.first[n_kinds]);
    kinds.count.resize(kinds.first[n_kinds]);
    for (std::size_t r = 0; r < n_kinds; ++r) {
        const std::size_t u = order[r];
        std::copy(found.stratum + found.first[u], found.stratum + found.first[u + 1],
                  kinds.stratum.begin() + kinds.first[r]);
        std::copy(found.count + found.first[u], found.count + found.first[u + 1],
                  kinds.count.begin() + kinds.first[r]);
    }
    for (std::size_t g = 0; g < n_groups; ++g) kinds.kind[g] = rank[kinds.kind[g]];
    poll(n_groups);
}

void kind_placement_order(const group_counts& groups, const double* totals,
                          int n_folds, const group_kinds& kinds, int* order,
                          const interrupt_hook& interrupt) {
    const std::size_t n_kinds = kinds.n_kinds;
    // One group of each kind: the kinds' own entries.
    group_counts stand_ins = groups;
    stand_ins.n_groups = n_kinds;
    stand_ins.first = kinds.first.data();
    stand_ins.stratum = kinds.stratum.data();
    stand_ins.count = kinds.count.data();
    scratch_vector<double> size(n_kinds), rss(n_kinds);
    group_size_rss_in_form(stand_ins, totals, n_folds, size.data(), rss.data(),
                           rss_form_for(groups, rss_exact_work_limit(groups), interrupt),
                           interrupt);
    scratch_vector<int> kind_order(n_kinds);
    default_placement_order(size.data(), rss.data(), n_kinds, kind_order.data(), interrupt);
    // Kinds of equal size and rss form one class, whose groups go in
    // increasing id: the class is the rank of their place in the order.
    interrupt_poll poll(interrupt);
    scratch_vector<std::size_t> class_of(n_kinds);
    std::size_t n_classes = 0;
    for (std::size_t r = 0; r < n_kinds; ++r) {
        const int u = kind_order[r];
        if (r > 0) {
            const int before = kind_order[r - 1];
            if (size[u] != size[before] || rss[u] != rss[before]) ++n_classes;
        }
        class_of[static_cast<std::size_t>(u)] = n_classes;
    }
    if (n_kinds > 0) ++n_classes;
    poll(n_kinds);
    scratch_vector<std::size_t> next(n_classes + 1, 0);
    for (std::size_t g = 0; g < groups.n_groups; ++g) ++next[class_of[kinds.kind[g]] + 1];
    poll(groups.n_groups);
    for (std::size_t c = 0; c < n_classes; ++c) next[c + 1] += next[c];
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        order[next[class_of[kinds.kind[g]]]++] = static_cast<int>(g);
    }
    poll(groups.n_groups);
}

void pooled_group_kinds(const group_kinds& kinds, std::size_t n_variables,
                        group_kinds& pooled) {
    pooled = kinds;
    // Whole numbers below 2^53: the products are exact, and the order by
    // decreasing size, then by the counts, is the same.
    const double scale = static_cast<double>(n_variables);
    for (double& size : pooled.size) size *= scale;
}
