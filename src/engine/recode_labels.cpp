// Recoding of whole-number labels by counting (see recode_labels.h).
#include "recode_labels.h"

#include <cmath>
#include <type_traits>

namespace {

// Labels are read in blocks between polls of the hook.
const std::size_t block = std::size_t(1) << 16;

template <class T>
bool whole(T) { return true; }
// NaN fails the equality, but an infinity equals its own floor and needs the second test.
bool whole(double v) { return v == std::floor(v) && !std::isinf(v); }

// The range of integer labels from their extremes, exactly.
template <class T>
void set_span(T low, T high, std::size_t max_span, whole_number_range& range) {
    // Signed labels are sign-extended and the subtraction wraps modulo 2^64, which gives the true
    // distance: for int8 from -128 to 127 the width is 255 and the span 256.
    const std::uint64_t low_bits = static_cast<std::uint64_t>(low);
    const std::uint64_t width = static_cast<std::uint64_t>(high) - low_bits;
    // Compares the width, not the width plus one, because the full 64-bit range would wrap to a
    // span of 0. max_span is tested for 0 first, as 0 - 1 would wrap to the largest bound.
    if (max_span == 0 || width > static_cast<std::uint64_t>(max_span - 1)) return;
    range.usable = true;
    range.low = static_cast<double>(low);
    range.span = static_cast<std::size_t>(width) + 1;
    range.low_bits = low_bits;
}

// Chosen over the template for doubles. low_bits stays 0 here, and the later passes on doubles
// work from range.low.
void set_span(double low, double high, std::size_t max_span, whole_number_range& range) {
    const double span = high - low + 1.0;
    // A difference too large for a double becomes infinity and is refused here, before the cast to
    // an integer below.
    if (!(span <= static_cast<double>(max_span))) return;
    range.usable = true;
    range.low = low;
    range.span = static_cast<std::size_t>(span);
}

// The offset of a label from the smallest one, checked against the range.
template <class T>
std::size_t offset_of(T x, const whole_number_range& range) {
    // A label below the smallest wraps to a huge offset, so the one comparison guards both ends of
    // the table.
    const std::uint64_t offset = static_cast<std::uint64_t>(x) - range.low_bits;
    if (offset >= range.span) throw recode_input_changed();
    return static_cast<std::size_t>(offset);
}

std::size_t offset_of(double x, const whole_number_range& range) {
    // The check must come before the cast: converting NaN or a value out of range to an integer is
    // undefined.
    const double offset = x - range.low;
    // Also false for NaN.
    if (!(offset >= 0.0 && offset < static_cast<double>(range.span))) {
        throw recode_input_changed();
    }
    return static_cast<std::size_t>(offset);
}

// The extremes of x[begin, end) folded into low and high. Integers are
// always whole: four independent minima and maxima keep the loop free of a
// chain of dependent comparisons. Doubles are checked for wholeness; false
// at the first that is not whole (NaN fails the equality).
template <class T>
bool fold_extremes(const T* x, std::size_t begin, std::size_t end, T& low, T& high) {
    // Each of the four starts from the extremes so far, so a block shorter than four labels, or
    // one without a new extreme, still merges correctly at the end.
    T lo[4] = {low, low, low, low};
    T hi[4] = {high, high, high, high};
    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) {
        for (int j = 0; j < 4; ++j) {
            const T v = x[i + j];
            lo[j] = v < lo[j] ? v : lo[j];
            hi[j] = v > hi[j] ? v : hi[j];
        }
    }
    // The last one to three labels go to the first pair.
    for (; i < end; ++i) {
        lo[0] = x[i] < lo[0] ? x[i] : lo[0];
        hi[0] = x[i] > hi[0] ? x[i] : hi[0];
    }
    for (int j = 0; j < 4; ++j) {
        if (lo[j] < low) low = lo[j];
        if (hi[j] > high) high = hi[j];
    }
    return true;
}

// On false, low and high may already include part of the block; scan_whole_numbers() then returns
// without using them.
bool fold_extremes(const double* x, std::size_t begin, std::size_t end, double& low,
                   double& high) {
    for (std::size_t i = begin; i < end; ++i) {
        if (!whole(x[i])) return false;
        if (x[i] < low) low = x[i];
        if (x[i] > high) high = x[i];
    }
    return true;
}

}  // namespace

template <class T>
whole_number_range scan_whole_numbers(const T* x, std::size_t n, std::size_t max_span,
                                      const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // Starts as unusable and stays so for no labels, for a label that is not whole and for too
    // wide a range; only set_span() changes it.
    whole_number_range range = {false, 0.0, 0, 0};
    if (n == 0) return range;
    T low = x[0];
    T high = x[0];
    for (std::size_t start = 0; start < n; start += block) {
        // A block is half the poll's default interval, so the hook is asked at every second block.
        // A short last block counts as a full one.
        poll(block);
        // Compares what is left rather than start + block, which cannot overflow this way.
        const std::size_t end = n - start > block ? start + block : n;
        if (!fold_extremes(x, start, end, low, high)) return range;
    }
    // Whatever the caller allows, the span stays within what an int id can number.
    const std::size_t limit = max_span < max_whole_number_span ? max_span : max_whole_number_span;
    set_span(low, high, limit, range);
    return range;
}

