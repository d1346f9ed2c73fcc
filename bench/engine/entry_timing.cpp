// Processor seconds of the engine's entry for rows (engine_row_group_folds)
// on the settings of bench/balance/timing.R: 10^6 rows in 10^5 groups (ids
// in random order) of 5 strata with k = 5 and k = 9, each the default and
// the balance rule unrefined, and 10 variables of 2 to 5 strata. Built by
// compare_builds.sh against two copies of src/engine; prints one line per
// setting: its name, the least thread processor seconds of `rounds` calls and
// a checksum of the folds (equal folds, equal sums).
//
// Usage: entry_timing ROUNDS [SETTING]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>
#include "fold_engine.h"

namespace {

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    std::mt19937_64 random(3);
    const std::size_t n = 1000000, n_groups = 100000, n_variables = 10;
    std::vector<int> group(n), strata(n);
    for (std::size_t i = 0; i < n; ++i) {
        group[i] = i < n_groups ? static_cast<int>(i) : static_cast<int>(random() % n_groups);
        strata[i] = static_cast<int>(random() % 5);
    }
    for (std::size_t i = n - 1; i > 0; --i) std::swap(group[i], group[random() % (i + 1)]);
    std::vector<std::vector<int>> variables(n_variables, std::vector<int>(n));
    std::vector<std::size_t> levels(n_variables);
    std::vector<const int*> columns(n_variables);
    for (std::size_t v = 0; v < n_variables; ++v) {
        levels[v] = 2 + v % 4;
        for (std::size_t i = 0; i < n; ++i) variables[v][i] = static_cast<int>(random() % levels[v]);
        columns[v] = variables[v].data();
    }
    const int* one[1] = {strata.data()};
    std::size_t five[1] = {5};
    struct setting {
        const char* name;
        int k;
        placement_rule rule;
        bool refine;
        bool several;
    };
    const setting settings[] = {
        {"default_k5", 5, RULE_BALANCE, true, false},
        {"balance_plain_k5", 5, RULE_BALANCE, false, false},
        {"greedy_k5", 5, RULE_GREEDY, true, false},
        {"default_k9", 9, RULE_BALANCE, true, false},
        {"balance_plain_k9", 9, RULE_BALANCE, false, false},
        {"default_variables", 5, RULE_BALANCE, true, true},
        {"balance_plain_variables", 5, RULE_BALANCE, false, true}};
    for (const setting& s : settings) {
        if (!only.empty() && only != s.name) continue;
        const engine_rows rows = {n, s.several ? n_variables : 1, s.several ? columns.data() : one,
                                  s.several ? levels.data() : five, group.data(), n_groups};
        const engine_options options = {s.k, s.rule, nullptr, s.refine, no_interrupt, 0};
        std::vector<int> fold(n_groups);
        double best = 1e300;
        for (int r = 0; r < rounds; ++r) {
            const double start = thread_seconds();
            engine_row_group_folds(rows, options, fold.data());
            const double seconds = thread_seconds() - start;
            if (seconds < best) best = seconds;
        }
        unsigned long sum = 0;
        for (std::size_t g = 0; g < n_groups; ++g) sum = sum * 31 + static_cast<unsigned long>(fold[g]);
        std::printf("%s %.6f %lu\n", s.name, best, sum % 1000000007UL);
    }
    return 0;
}
