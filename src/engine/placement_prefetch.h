// Reading ahead of the placement: the loops over groups in placement order
// ask for the memory they will need a few groups on.
#ifndef QUORVEL_PLACEMENT_PREFETCH_H
#define QUORVEL_PLACEMENT_PREFETCH_H

#include <cstddef>
#include "group_counts.h"

// Asks for the cache line at address ahead of its use. On x86 as an
// instruction of its own: gcc 12 drops the builtin in the placement loops.
inline void prefetch(const void* address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The groups come in placement order, scattered over the entries: a group's
// offsets and entries are asked for a few groups ahead, so that scoring one
// group overlaps with fetching the next ones from memory.
class placement_prefetch {
public:
    placement_prefetch(const group_counts& groups, const int* order)
        : groups_(groups), order_(order) {}

    void ahead_of(std::size_t i) const {
        const std::size_t n = groups_.n_groups;
        if (i + offsets_ahead < n) fetch(groups_.first + order_[i + offsets_ahead]);
        if (i + entries_ahead < n) {
            const std::size_t begin = groups_.first[order_[i + entries_ahead]];
            fetch(groups_.stratum + begin);
            fetch(groups_.count + begin);
        }
    }

private:
    static const std::size_t offsets_ahead = 16;
    static const std::size_t entries_ahead = 8;

    static void fetch(const void* address) { prefetch(address); }

    const group_counts& groups_;
    const int* order_;
};

#endif
