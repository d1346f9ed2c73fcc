// Statistics of the groups and the orders in which they are placed: the
// default order (decreasing size, then decreasing rss) and scikit-learn's
// (decreasing spread).
#ifndef QUORVEL_GROUP_ORDERS_H
#define QUORVEL_GROUP_ORDERS_H

#include <cstddef>
#include "group_counts.h"
#include "interrupt_hook.h"

// Sum of each stratum's counts over all groups (whole numbers, exact below
// 2^53).
void stratum_totals(const group_counts& groups, double* totals);

// Per group: its number of observations (its counts in variable 0), and the
// residual sum of squares of its counts about the counts one fold is expected
// to hold (totals / K), the sum running over every stratum of every variable
// in increasing order. Each variable's counts sum to the group's size, so
// each variable's squares are on one scale and count alike.
// The work grows with the entries: the sum runs term by term, bit for bit
// the group statistics routine's, while that costs at most exact_work_limit
// terms over all groups (rss_exact_work_limit() by default: a multiple of
// the entries); above it each group's sum is formed from its own entries,
// equal up to rounding. Polls the hook; an interrupt leaves size and rss
// partly written.
std::size_t rss_exact_work_limit(const group_counts& groups);
void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    const interrupt_hook& interrupt = no_interrupt);
void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    std::size_t exact_work_limit,
                    const interrupt_hook& interrupt = no_interrupt);

// The choice above in two steps, for callers that compute the statistics of
// stand-ins for the groups (one group of each kind, group_kinds.h) in the
// form the groups themselves would get: the form exact_work_limit allows
// for groups, then the statistics of any groups in that form.
enum rss_form { RSS_TERM_BY_TERM, RSS_FROM_ENTRIES };
rss_form rss_form_for(const group_counts& groups, std::size_t exact_work_limit,
                      const interrupt_hook& interrupt = no_interrupt);
void group_size_rss_in_form(const group_counts& groups, const double* totals,
                            int n_folds, double* size, double* rss, rss_form form,
                            const interrupt_hook& interrupt = no_interrupt);

// The default placement order: decreasing size, then decreasing rss, then
// increasing group id.
// Polls the hook; an interrupt leaves order partly written.
void default_placement_order(const double* size, const double* rss,
                             std::size_t n_groups, int* order,
                             const interrupt_hook& interrupt = no_interrupt);

// The groups in decreasing spread of their counts over all strata (the
// population standard deviation, strata the group lacks counting as zeros,
// formed as numpy forms it), ties in increasing id: the order in which
// scikit-learn's StratifiedGroupKFold places groups. Work in proportion to
// groups x strata; polls the hook.
void spread_placement_order(const group_counts& groups, int* order,
                            const interrupt_hook& interrupt = no_interrupt);

#endif
