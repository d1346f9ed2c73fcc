// Recoding of whole-number labels by counting (see recode_labels.h).
#include "recode_labels.h"

#include <cmath>

namespace {

// Ints need no test; this overload lets the templates below serve both label types.
bool whole(int) { return true; }
// An infinity equals its own floor, so the equality alone would let it through.
bool whole(double v) { return v == std::floor(v) && !std::isinf(v); }

// Labels are read in blocks between polls of the hook.
const std::size_t block = std::size_t(1) << 16;

template <class T>
whole_number_range scan(const T* x, std::size_t n, std::size_t max_span,
                        const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // Every early return hands back this unusable range, whose span is 0.
    whole_number_range range = {false, 0.0, 0};
    // Without labels there is no x[0] to start the extremes from.
    if (n == 0) return range;
    T low = x[0];
    T high = x[0];
    for (std::size_t start = 0; start < n; start += block) {
        poll(block);
        // Comparing n - start, which cannot wrap because start < n, avoids computing start + block
        // past the end of the type.
        const std::size_t end = n - start > block ? start + block : n;
        for (std::size_t i = start; i < end; ++i) {
            // NaN is not whole: it fails the equality.
            if (!whole(x[i])) return range;
            if (x[i] < low) low = x[i];
            if (x[i] > high) high = x[i];
        }
    }
    // The subtraction is done in double because it could overflow an int: labels from -2000000000
    // to 2000000000 give 4000000001. Labels 7, 3, 5 give 7 - 3 + 1 = 5.
    const double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
    const std::size_t limit = max_span < max_whole_number_span ? max_span : max_whole_number_span;
    // This must come before the cast to size_t below: a span too large for the cast, even one that
    // overflowed to infinity, fails here.
    if (!(span <= static_cast<double>(limit))) return range;
    range.usable = true;
    range.low = static_cast<double>(low);
    range.span = static_cast<std::size_t>(span);
    return range;
}

// Marks the values that occur, then turns the marks into ids in place. The range must be a usable
// one scanned from these same labels, since the table index is not checked.
template <class T>
std::size_t rank_values(const T* x, std::size_t n,
                        const whole_number_range& range,
                        std::vector<int>& rank,
                        const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // Clears whatever an earlier call left in the table, so a vector can be reused.
    rank.assign(range.span, 0);
    for (std::size_t start = 0; start < n; start += block) {
        poll(block);
        const std::size_t end = n - start > block ? start + block : n;
        for (std::size_t i = start; i < end; ++i) {
            rank[static_cast<std::size_t>(static_cast<double>(x[i]) - range.low)] = 1;
        }
    }
    int distinct = 0;
    for (std::size_t v = 0; v < range.span; ++v) {
        // Walking upwards in value makes the ids follow sorted order: labels 7, 3, 5 mark 1 0 1 0
        // 1, which becomes 1 0 2 0 3. The count cannot overflow, as a usable span never exceeds
        // the largest int.
        if (rank[v] != 0) rank[v] = ++distinct;
    }
    return static_cast<std::size_t>(distinct);
}

template <class T>
void write_ids(const T* x, std::size_t n, const whole_number_range& range,
               const std::vector<int>& rank, int* id,
               const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    for (std::size_t start = 0; start < n; start += block) {
        poll(block);
        const std::size_t end = n - start > block ? start + block : n;
        for (std::size_t i = start; i < end; ++i) {
            // With low 3 and that table, labels 7, 3, 5 get ids 3, 1, 2.
            id[i] = rank[static_cast<std::size_t>(static_cast<double>(x[i]) - range.low)];
        }
    }
}

}  // namespace

whole_number_range scan_whole_numbers(const int* x, std::size_t n,
                                      std::size_t max_span,
                                      const interrupt_hook& interrupt) {
    return scan(x, n, max_span, interrupt);
}

whole_number_range scan_whole_numbers(const double* x, std::size_t n,
                                      std::size_t max_span,
                                      const interrupt_hook& interrupt) {
    return scan(x, n, max_span, interrupt);
}

// Call only when the scan reported usable: an unusable range has span 0, so its table would have
// no entries.
std::size_t rank_whole_numbers(const int* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank,
                               const interrupt_hook& interrupt) {
    return rank_values(x, n, range, rank, interrupt);
}

std::size_t rank_whole_numbers(const double* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank,
                               const interrupt_hook& interrupt) {
    return rank_values(x, n, range, rank, interrupt);
}

// Runs last, with the range from the scan and the table that rank_whole_numbers filled for the
// same labels; id must have room for n entries.
void write_whole_number_ids(const int* x, std::size_t n,
                            const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt) {
    write_ids(x, n, range, rank, id, interrupt);
}

void write_whole_number_ids(const double* x, std::size_t n,
                            const whole_number_range& range,
                            const std::vector<int>& rank, int* id,
                            const interrupt_hook& interrupt) {
    write_ids(x, n, range, rank, id, interrupt);
}
