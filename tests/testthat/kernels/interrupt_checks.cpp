// Interrupts of the engine's loops: a hook that reports an interrupt at its
// j-th poll stops the work with engine_interrupted, at every j that the work
// reaches, and leaves the group-level outputs as they were. Prints one line
// per check; test-engine-interrupts.R compares them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "build_group_counts.h"
#include "fold_engine.h"
#include "group_orders.h"
#include "recode_labels.h"
#include "refine_folds.h"
#include "size_repair.h"

namespace {

// Reports an interrupt at poll number `at` (1-based; 0: never) and counts
// the polls.
struct poll_counter {
    long polls;
    long at;
};

bool pending_at(void* context) {
    poll_counter* c = static_cast<poll_counter*>(context);
    return ++c->polls == c->at;
}

// splitmix64: the same data everywhere.
struct generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Rows of two variables: 60000 groups of 1 to 8 rows.
struct data_set {
    std::vector<int> group, a, b;
    std::size_t n_groups = 60000;
    std::size_t n_strata[2] = {4, 3};
    data_set() {
        generator gen = {7};
        for (std::size_t g = 0; g < n_groups; ++g) {
            const int size = 1 + gen.below(8);
            for (int i = 0; i < size; ++i) {
                group.push_back(static_cast<int>(g));
                a.push_back(static_cast<int>(g % 4 == 0 ? gen.below(4) : gen.below(2)));
                b.push_back(gen.below(3));
            }
        }
    }
};

const int sentinel = -7;

// Runs f with a hook that interrupts at poll `at`; returns "done",
// "interrupted" or "other".
template <class F>
const char* run_with_hook(long at, long& polls, F f) {
    poll_counter counter = {0, at};
    const interrupt_hook hook = {pending_at, &counter};
    const char* outcome = "done";
    try {
        f(hook);
    } catch (const engine_interrupted&) {
        outcome = "interrupted";
    } catch (...) {
        outcome = "other";
    }
    polls = counter.polls;
    return outcome;
}

bool all_sentinel(const std::vector<int>& x) {
    for (int v : x) {
        if (v != sentinel) return false;
    }
    return true;
}

// Interrupts an entry at its first, middle and last poll: each must stop it
// with the exception and leave its output untouched. Prints the stage name,
// whether polls happened at all, and the outcome of each interrupt.
template <class F>
void check_entry(const char* name, std::vector<int>& output, F f) {
    long polls = 0;
    output.assign(output.size(), sentinel);
    const char* full = run_with_hook(0, polls, f);
    const bool written = !all_sentinel(output);
    bool ok = polls > 2 && written && std::string(full) == "done";
    for (long at : {1L, polls / 2, polls}) {
        long seen = 0;
        output.assign(output.size(), sentinel);
        const char* outcome = run_with_hook(at, seen, f);
        ok = ok && std::string(outcome) == "interrupted" && seen == at && all_sentinel(output);
    }
    std::printf("%s %s\n", name, ok ? "stops untouched" : "FAILED");
}

}  // namespace

int main() {
    const data_set d;
    const int* strata[2] = {d.a.data(), d.b.data()};
    for (std::size_t v = 1; v <= 2; ++v) {
        const engine_rows rows = {d.group.size(), v, strata, d.n_strata, d.group.data(),
                                  d.n_groups};
        for (int refine = 0; refine <= 1; ++refine) {
            for (placement_rule rule : {RULE_BALANCE, RULE_GREEDY}) {
                std::vector<int> group_fold(d.n_groups);
                char name[64];
                std::snprintf(name, sizeof name, "rows %zu %s%s", v,
                              rule == RULE_BALANCE ? "balance" : "greedy",
                              refine ? " refined" : "");
                check_entry(name, group_fold, [&](const interrupt_hook& hook) {
                    engine_options options = {5, rule, nullptr, refine == 1, hook, 0};
                    engine_row_group_folds(rows, options, group_fold.data());
                });
            }
        }
    }

    // Cells: the counts of one variable per group, as a database gives them.
    std::vector<int> cell_group, cell_stratum;
    std::vector<double> cell_count;
    for (std::size_t i = 0; i < d.group.size(); ++i) {
        cell_group.push_back(d.group[i]);
        cell_stratum.push_back(d.a[i]);
        cell_count.push_back(1.0);
    }
    const engine_cells cells = {cell_group.size(), cell_group.data(), cell_stratum.data(),
                                cell_count.data(), d.n_groups, 1, d.n_strata};
    std::vector<int> group_fold(d.n_groups);
    check_entry("cells balance refined", group_fold, [&](const interrupt_hook& hook) {
        engine_options options = {5, RULE_BALANCE, nullptr, true, hook, 0};
        engine_cell_folds(cells, options, group_fold.data());
    });

    // The refinement alone, from a poor start: most groups in fold 0.
    std::vector<std::size_t> first(d.n_groups + 1);
    std::vector<int> bucket(d.group.size());
    bucket_by_group(d.a.data(), d.group.data(), nullptr, d.group.size(), 0, d.n_groups, 4,
                    first.data(), bucket.data(), nullptr);
    std::vector<double> count(count_group_entries(first.data(), bucket.data(), d.n_groups, 4));
    compress_group_entries(first.data(), bucket.data(), nullptr, d.n_groups, 4, count.data());
    const group_counts groups = {d.n_groups, 4, first.data(), bucket.data(), count.data(), 0,
                                 nullptr};
    std::vector<double> totals(4);
    stratum_totals(groups, totals.data());
    std::vector<int> start(d.n_groups), refined;
    for (std::size_t g = 0; g < d.n_groups; ++g) start[g] = g % 10 == 0 ? static_cast<int>(g % 5) : 0;
    long polls = 0;
    refined = start;
    const char* outcome = run_with_hook(1, polls, [&](const interrupt_hook& hook) {
        refine_folds(groups, totals.data(), 5, refine_limits_for(groups, 5, RULE_BALANCE),
                     refined.data(), hook);
    });
    std::printf("refinement %s %s\n", outcome, refined == start ? "untouched" : "written");

    // The repair of the fold sizes alone, from the same start: sizes far
    // apart, brought together in many steps.
    group_kinds kinds;
    find_group_kinds(groups, kinds);
    std::vector<int> repaired = start;
    fold_shares shares;
    init_fold_shares(groups, totals.data(), 5, repaired.data(), shares);
    std::printf("size repair %s\n", run_with_hook(1, polls, [&](const interrupt_hook& hook) {
                    repair_size_range(groups, 5, kinds, 0.0, 1e12, repaired.data(), shares,
                                      hook);
                }));

    // Recoding of whole-number labels: scanning, ranking, writing ids.
    std::vector<double> labels(1 << 20);
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<double>(i % 1000);
    whole_number_range range = scan_whole_numbers(labels.data(), labels.size(), 5000);
    std::vector<int> rank, id(labels.size(), sentinel);
    rank_whole_numbers(labels.data(), labels.size(), range, rank);
    std::printf("recode scan %s\n", run_with_hook(1, polls, [&](const interrupt_hook& hook) {
                    scan_whole_numbers(labels.data(), labels.size(), 5000, hook);
                }));
    std::printf("recode rank %s\n", run_with_hook(1, polls, [&](const interrupt_hook& hook) {
                    std::vector<int> r;
                    rank_whole_numbers(labels.data(), labels.size(), range, r, hook);
                }));
    std::printf("recode ids %s\n", run_with_hook(1, polls, [&](const interrupt_hook& hook) {
                    write_whole_number_ids(labels.data(), labels.size(), range, rank,
                                           id.data(), hook);
                }));
    return 0;
}
