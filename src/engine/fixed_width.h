// Loops over a fixed number of folds, compiled for the common numbers: the
// loops are unrolled whole, so that each candidate's position in its row is
// known when compiled.
#ifndef QUORVEL_FIXED_WIDTH_H
#define QUORVEL_FIXED_WIDTH_H

#include <cmath>
#include <cstddef>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__clang__)
#define QUORVEL_UNROLL _Pragma("unroll 16")
#elif defined(__GNUC__)
#define QUORVEL_UNROLL _Pragma("GCC unroll 16")
#else
#define QUORVEL_UNROLL
#endif

// Calls call with the number of folds as a constant, for the numbers served
// by fixed-width copies; false for the others.
template <class Call>
bool with_fixed_width(std::size_t n_folds, Call call) {
    switch (n_folds) {
    case 2: call(std::integral_constant<std::size_t, 2>()); return true;
    case 3: call(std::integral_constant<std::size_t, 3>()); return true;
    case 4: call(std::integral_constant<std::size_t, 4>()); return true;
    case 5: call(std::integral_constant<std::size_t, 5>()); return true;
    case 6: call(std::integral_constant<std::size_t, 6>()); return true;
    case 7: call(std::integral_constant<std::size_t, 7>()); return true;
    case 8: call(std::integral_constant<std::size_t, 8>()); return true;
    case 10: call(std::integral_constant<std::size_t, 10>()); return true;
    default: return false;
    }
}

#if defined(__GNUC__)
// Two candidates' values side by side, one to a lane; each lane's arithmetic
// is rounded as its scalar form is.
typedef double lane_pair __attribute__((vector_size(16)));

// The square root of each lane, rounded as std::sqrt rounds it (both lanes
// in one instruction where there is one).
inline lane_pair square_roots(lane_pair v) {
#if defined(__SSE2__)
    return reinterpret_cast<lane_pair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    const lane_pair root = {std::sqrt(v[0]), std::sqrt(v[1])};
    return root;
#endif
}
#endif

#endif
