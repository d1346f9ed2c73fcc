// Python's glue to the engine's entry (fold_engine.h): the same counting,
// default order, placement and refinement as the R package runs, on numpy
// arrays, with ids from 0.
//
// The engine runs without the GIL, so another Python thread may write into
// the arrays it reads. The Python code hands it only arrays of its own (the
// recoded ids, never the caller's labels), and the engine still refuses ids
// out of range (engine_input_error, a std::invalid_argument, which pybind11
// raises as ValueError), so no call reaches memory outside the arrays. The
// recoding, which does read the caller's labels, checks every label against
// the range it scanned (recode_labels.h).
//
// Interrupts: on the main thread (the only one where Python runs signal
// handlers) the engine's hook takes the GIL, at most every
// interrupt_poll_period, to let Python handle pending signals; a
// KeyboardInterrupt raised there stops the engine and is raised again once
// its frames have unwound. Calls from other threads are not polled.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fold_engine.h"
#include "recode_labels.h"
#include "closest_fold_subset.h"
#include "fold_balance_figures.h"
#include "group_deviation.h"
#include "holdout_fraction.h"

namespace py = pybind11;

namespace {

using int_array = py::array_t<int, py::array::c_style | py::array::forcecast>;
using double_array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The shortest time between two polls that take the GIL: a Ctrl-C takes
// effect within it, and a busy thread beside the call costs the call little.
const std::chrono::milliseconds interrupt_poll_period(100);

// The Python error that the signal handlers raised, kept from the hook (which
// runs with the GIL taken for the call) until the glue holds the GIL again.
struct python_interrupt {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    std::chrono::steady_clock::time_point next_poll = std::chrono::steady_clock::now();
};

bool python_interrupt_pending(void* context) {
    auto* error = static_cast<python_interrupt*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now < error->next_poll) return false;
    error->next_poll = now + interrupt_poll_period;
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&error->type, &error->value, &error->traceback);
    return true;
}

// The hook of a call made with the GIL held: none off the main thread,
// where Python never runs signal handlers.
interrupt_hook interrupt_hook_of(python_interrupt& interrupt) {
    const py::object main = py::module_::import("threading").attr("main_thread")();
    const unsigned long main_id = main.attr("ident").cast<unsigned long>();
    if (PyThread_get_thread_ident() != main_id) return no_interrupt;
    return {python_interrupt_pending, &interrupt};
}

placement_rule rule_of(const std::string& method) {
    if (method == "balance") return RULE_BALANCE;
    if (method == "greedy") return RULE_GREEDY;
    throw py::value_error("method must be 'balance' or 'greedy'");
}

int_array one_dimensional(const py::handle& x, const char* name) {
    int_array array = int_array::ensure(x);
    if (!array || array.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be a 1-D array of integers");
    }
    return array;
}

// The options of a call; `order` keeps the caller's placement alive.
engine_options options_of(int n_folds, const std::string& method,
                          const py::object& placement, bool refine,
                          std::size_t n_groups, int_array& order,
                          python_interrupt& interrupt, double max_table_bytes,
                          double size_tolerance) {
    engine_options options;
    options.max_table_bytes = max_table_bytes;
    options.size_tolerance = size_tolerance;
    options.n_folds = n_folds;
    options.rule = rule_of(method);
    options.refine = refine;
    options.order = nullptr;
    if (!placement.is_none()) {
        order = one_dimensional(placement, "placement");
        if (static_cast<std::size_t>(order.size()) != n_groups) {
            throw py::value_error("placement must be a permutation of the group ids");
        }
        options.order = order.data();
    }
    options.interrupt = interrupt_hook_of(interrupt);
    options.id_base = 0;
    return options;
}

