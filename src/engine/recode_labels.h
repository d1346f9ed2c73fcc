// Recoding of whole-number labels to dense ids by counting: the ids follow
// the sorted distinct values, as a sort would give them, in two passes over
// the labels and a table as wide as their range.
//
// Labels are doubles or integers of any width, signed or not. Integers are
// taken exactly: their offsets from the smallest label are computed in
// unsigned 64-bit arithmetic, so labels near the limits of int64 or uint64
// (or of int8, whose difference -128 .. 127 overflows int8) keep their order.
//
// The passes after the scan read the labels again and check every offset
// against the range found by the scan: labels changed in between (by another
// thread that writes into the caller's array) raise recode_input_changed,
// never a read or write outside the table.
#ifndef QUORVEL_RECODE_LABELS_H
#define QUORVEL_RECODE_LABELS_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>
#include "engine_error.h"
#include "interrupt_hook.h"

struct whole_number_range {
    bool usable;       // all values whole and the range no wider than allowed
    double low;        // smallest value (rounded to a double for wide integers)
    std::size_t span;  // largest - smallest + 1
    std::uint64_t low_bits;  // integers: the smallest value exactly, as the
                             // bits of its two's complement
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

// A label outside the range that the scan found: the labels changed between
// the passes.
class recode_input_changed : public engine_input_error {
public:
    recode_input_changed()
        : engine_input_error("the labels changed while they were being recoded") {}
};

// T is double, int8_t, int16_t, int32_t, int64_t or their unsigned kin.
//
// Scans the labels: are they whole numbers within a range of at most
// max_span values (and at most max_whole_number_span)? Doubles that are
// not finite make them unusable.
// Every function here polls the hook (interrupt_hook.h).
template <class T>
whole_number_range scan_whole_numbers(const T* x, std::size_t n, std::size_t max_span,
                                      const interrupt_hook& interrupt = no_interrupt);

// rank (span entries, written): rank[v - low] is the 1-based id of value
// v, 0 for values that do not occur; returns the number of distinct values.
template <class T>
std::size_t rank_whole_numbers(const T* x, std::size_t n, const whole_number_range& range,
                               std::vector<int>& rank,
                               const interrupt_hook& interrupt = no_interrupt);

// id[i] = rank[x[i] - low] - 1 + id_base: the id of every label (n
// entries), 1-based by default.
template <class T>
void write_whole_number_ids(const T* x, std::size_t n, const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt = no_interrupt,
                            int id_base = 1);

// The label at offset v (0 <= v < span) from the smallest one.
template <class T>
T whole_number_label(const whole_number_range& range, std::size_t v);

#endif
