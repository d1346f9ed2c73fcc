// Recoding of whole-number labels to dense ids by counting: the ids follow
// the sorted distinct values, as a sort would give them, in two passes over
// the labels and a table as wide as their range.
#ifndef QUORVEL_RECODE_LABELS_H
#define QUORVEL_RECODE_LABELS_H

#include <cstddef>
#include <vector>
#include "interrupt_hook.h"

struct whole_number_range {
    bool usable;     // all values whole and the range no wider than allowed
    double low;      // smallest value
    std::size_t span;  // largest - smallest + 1
};

// The widest range of values recoded by counting: its table holds an int per
// value, and the ids are ints.
const std::size_t max_whole_number_span = 2147483647;

// A bound on the span given as a double (by a glue) as a count: 0 when below
// 1 or not a number, at most max_whole_number_span; never a conversion out of
// range.
inline std::size_t whole_number_span_bound(double max_span) {
    if (!(max_span >= 1.0)) return 0;
    if (max_span >= static_cast<double>(max_whole_number_span)) return max_whole_number_span;
    return static_cast<std::size_t>(max_span);
}

// Scans the labels: are they whole numbers within a range of at most
// max_span values (and at most max_whole_number_span)? Doubles that are not
// finite make them unusable.
// Both poll the hook (interrupt_hook.h), as do the functions below.
whole_number_range scan_whole_numbers(const int* x, std::size_t n,
                                      std::size_t max_span,
                                      const interrupt_hook& interrupt = no_interrupt);
whole_number_range scan_whole_numbers(const double* x, std::size_t n,
                                      std::size_t max_span,
                                      const interrupt_hook& interrupt = no_interrupt);

// rank (span entries, written): rank[v - low] is the 1-based id of value
// v, 0 for values that do not occur; returns the number of distinct values.
std::size_t rank_whole_numbers(const int* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank,
                               const interrupt_hook& interrupt = no_interrupt);
std::size_t rank_whole_numbers(const double* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank,
                               const interrupt_hook& interrupt = no_interrupt);

// id[i] = rank[x[i] - low], the 1-based id of every label (n entries).
void write_whole_number_ids(const int* x, std::size_t n,
                            const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt = no_interrupt);
void write_whole_number_ids(const double* x, std::size_t n,
                            const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt = no_interrupt);

#endif
