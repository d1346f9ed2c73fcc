// Processor seconds of the engine's steps on one data set, for the refinement
// bench: the compressed counts, the default order, the placement and the
// refinement, each timed on its own. refine_folds.R copies this file beside
// the engine's sources and compiles it with Rcpp::sourceCpp().
// [[Rcpp::depends(RcppArmadillo)]]
#include <Rcpp.h>
#include <ctime>
#include <vector>
#include "build_group_counts.h"
#include "group_orders.h"
#include "group_placement.h"
#include "refine_folds.h"
// Named so that sourceCpp() compiles their sources too.
#include "balance_placer.h"
#include "fold_shares.h"
#include "greedy_placer.h"
#include "group_kinds.h"
#include "sklearn_placement.h"

namespace {
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
}

// s, g: 1-based stratum and group ids per row. Returns the seconds of each
// step and the 1-based fold of each group before and after refinement.
// [[Rcpp::export]]
Rcpp::List engine_timing(Rcpp::IntegerVector s, Rcpp::IntegerVector g,
                         int n_strata, int n_groups, int k, std::string method) {
    const std::size_t n = s.size(), G = n_groups, S = n_strata;
    double t = cpu_seconds();
    std::vector<std::size_t> first(G + 1);
    std::vector<int> bucket(n);
    bucket_by_group(s.begin(), g.begin(), nullptr, n, 1, G, S, first.data(),
                    bucket.data(), nullptr);
    std::vector<double> count(count_group_entries(first.data(), bucket.data(), G, S));
    compress_group_entries(first.data(), bucket.data(), nullptr, G, S, count.data());
    const group_counts groups = {G, S, first.data(), bucket.data(), count.data()};
    std::vector<double> totals(S);
    stratum_totals(groups, totals.data());
    const double counts_s = cpu_seconds() - t;

    t = cpu_seconds();
    std::vector<double> size(G), rss(G);
    std::vector<int> order(G);
    group_size_rss(groups, totals.data(), k, size.data(), rss.data());
    default_placement_order(size.data(), rss.data(), G, order.data());
    const double order_s = cpu_seconds() - t;

    const placement_rule rule = method == "greedy" ? RULE_GREEDY : RULE_BALANCE;
    t = cpu_seconds();
    std::vector<int> placed(G);
    place_groups(groups, totals.data(), order.data(), k, rule, placed.data());
    const double place_s = cpu_seconds() - t;

    t = cpu_seconds();
    std::vector<int> refined(placed);
    const int passes = refine_folds(groups, totals.data(), k,
                                    refine_limits_for(groups, k, rule), refined.data());
    const double refine_s = cpu_seconds() - t;

    Rcpp::IntegerVector before(placed.begin(), placed.end()), after(refined.begin(), refined.end());
    return Rcpp::List::create(
        Rcpp::Named("seconds") = Rcpp::NumericVector::create(
            Rcpp::Named("counts") = counts_s, Rcpp::Named("order") = order_s,
            Rcpp::Named("place") = place_s, Rcpp::Named("refine") = refine_s),
        Rcpp::Named("passes") = passes, Rcpp::Named("before") = before + 1,
        Rcpp::Named("after") = after + 1);
}
