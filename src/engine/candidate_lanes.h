// Candidate folds scored side by side. A placer that scores every candidate
// fold of a stratum's row runs one chain of sums per candidate; a lane holds
// one candidate (double) or two (lane_pair, where the compiler offers vector
// types), and every lane runs the operations of the scalar form in its
// order, so that a score has the same bits in either. The number of folds
// is a std::size_t, or a std::integral_constant for the fixed-width copies
// (fixed_width.h), whose loops unroll whole.
#ifndef QUORVEL_CANDIDATE_LANES_H
#define QUORVEL_CANDIDATE_LANES_H

#include <cmath>
#include <cstddef>
#include <vector>
#include "fixed_width.h"
#include "inlining.h"

template <class Lane>
struct lanes;

// One candidate to a lane: lane p is candidate p.
template <>
struct lanes<double> {
    static const std::size_t width = 1;
    static double broadcast(double x) { return x; }
    // Lane p of the candidates' values v (m candidates).
    static double load(const double* v, std::size_t p, std::size_t) { return v[p]; }
    static void store(double* out, std::size_t p, std::size_t, double lane) { out[p] = lane; }
    // Position j of the rows of lane p's candidates, whose own position holds
    // value and every other one x[j].
    static double row_at(const double* x, std::size_t j, std::size_t p, double value) {
        return p == j ? value : x[j];
    }
    static double square_root(double v) { return std::sqrt(v); }
};

#if defined(__GNUC__)
// Two candidates to a lane: lane 0 of pair p is candidate 2p, lane 1
// candidate 2p + 1 (with an odd number of candidates the last lane 1 is a
// spare, read as 0 and never written out).
template <>
struct lanes<lane_pair> {
    static const std::size_t width = 2;
    static lane_pair broadcast(double x) {
        const lane_pair both = {x, x};
        return both;
    }
    static lane_pair load(const double* v, std::size_t p, std::size_t m) {
        const lane_pair pair = {v[2 * p], 2 * p + 1 < m ? v[2 * p + 1] : 0.0};
        return pair;
    }
    static void store(double* out, std::size_t p, std::size_t m, lane_pair lane) {
        out[2 * p] = lane[0];
        if (2 * p + 1 < m) out[2 * p + 1] = lane[1];
    }
    static lane_pair row_at(const double* x, std::size_t j, std::size_t p, lane_pair value) {
        lane_pair r = {x[j], x[j]};
        if (j == 2 * p) r[0] = value[0];
        if (j == 2 * p + 1) r[1] = value[1];
        return r;
    }
    static lane_pair square_root(lane_pair v) { return square_roots(v); }
};
#endif

// Lanes that hold m candidates.
template <class Lane>
inline std::size_t lane_count(std::size_t m) {
    return (m + lanes<Lane>::width - 1) / lanes<Lane>::width;
}

// The working lanes of a kernel: arrays of n lanes each, the caller's (those
// that a kernel does not use may be null). For a fixed width they are arrays
// on the stack, each on its own: the compiler keeps such arrays in registers,
// where it leaves the members of one structure in memory.
template <class Lane>
struct lane_arrays {
    Lane* value;
    Lane* sum_a;
    Lane* sum_b;
    Lane* mean;
    Lane* square;
    Lane* linear;
    Lane* variable_a;
    Lane* variable_b;
};

// The storage of the lanes of one candidate each for m folds.
class lane_storage {
public:
    explicit lane_storage(std::size_t m) : m_(m), store_(8 * m) {}

    lane_arrays<double> arrays() {
        double* a = store_.data();
        const lane_arrays<double> lane = {a,          a + m_,     a + 2 * m_, a + 3 * m_,
                                          a + 4 * m_, a + 5 * m_, a + 6 * m_, a + 7 * m_};
        return lane;
    }

private:
    std::size_t m_;
    std::vector<double> store_;
};

#endif
