// Decoding of the fuzzer's bytes into one kernel input: the observation count
// n, the number of folds K, and per observation a stratum id, a group id and
// an order key. Every byte string decodes to some input. Ids stay in ranges
// that keep each table small (at most 64 strata, K at most 9, a few hundred
// groups where group ids index a table), apart from extreme values that the
// kernels refuse in their validation pass, before allocating anything.
//
// Layout: byte 0 gives K; byte 1 the layout of the ids (bits 0-1 the form of
// the group ids, bits 2-4 the number of stratum values, bits 5-6 the first
// group id of the sorted form, bit 7 an input without observations, whose n
// the next byte picks); then three bytes per observation (stratum, group,
// order key), up to max_observations.
#ifndef QUORVEL_FUZZ_INPUT_H
#define QUORVEL_FUZZ_INPUT_H

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

const int max_observations = 512;

struct fuzz_case {
    int n;        // as passed to the kernels; <= 0 comes with empty arrays
    int n_folds;  // K: -3..9, or INT_MIN
    std::vector<int> strata;
    std::vector<int> group;
    std::vector<int> order_key;
};

// Forms of the group ids.
enum group_form {
    GROUPS_RAW = 0,          // any small values in any order, and the extremes
    GROUPS_SORTED = 1,       // non-decreasing from a base, now and then a step down
    GROUPS_DENSE_SORTED = 2, // 0..G-1, non-decreasing
    GROUPS_DENSE_ANY = 3     // 0..G-1 in any order
};

class byte_reader {
public:
    byte_reader(const uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    // Zero once the bytes run out.
    uint8_t next() {
        if (left_ == 0) return 0;
        --left_;
        return *data_++;
    }
    std::size_t left() const { return left_; }

private:
    const uint8_t* data_;
    std::size_t left_;
};

inline int decode_stratum(uint8_t b, int n_values) {
    switch (b) {
    case 252: return -1;
    case 253: return INT_MIN;
    case 254: return INT_MAX;
    case 255: return -3;
    default: return b % n_values;
    }
}

// Raw group ids: signed bytes, with 127 and -128 standing for the extremes.
inline int decode_raw_group(uint8_t b) {
    const int v = static_cast<int8_t>(b);
    if (v == 127) return INT_MAX;
    if (v == -128) return INT_MIN;
    return v;
}

// Replaces each id by the rank of its value among the distinct values.
inline void make_dense(std::vector<int>& ids) {
    std::vector<int> values(ids);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (int& id : ids) {
        id = static_cast<int>(std::lower_bound(values.begin(), values.end(), id) -
                              values.begin());
    }
}

inline fuzz_case decode_case(const uint8_t* data, std::size_t size) {
    static const int stratum_values[8] = {1, 2, 3, 4, 5, 8, 16, 64};
    static const int sorted_base[4] = {0, -5, INT_MIN, INT_MAX - 300};
    static const int empty_n[4] = {0, -1, -1000, INT_MIN};

    byte_reader in(data, size);
    fuzz_case c;
    const uint8_t fold_byte = in.next();
    c.n_folds = fold_byte == 255 ? INT_MIN : fold_byte % 13 - 3;
    const uint8_t layout = in.next();
    const group_form form = static_cast<group_form>(layout & 3);
    const int n_values = stratum_values[(layout >> 2) & 7];
    if (layout & 128) {
        c.n = empty_n[in.next() & 3];
        return c;
    }

    c.n = static_cast<int>(std::min<std::size_t>(in.left() / 3, max_observations));
    long long sorted_group = sorted_base[(layout >> 5) & 3];
    int dense_group = 0;
    for (int i = 0; i < c.n; ++i) {
        const uint8_t s = in.next(), g = in.next(), key = in.next();
        c.strata.push_back(decode_stratum(s, n_values));
        c.order_key.push_back((static_cast<int8_t>(key)) * 1000003);
        switch (form) {
        case GROUPS_RAW:
            c.group.push_back(decode_raw_group(g));
            break;
        case GROUPS_SORTED:
            // Steps of 0..3, a step down for 255, saturating at the extremes.
            sorted_group += g == 255 ? -1 : (g & 3);
            sorted_group = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, sorted_group));
            c.group.push_back(static_cast<int>(sorted_group));
            break;
        case GROUPS_DENSE_SORTED:
            if (i > 0 && (g & 1)) ++dense_group;
            c.group.push_back(dense_group);
            break;
        case GROUPS_DENSE_ANY:
            c.group.push_back(g % 16);
            break;
        }
    }
    if (form == GROUPS_DENSE_ANY) make_dense(c.group);
    return c;
}

#endif
