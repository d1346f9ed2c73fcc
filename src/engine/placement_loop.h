// The loop of every placer: the groups in placement order, each placed whole
// by the placer's place(g), which returns its fold.
#ifndef QUORVEL_PLACEMENT_LOOP_H
#define QUORVEL_PLACEMENT_LOOP_H

#include <cstddef>
#include "group_counts.h"
#include "interrupt_hook.h"
#include "placement_prefetch.h"

// work(width): the placer's work for a group of width entries, in the poll's
// units. Writes each group's fold; an interrupt leaves the groups not yet
// placed unwritten.
template <class Placer, class Work>
void place_in_order(const group_counts& groups, const int* order, Placer& placer,
                    Work work, int* group_fold, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const placement_prefetch prefetch(groups, order);
    for (std::size_t i = 0; i < groups.n_groups; ++i) {
        prefetch.ahead_of(i);
        const std::size_t g = static_cast<std::size_t>(order[i]);
        poll(work(groups.first[g + 1] - groups.first[g]));
        group_fold[g] = placer.place(g);
    }
}

#endif