// First marks the offsets that occur, then turns the marks into running numbers in place. Labels
// 7, 3, 7, 5 have low 3 and span 5; offsets 4, 0 and 2 are marked, the table becomes 1, 0, 2, 0, 3
// and the result is 3. The range must come from a scan that found it usable, since its span sizes
// the table.
template <class T>
std::size_t rank_whole_numbers(const T* x, std::size_t n, const whole_number_range& range,
                               std::vector<int>& rank, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    rank.assign(range.span, 0);
    for (std::size_t start = 0; start < n; start += block) {
        poll(block);
        const std::size_t end = n - start > block ? start + block : n;
        for (std::size_t i = start; i < end; ++i) rank[offset_of(x[i], range)] = 1;
    }
    int distinct = 0;
    for (std::size_t v = 0; v < range.span; ++v) {
        // Going up the offsets is what makes the ids follow the order of the values.
        if (rank[v] != 0) rank[v] = ++distinct;
    }
    return static_cast<std::size_t>(distinct);
}

// Needs the range and the rank table of the same labels. With labels 7, 3, 7, 5 the ids are 3, 1,
// 3, 2, or 2, 0, 2, 1 with id_base 0. Ids are written as the labels are read, so an exception
// leaves the earlier ones in place.
template <class T>
void write_whole_number_ids(const T* x, std::size_t n, const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt, int id_base) {
    interrupt_poll poll(interrupt);
    // Ranks start at 1, so the base is lowered by one: id_base 0 gives a shift of -1.
    const int shift = id_base - 1;
    // Every value of the range present: each id is the offset itself, with
    // no table to look up.
    if (!rank.empty() && static_cast<std::size_t>(rank.back()) == range.span) {
        for (std::size_t start = 0; start < n; start += block) {
            poll(block);
            const std::size_t end = n - start > block ? start + block : n;
            for (std::size_t i = start; i < end; ++i) {
                id[i] = static_cast<int>(offset_of(x[i], range)) + id_base;
            }
        }
        return;
    }
    for (std::size_t start = 0; start < n; start += block) {
        poll(block);
        const std::size_t end = n - start > block ? start + block : n;
        for (std::size_t i = start; i < end; ++i) {
            // A value absent at ranking has rank 0: changed labels, too.
            const int r = rank[offset_of(x[i], range)];
            if (r == 0) throw recode_input_changed();
            id[i] = r + shift;
        }
    }
}

// The inverse of the offset: with low 3, offset 4 is label 7. v is not checked against the span
// here.
template <class T>
T whole_number_label(const whole_number_range& range, std::size_t v) {
    // Doubles need their own branch because their scan leaves low_bits at 0. For integers
    // range.low would not do, as a wide label may have been rounded in it.
    if (std::is_floating_point<T>::value) {
        return static_cast<T>(range.low + static_cast<double>(v));
    }
    // Modulo 2^64, then back to T: exact for every label within the range.
    return static_cast<T>(range.low_bits + static_cast<std::uint64_t>(v));
}

// The templates are defined in this source file, so other sources can link only to the types
// instantiated here; a new label type needs a line of its own below.
#define QUORVEL_RECODE_FOR(T)                                                          \
    template whole_number_range scan_whole_numbers<T>(const T*, std::size_t,           \
                                                      std::size_t,                     \
                                                      const interrupt_hook&);          \
    template std::size_t rank_whole_numbers<T>(const T*, std::size_t,                  \
                                               const whole_number_range&,              \
                                               std::vector<int>&, const interrupt_hook&); \
    template void write_whole_number_ids<T>(const T*, std::size_t,                     \
                                            const whole_number_range&,                 \
                                            const std::vector<int>&, int*,             \
                                            const interrupt_hook&, int);               \
    template T whole_number_label<T>(const whole_number_range&, std::size_t);

QUORVEL_RECODE_FOR(double)
QUORVEL_RECODE_FOR(std::int8_t)
QUORVEL_RECODE_FOR(std::int16_t)
QUORVEL_RECODE_FOR(std::int32_t)
QUORVEL_RECODE_FOR(std::int64_t)
QUORVEL_RECODE_FOR(std::uint8_t)
QUORVEL_RECODE_FOR(std::uint16_t)
QUORVEL_RECODE_FOR(std::uint32_t)
QUORVEL_RECODE_FOR(std::uint64_t)
