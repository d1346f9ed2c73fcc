// Python's glue to the group-level engine: the same counting, default order,
// placement and refinement as the R package runs, on numpy arrays.
//
// The Python code has recoded and checked the labels; the glue still refuses
// ids out of range, so no call reaches memory outside the arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "group_engine.h"
#include "refine_folds.h"

namespace py = pybind11;

namespace {

using int_array = py::array_t<int, py::array::c_style | py::array::forcecast>;
using double_array =
    py::array_t<double, py::array::c_style | py::array::forcecast>;

placement_rule rule_of(const std::string& method) {
    if (method == "balance") return RULE_BALANCE;
    if (method == "greedy") return RULE_GREEDY;
    throw py::value_error("method must be 'balance' or 'greedy'");
}

// The placement order: the caller's permutation of the 0-based group ids,
// or the default order when none is given.
std::vector<int> placement_order(const py::object& placement,
                                 const group_counts& groups,
                                 const double* totals, int n_folds) {
    const std::size_t n_groups = groups.n_groups;
    std::vector<int> order(n_groups);
    if (placement.is_none()) {
        std::vector<double> size(n_groups);
        std::vector<double> rss(n_groups);
        group_size_rss(groups, totals, n_folds, size.data(), rss.data());
        default_placement_order(size.data(), rss.data(), n_groups,
                                order.data());
        return order;
    }
    const int_array given = placement.cast<int_array>();
    if (given.ndim() != 1 || static_cast<std::size_t>(given.size()) != n_groups) {
        throw py::value_error("placement must be a permutation of the group ids");
    }
    std::vector<char> seen(n_groups, 0);
    const int* g = given.data();
    for (std::size_t i = 0; i < n_groups; ++i) {
        if (g[i] < 0 || static_cast<std::size_t>(g[i]) >= n_groups || seen[g[i]]) {
            throw py::value_error("placement must be a permutation of the group ids");
        }
        seen[g[i]] = 1;
        order[i] = g[i];
    }
    return order;
}

void require_nonempty(const group_counts& groups, const double* totals) {
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        if (groups.first[g + 1] == groups.first[g]) {
            throw py::value_error("every group id from 0 to n_groups - 1 must occur");
        }
    }
    for (std::size_t s = 0; s < groups.n_strata; ++s) {
        if (!(totals[s] > 0.0)) {
            throw py::value_error("every stratum id from 0 to n_strata - 1 must occur");
        }
    }
}

// Each group's fold (0-based) from n entries of (stratum, group, weight):
// one per row (weight None) or one per group and stratum.
py::array_t<int> group_folds(const int_array& stratum, const int_array& group,
                             const py::object& weight, std::size_t n_groups,
                             std::size_t n_strata, int n_folds,
                             const std::string& method,
                             const py::object& placement, bool refine) {
    const placement_rule rule = rule_of(method);
    if (n_folds < 1) throw py::value_error("n_folds must be at least 1");
    if (n_groups < 1 || n_strata < 1 || n_groups > 2147483647u ||
        n_strata > 2147483647u) {
        throw py::value_error("n_groups and n_strata must be from 1 to 2^31 - 1");
    }
    const std::size_t n = static_cast<std::size_t>(stratum.size());
    if (stratum.ndim() != 1 || group.ndim() != 1 ||
        static_cast<std::size_t>(group.size()) != n) {
        throw py::value_error("stratum and group must be 1-D arrays of one length");
    }
    double_array weights;
    const double* w = nullptr;
    if (!weight.is_none()) {
        weights = weight.cast<double_array>();
        if (weights.ndim() != 1 || static_cast<std::size_t>(weights.size()) != n) {
            throw py::value_error("weight must be a 1-D array as long as stratum");
        }
        w = weights.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(w[i] > 0.0 && w[i] == std::floor(w[i]) &&
                  w[i] <= 9007199254740992.0)) {
                throw py::value_error("weight must hold positive whole numbers up to 2^53");
            }
        }
    }

    std::vector<std::size_t> first(n_groups + 1);
    std::vector<int> bucket(n);
    std::vector<double> bucket_weight(w != nullptr ? n : 0);
    std::vector<int> group_fold(n_groups, 0);
    {
        py::gil_scoped_release unlocked;
        if (!bucket_by_group(stratum.data(), group.data(), w, n, 0, n_groups,
                             n_strata, first.data(), bucket.data(),
                             w != nullptr ? bucket_weight.data() : nullptr)) {
            py::gil_scoped_acquire locked;
            throw py::value_error("stratum and group ids must lie in 0 .. n - 1");
        }
        const std::size_t entries = count_group_entries(
            first.data(), bucket.data(), n_groups, n_strata);
        std::unique_ptr<double[]> count(new double[entries]);
        compress_group_entries(first.data(), bucket.data(),
                               w != nullptr ? bucket_weight.data() : nullptr,
                               n_groups, n_strata, count.get());
        const group_counts groups = {n_groups, n_strata, first.data(),
                                     bucket.data(), count.get()};
        std::vector<double> totals(n_strata);
        stratum_totals(groups, totals.data());
        std::vector<int> order;
        {
            py::gil_scoped_acquire locked;
            require_nonempty(groups, totals.data());
            order = placement_order(placement, groups, totals.data(), n_folds);
        }
        place_groups(groups, totals.data(), order.data(), n_folds, rule,
                     group_fold.data());
        if (refine) {
            refine_folds(groups, totals.data(), n_folds,
                         refine_limits_for(groups, n_folds, rule),
                         group_fold.data());
        }
    }
    py::array_t<int> result(static_cast<py::ssize_t>(n_groups));
    std::copy(group_fold.begin(), group_fold.end(), result.mutable_data());
    return result;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "quorvel's group-level engine: placement and refinement of whole groups";
    m.def("group_folds", &group_folds, py::arg("stratum"), py::arg("group"),
          py::arg("weight"), py::arg("n_groups"), py::arg("n_strata"),
          py::arg("n_folds"), py::arg("method"), py::arg("placement"),
          py::arg("refine"),
          "Each group's fold (0-based) from (stratum, group[, weight]) entries "
          "with 0-based ids.");
}