// Runs an engine call without the GIL; an interrupt comes back as the
// Python exception that the signal handler raised (KeyboardInterrupt).
template <class Call>
void run_engine(Call call, python_interrupt& interrupt) {
    try {
        py::gil_scoped_release unlocked;
        call();
    } catch (const engine_interrupted&) {
        if (interrupt.type != nullptr) {
            PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
        } else {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
        throw py::error_already_set();
    } catch (const engine_too_costly& e) {
        // The same class as the bounds checked before the call.
        const py::object too_costly = py::module_::import("quorvel._bounds").attr("TooCostlyError");
        PyErr_SetString(too_costly.ptr(), e.what());
        throw py::error_already_set();
    }
}

// Each row's fold (0-based) from per-row stratum ids of every variable and
// group ids.
py::array_t<int> row_folds(const py::list& strata, const std::vector<std::size_t>& n_strata,
                           const py::handle& group, std::size_t n_groups, int n_folds,
                           const std::string& method, const py::object& placement,
                           bool refine, double max_table_bytes, double size_tolerance) {
    const int_array groups = one_dimensional(group, "group");
    const std::size_t n = static_cast<std::size_t>(groups.size());
    std::vector<int_array> variables;
    std::vector<const int*> stratum;
    for (const py::handle& x : strata) {
        variables.push_back(one_dimensional(x, "strata"));
        if (static_cast<std::size_t>(variables.back().size()) != n) {
            throw py::value_error("every variable of strata must be as long as group");
        }
        stratum.push_back(variables.back().data());
    }
    if (stratum.size() != n_strata.size()) {
        throw py::value_error("n_strata must hold one number per variable of strata");
    }
    python_interrupt interrupt;
    int_array order;
    const engine_options options =
        options_of(n_folds, method, placement, refine, n_groups, order, interrupt,
                   max_table_bytes, size_tolerance);
    const engine_rows rows = {n, stratum.size(), stratum.data(), n_strata.data(),
                              groups.data(), n_groups};
    py::array_t<int> folds(static_cast<py::ssize_t>(n));
    int* out = folds.mutable_data();
    run_engine([&] { engine_row_folds(rows, options, out, 0); }, interrupt);
    return folds;
}

// Each group's fold (0-based) from cells: group, global stratum id (variable
// 0's strata first) and count.
py::array_t<int> cell_folds(const py::handle& group, const py::handle& stratum,
                            const py::handle& count, std::size_t n_groups,
                            const std::vector<std::size_t>& n_strata, int n_folds,
                            const std::string& method, const py::object& placement,
                            bool refine, double max_table_bytes, double size_tolerance) {
    const int_array groups = one_dimensional(group, "group");
    const int_array strata = one_dimensional(stratum, "stratum");
    const double_array counts = double_array::ensure(count);
    const std::size_t n = static_cast<std::size_t>(groups.size());
    if (!counts || counts.ndim() != 1 || static_cast<std::size_t>(strata.size()) != n ||
        static_cast<std::size_t>(counts.size()) != n) {
        throw py::value_error("group, stratum and count must be 1-D arrays of one length");
    }
    python_interrupt interrupt;
    int_array order;
    const engine_options options =
        options_of(n_folds, method, placement, refine, n_groups, order, interrupt,
                   max_table_bytes, size_tolerance);
    const engine_cells cells = {n, groups.data(), strata.data(), counts.data(),
                                n_groups, n_strata.size(), n_strata.data()};
    py::array_t<int> folds(static_cast<py::ssize_t>(n_groups));
    int* out = folds.mutable_data();
    run_engine([&] { engine_cell_folds(cells, options, out); }, interrupt);
    return folds;
}

// The training and test rows of one fold, each in increasing order, in one
// pass over the folds: what split() yields, without the boolean masks and
// their two passes each. Every row is written to both arrays and only one
// count moves on, so the loop has no branch on the (random) fold ids; each
// array has one slot of slack for the last row's write, cut off by a view.
py::tuple fold_split(const int_array& folds, int fold, py::ssize_t test_size) {
    const py::ssize_t n = folds.size();
    if (folds.ndim() != 1 || test_size < 0 || test_size > n) {
        throw py::value_error("folds must be a 1-D array and test_size at most its length");
    }
    const int* f = folds.data();
    py::ssize_t n_test = 0;
    for (py::ssize_t i = 0; i < n; ++i) n_test += f[i] == fold;
    if (n_test != test_size) {
        throw py::value_error("test_size must be the number of rows in the fold");
    }
    py::array_t<py::ssize_t> train(n - test_size + 1);
    py::array_t<py::ssize_t> test(test_size + 1);
    py::ssize_t* to_train = train.mutable_data();
    py::ssize_t* to_test = test.mutable_data();
    {
        py::gil_scoped_release unlocked;
        py::ssize_t at_train = 0;
        py::ssize_t at_test = 0;
        for (py::ssize_t i = 0; i < n; ++i) {
            const py::ssize_t inside = f[i] == fold;
            to_test[at_test] = i;
            to_train[at_train] = i;
            at_test += inside;
            at_train += 1 - inside;
        }
    }
    const py::slice keep_train(0, n - test_size, 1);
    const py::slice keep_test(0, test_size, 1);
    return py::make_tuple(train[keep_train], test[keep_test]);
}

// Dense 0-based ids of whole-number labels by counting, as the R package
// recodes them: (ids, labels), the labels increasing and of the labels'
// type; None when they are not whole numbers within a range of at most
// max_span values. The ids are always a new array.
template <class T>
py::object recode_labels_of(const py::array_t<T, py::array::c_style>& x, double max_span) {
    const std::size_t n = static_cast<std::size_t>(x.size());
    if (n == 0 || !(max_span >= 1.0)) return py::none();
    const T* values = x.data();
    python_interrupt interrupt;
    const interrupt_hook hook = interrupt_hook_of(interrupt);
    whole_number_range range = {false, 0.0, 0, 0};
    std::vector<int> rank;
    std::size_t distinct = 0;
    run_engine([&] {
        range = scan_whole_numbers(values, n, whole_number_span_bound(max_span), hook);
        if (range.usable) distinct = rank_whole_numbers(values, n, range, rank, hook);
    }, interrupt);
    if (!range.usable) return py::none();
    py::array_t<T> labels(static_cast<py::ssize_t>(distinct));
    T* label = labels.mutable_data();
    for (std::size_t v = 0, j = 0; v < range.span; ++v) {
        if (rank[v] == 0) continue;
        label[j++] = whole_number_label<T>(range, v);
    }
    py::array_t<int> ids(static_cast<py::ssize_t>(n));
    int* id = ids.mutable_data();
    run_engine([&] { write_whole_number_ids(values, n, range, rank, id, hook, 0); },
               interrupt);
    return py::make_tuple(ids, labels);
}

template <class T>
bool recode_as(const py::array& x, double max_span, py::object& result) {
    if (!py::array_t<T, py::array::c_style>::check_(x)) return false;
    result = recode_labels_of<T>(py::array_t<T, py::array::c_style>::ensure(x), max_span);
    return true;
}

// Labels of any integer kind (native byte order, contiguous) or float64;
// TypeError for other arrays, which the caller converts first.
py::object recode_whole_numbers(const py::array& x, double max_span) {
    if (x.ndim() != 1) throw py::value_error("x must be a 1-D array");
    py::object result;
    if (recode_as<double>(x, max_span, result) || recode_as<std::int8_t>(x, max_span, result) ||
        recode_as<std::int16_t>(x, max_span, result) ||
        recode_as<std::int32_t>(x, max_span, result) ||
        recode_as<std::int64_t>(x, max_span, result) ||
        recode_as<std::uint8_t>(x, max_span, result) ||
        recode_as<std::uint16_t>(x, max_span, result) ||
        recode_as<std::uint32_t>(x, max_span, result) ||
        recode_as<std::uint64_t>(x, max_span, result)) {
        return result;
    }
    throw py::type_error("x must be a contiguous array of integers or float64 in native byte order");
}

// The holdout's folds, the repeats' group deviation and the figures of
// fold_balance(): rules both packages share, computed by the engine. Their
// input errors (std::invalid_argument) are raised as ValueError.

// Positions (from 0, increasing) of the folds whose total comes closest to
// target rows (closest_fold_subset.h).
py::array_t<py::ssize_t> closest_folds(const double_array& sizes, double target,
                                       bool allow_all) {
    if (sizes.ndim() != 1) throw py::value_error("sizes must be a 1-D array");
    const double* size = sizes.data();
    const std::size_t n_folds = static_cast<std::size_t>(sizes.size());
    std::vector<std::size_t> chosen;
    {
        py::gil_scoped_release unlocked;
        chosen = closest_fold_subset(size, n_folds, target, allow_all);
    }
    py::array_t<py::ssize_t> folds(static_cast<py::ssize_t>(chosen.size()));
    py::ssize_t* out = folds.mutable_data();
    for (std::size_t i = 0; i < chosen.size(); ++i) out[i] = static_cast<py::ssize_t>(chosen[i]);
    return folds;
}

// (m, k): the fraction of folds for a holdout of share target
// (holdout_fraction.h).
py::tuple holdout_fraction_of(double target, int max_k) {
    const holdout_fraction fraction = closest_holdout_fraction(target, max_k);
    return py::make_tuple(fraction.m, fraction.k);
}

// Each group's deviation (group_deviation.h) from 0-based stratum ids (one
// array per variable) and group ids.
py::array_t<double> group_deviation_of(const py::list& strata,
                                       const std::vector<std::size_t>& n_strata,
                                       const py::handle& group, std::size_t n_groups,
                                       int n_folds) {
    const int_array groups = one_dimensional(group, "group");
    const std::size_t n = static_cast<std::size_t>(groups.size());
    std::vector<int_array> variables;
    std::vector<const int*> stratum;
    for (const py::handle& x : strata) {
        variables.push_back(one_dimensional(x, "strata"));
        if (static_cast<std::size_t>(variables.back().size()) != n) {
            throw py::value_error("every variable of strata must be as long as group");
        }
        stratum.push_back(variables.back().data());
    }
    if (stratum.size() != n_strata.size()) {
        throw py::value_error("n_strata must hold one number per variable of strata");
    }
    py::array_t<double> deviation(static_cast<py::ssize_t>(n_groups));
    double* out = deviation.mutable_data();
    const int* group_id = groups.data();
    {
        py::gil_scoped_release unlocked;
        group_deviation(stratum.data(), n_strata.data(), stratum.size(), group_id, n,
                        n_groups, n_folds, 0, out);
    }
    return deviation;
}

// The figures of fold_balance() (fold_balance_figures.h) from counts of
// shape (strata, folds), every variable's strata one after another, first
// the offsets of the variables' strata (0, ..., number of strata), and
// sizes, each fold's observations for the sides of a split or None. Returns
// (stratum_sd, variable_criterion, criterion, variable_floor, floor).
py::tuple fold_balance_figures(const double_array& counts, const std::vector<std::size_t>& first,
                               const py::object& sizes) {
    if (counts.ndim() != 2 || first.size() < 2 ||
        first.back() != static_cast<std::size_t>(counts.shape(0))) {
        throw py::value_error("counts must be a 2-D array of strata by folds and first the "
                              "offsets of the variables' strata, ending at their number");
    }
    const std::size_t n_strata = static_cast<std::size_t>(counts.shape(0));
    const std::size_t n_folds = static_cast<std::size_t>(counts.shape(1));
    double_array fold_sizes;
    if (!sizes.is_none()) {
        fold_sizes = double_array::ensure(sizes);
        if (!fold_sizes || fold_sizes.ndim() != 1 ||
            static_cast<std::size_t>(fold_sizes.size()) != n_folds) {
            throw py::value_error("sizes must hold one size per fold");
        }
    }
    const std::size_t n_variables = first.size() - 1;
    const fold_count_table table = {counts.data(), n_folds, first.data(), n_variables,
                                    sizes.is_none() ? nullptr : fold_sizes.data()};
    py::array_t<double> stratum_sd(static_cast<py::ssize_t>(n_strata));
    py::array_t<double> variable_criterion(static_cast<py::ssize_t>(n_variables));
    py::array_t<double> variable_floor(static_cast<py::ssize_t>(n_variables));
    const double criterion =
        fold_balance_criterion(table, stratum_sd.mutable_data(), variable_criterion.mutable_data());
    const double lowest = fold_balance_floor(table, variable_floor.mutable_data());
    return py::make_tuple(stratum_sd, variable_criterion, criterion, variable_floor, lowest);
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "quorvel's engine: placement and refinement of whole groups";
    m.def("row_folds", &row_folds, py::arg("strata"), py::arg("n_strata"),
          py::arg("group"), py::arg("n_groups"), py::arg("n_folds"), py::arg("method"),
          py::arg("placement"), py::arg("refine"), py::arg("max_table_bytes") = 2147483648.0,
          py::arg("size_tolerance") = 0.01,
          "Each row's fold (0-based) from 0-based stratum ids (one array per "
          "variable) and group ids.");
    m.def("cell_folds", &cell_folds, py::arg("group"), py::arg("stratum"), py::arg("count"),
          py::arg("n_groups"), py::arg("n_strata"), py::arg("n_folds"), py::arg("method"),
          py::arg("placement"), py::arg("refine"), py::arg("max_table_bytes") = 2147483648.0,
          py::arg("size_tolerance") = 0.01,
          "Each group's fold (0-based) from cells of (group, stratum, count); "
          "stratum ids are global over the variables.");
    m.def("recode_whole_numbers", &recode_whole_numbers, py::arg("x"), py::arg("max_span"),
          "(ids, labels) of whole-number labels (any integer kind or float64) by "
          "counting, or None.");
    m.def("fold_split", &fold_split, py::arg("folds"), py::arg("fold"), py::arg("test_size"),
          "(train, test): the rows outside and inside one fold, in increasing order.");
    m.def("closest_fold_subset", &closest_folds, py::arg("sizes"), py::arg("target"),
          py::arg("allow_all") = false,
          "Positions of the folds whose total comes closest to target rows: never none, "
          "nor all unless allow_all.");
    m.def("holdout_fraction", &holdout_fraction_of, py::arg("target"), py::arg("max_k"),
          "(m, k): the fraction of k folds to hold out for a share target of the rows.");
    m.attr("holdout_fraction_tolerance") = holdout_fraction_tolerance;
    m.def("far_from_target", &far_from_target, py::arg("share"), py::arg("target"),
          "Whether share is off by more than a quarter of the smaller side's target share.");
    m.def("group_deviation", &group_deviation_of, py::arg("strata"), py::arg("n_strata"),
          py::arg("group"), py::arg("n_groups"), py::arg("n_folds"),
          "Per group, the sum over the strata of every variable of (k c - N)^2.");
    m.def("fold_balance_figures", &fold_balance_figures, py::arg("counts"), py::arg("first"),
          py::arg("sizes") = py::none(),
          "(stratum_sd, variable_criterion, criterion, variable_floor, floor) of a table "
          "of counts, strata by folds.");
}
