// Python's glue to the engine's entry (fold_engine.h): the same counting,
// default order, placement and refinement as the R package runs, on numpy
// arrays, with ids from 0.
//
// The engine runs without the GIL, so another Python thread may write into
// the arrays it reads. The Python code hands it only arrays of its own (the
// recoded ids, never the caller's labels), and the engine still refuses ids
// out of range (an engine_error of kind ENGINE_BAD_ARGUMENT, raised as
// ValueError), so no call reaches memory outside the arrays. The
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

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_error.h"
#include "fold_engine.h"
#include "quantile_cuts.h"
#include "option_limits.h"
#include "recode_labels.h"
#include "work_bounds.h"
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
    placement_rule rule;
    if (placement_rule_named(method, &rule)) return rule;
    throw py::value_error("method must be 'balance' or 'greedy'");
}

// quorvel.TooCostlyError, a ValueError made by this module (PYBIND11_MODULE
// below): the engine's refusals and the Python code's own are of one class.
// The type lives as long as the interpreter; the module holds a reference.
PyObject* too_costly_type = nullptr;

const char* const bound_names[] = {"none", "steps", "table_bytes", "refine_tables"};
const char* const cause_names[] = {"generic", "many_strata", "many_folds"};

// A cost report as a dict: exceeded ("none", "steps", "table_bytes" or
// "refine_tables"), steps, table_bytes, limit, cause ("generic",
// "many_strata" or "many_folds") and variable (from 0).
py::dict cost_report_dict(const cost_report& report) {
    py::dict d;
    d["exceeded"] = bound_names[report.exceeded];
    d["steps"] = report.steps;
    d["table_bytes"] = report.table_bytes;
    d["limit"] = report.limit;
    d["cause"] = cause_names[report.cause];
    d["variable"] = report.variable;
    return d;
}

// Raises TooCostlyError with the engine's message; its attribute `cost`
// holds the figures (cost_report_dict), which the Python code words.
[[noreturn]] void raise_too_costly(const engine_error& e) {
    const auto* costly = dynamic_cast<const engine_too_costly*>(&e);
    const cost_report none = {BOUND_NONE, 0.0, 0.0, 0.0, CAUSE_GENERIC, 0};
    py::object error = py::reinterpret_borrow<py::object>(too_costly_type)(e.what());
    error.attr("cost") = cost_report_dict(costly != nullptr ? costly->report() : none);
    PyErr_SetObject(too_costly_type, error.ptr());
    throw py::error_already_set();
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
                          python_interrupt& interrupt, double max_steps,
                          double max_table_bytes, double size_tolerance) {
    engine_options options;
    options.max_steps = max_steps;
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

// Runs an engine call without the GIL and raises its errors by their kind:
// an interrupt as the Python exception that the signal handler raised
// (KeyboardInterrupt), too costly as TooCostlyError, a bad argument as
// ValueError.
template <class Call>
void run_engine(Call call, python_interrupt& interrupt) {
    try {
        py::gil_scoped_release unlocked;
        call();
    } catch (const engine_error& e) {
        switch (e.kind()) {
        case ENGINE_INTERRUPTED:
            if (interrupt.type != nullptr) {
                PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
            } else {
                PyErr_SetNone(PyExc_KeyboardInterrupt);
            }
            throw py::error_already_set();
        case ENGINE_TOO_COSTLY:
            raise_too_costly(e);
        case ENGINE_BAD_ARGUMENT:
        default:
            throw py::value_error(e.what());
        }
    }
}

// The stratum ids of every variable, each as long as the groups: the arrays
// (kept alive while the engine reads them) and their data.
struct strata_arrays {
    std::vector<int_array> variables;
    std::vector<const int*> stratum;
};

strata_arrays strata_argument(const py::list& strata, std::size_t n, std::size_t n_variables) {
    strata_arrays arrays;
    for (const py::handle& x : strata) {
        arrays.variables.push_back(one_dimensional(x, "strata"));
        if (static_cast<std::size_t>(arrays.variables.back().size()) != n) {
            throw py::value_error("every variable of strata must be as long as group");
        }
        arrays.stratum.push_back(arrays.variables.back().data());
    }
    if (arrays.stratum.size() != n_variables) {
        throw py::value_error("n_strata must hold one number per variable of strata");
    }
    return arrays;
}

// Each row's fold (0-based) from per-row stratum ids of every variable and
// group ids.
py::array_t<int> row_folds(const py::list& strata, const std::vector<std::size_t>& n_strata,
                           const py::handle& group, std::size_t n_groups, int n_folds,
                           const std::string& method, const py::object& placement,
                           bool refine, double max_steps, double max_table_bytes,
                           double size_tolerance) {
    const int_array groups = one_dimensional(group, "group");
    const std::size_t n = static_cast<std::size_t>(groups.size());
    const strata_arrays arrays = strata_argument(strata, n, n_strata.size());
    const std::vector<const int*>& stratum = arrays.stratum;
    python_interrupt interrupt;
    int_array order;
    const engine_options options =
        options_of(n_folds, method, placement, refine, n_groups, order, interrupt,
                   max_steps, max_table_bytes, size_tolerance);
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
                            bool refine, double max_steps, double max_table_bytes,
                            double size_tolerance) {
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
                   max_steps, max_table_bytes, size_tolerance);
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

// The quantile cuts of a numeric variable from its sorted distinct values and
// the rows of each (quantile_cuts.h), at `bins` bins.
py::array_t<double> quantile_cuts_of(const double_array& distinct, const double_array& weight,
                                     std::size_t bins) {
    if (distinct.ndim() != 1 || weight.ndim() != 1 || distinct.size() != weight.size()) {
        throw py::value_error("distinct and weight must be 1-D arrays of one length");
    }
    std::vector<double> cuts(bins > 0 ? bins - 1 : 0);
    const std::size_t n_cuts = quantile_cuts(distinct.data(), weight.data(),
                                             static_cast<std::size_t>(distinct.size()), bins,
                                             cuts.data());
    py::array_t<double> result(static_cast<py::ssize_t>(n_cuts));
    std::copy(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(n_cuts),
              result.mutable_data());
    return result;
}

// The bin (from 1) of each value between the cuts, intervals open on the left.
py::array_t<int> quantile_bins_of(const double_array& x, const double_array& cuts) {
    if (x.ndim() != 1 || cuts.ndim() != 1) throw py::value_error("x and cuts must be 1-D arrays");
    py::array_t<int> bin(x.size());
    quantile_bins(x.data(), static_cast<std::size_t>(x.size()), cuts.data(),
                  static_cast<std::size_t>(cuts.size()), bin.mutable_data());
    return bin;
}

// Whether a value of an option is valid: name is "method", "size_tolerance"
// or "bound" (max_steps, max_table_bytes). The Python code has checked the
// value's type.
bool option_valid(const std::string& name, const py::object& value) {
    if (name == "method") {
        placement_rule rule;
        return placement_rule_named(value.cast<std::string>(), &rule);
    }
    if (name == "size_tolerance") return size_tolerance_valid(value.cast<double>());
    if (name == "bound") return cost_bound_valid(value.cast<double>());
    throw py::value_error("no option named " + name);
}

// The cost of one placement (n_repeats = 1) or of n_repeats placements
// against the bounds, as cost_report_dict().
py::dict placement_cost_of(double n, std::size_t n_groups,
                           const std::vector<std::size_t>& n_strata, int n_folds,
                           const std::string& method, double max_steps,
                           double max_table_bytes, double n_repeats) {
    if (n_groups < 1 || n_folds < 1 || n_strata.empty()) {
        throw py::value_error("n_groups, n_folds and each n_strata must be at least 1");
    }
    const work_size size = {n, n_groups, n_strata.size(), n_strata.data(), n_folds,
                            rule_of(method)};
    if (n_repeats == 1) return cost_report_dict(placement_cost(size, max_steps, max_table_bytes));
    return cost_report_dict(repeat_cost(size, n_repeats, max_steps, max_table_bytes));
}

// The holdout's folds, the repeats' group deviation and the figures of
// fold_balance(): rules both packages share, computed by the engine. Their
// errors reach Python by their kind, through the module's translator.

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
    const strata_arrays arrays = strata_argument(strata, n, n_strata.size());
    const std::vector<const int*>& stratum = arrays.stratum;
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
    too_costly_type = PyErr_NewExceptionWithDoc(
        "quorvel.TooCostlyError",
        "The placement would take far longer, or far more memory, than is\n"
        "sensible; the message names the cause, the remedy and the bound.",
        PyExc_ValueError, nullptr);
    if (too_costly_type == nullptr) throw py::error_already_set();
    m.add_object("TooCostlyError", py::reinterpret_borrow<py::object>(too_costly_type));
    // Engine errors of the calls that need no interrupt hook (the holdout's
    // folds, group deviations, balance figures, quantile cuts) reach Python
    // by their kind, as run_engine() raises them.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const engine_error& e) {
            switch (e.kind()) {
            case ENGINE_INTERRUPTED:
                PyErr_SetNone(PyExc_KeyboardInterrupt);
                return;
            case ENGINE_TOO_COSTLY:
                try {
                    raise_too_costly(e);
                } catch (const py::error_already_set& raised) {
                    py::error_already_set pending = raised;
                    pending.restore();
                }
                return;
            case ENGINE_BAD_ARGUMENT:
            default:
                PyErr_SetString(PyExc_ValueError, e.what());
                return;
            }
        }
    });
    py::tuple methods(n_placement_methods);
    for (std::size_t i = 0; i < n_placement_methods; ++i) {
        methods[i] = py::str(placement_method_names[i]);
    }
    m.attr("PLACEMENT_METHODS") = methods;
    m.attr("MIN_SIZE_TOLERANCE") = min_size_tolerance;
    m.attr("DEFAULT_MAX_STEPS") = default_max_steps;
    m.attr("DEFAULT_MAX_TABLE_BYTES") = default_max_table_bytes;
    m.attr("MAX_UNBINNED_VALUES") = max_unbinned_values;
    m.def("option_valid", &option_valid, py::arg("name"), py::arg("value"),
          "Whether a value of option name ('method', 'size_tolerance' or 'bound') is valid.");
    m.def("one_group_per_fold", &one_group_per_fold, py::arg("n_folds"), py::arg("n_groups"),
          "Whether n_folds folds of n_groups groups hold one group each.");
    m.def("many_strata_bound", &many_strata_bound, py::arg("n"),
          "More strata than this among n observations look continuous.");
    m.def("placement_cost", &placement_cost_of, py::arg("n"), py::arg("n_groups"),
          py::arg("n_strata"), py::arg("n_folds"), py::arg("method"), py::arg("max_steps"),
          py::arg("max_table_bytes"), py::arg("n_repeats") = 1.0,
          "The estimated cost of one placement (or n_repeats) against the bounds: "
          "a dict of exceeded, steps, table_bytes, limit, cause and variable.");
    m.def("row_folds", &row_folds, py::arg("strata"), py::arg("n_strata"),
          py::arg("group"), py::arg("n_groups"), py::arg("n_folds"), py::arg("method"),
          py::arg("placement"), py::arg("refine"), py::kw_only(), py::arg("max_steps"),
          py::arg("max_table_bytes"), py::arg("size_tolerance") = 0.01,
          "Each row's fold (0-based) from 0-based stratum ids (one array per "
          "variable) and group ids.");
    m.def("cell_folds", &cell_folds, py::arg("group"), py::arg("stratum"), py::arg("count"),
          py::arg("n_groups"), py::arg("n_strata"), py::arg("n_folds"), py::arg("method"),
          py::arg("placement"), py::arg("refine"), py::kw_only(), py::arg("max_steps"),
          py::arg("max_table_bytes"), py::arg("size_tolerance") = 0.01,
          "Each group's fold (0-based) from cells of (group, stratum, count); "
          "stratum ids are global over the variables.");
    m.def("recode_whole_numbers", &recode_whole_numbers, py::arg("x"), py::arg("max_span"),
          "(ids, labels) of whole-number labels (any integer kind or float64) by "
          "counting, or None.");
    m.def("fold_split", &fold_split, py::arg("folds"), py::arg("fold"), py::arg("test_size"),
          "(train, test): the rows outside and inside one fold, in increasing order.");
    m.def("quantile_cuts", &quantile_cuts_of, py::arg("distinct"), py::arg("weight"),
          py::arg("bins"),
          "The distinct cuts of R's type-7 quantiles at 1/bins, ..., (bins - 1)/bins of "
          "the rows behind sorted distinct values and their counts.");
    m.def("quantile_bins", &quantile_bins_of, py::arg("x"), py::arg("cuts"),
          "The bin (from 1) of each value between increasing cuts, intervals open on "
          "the left.");
    m.def("closest_fold_subset", &closest_folds, py::arg("sizes"), py::arg("target"),
          py::arg("allow_all") = false,
          "Positions of the folds whose total comes closest to target rows: never none, "
          "nor all unless allow_all.");
    m.def("holdout_fraction", &holdout_fraction_of, py::arg("target"), py::arg("max_k"),
          "(m, k): the fraction of k folds to hold out for a share target of the rows.");
    m.attr("holdout_fraction_tolerance") = holdout_fraction_tolerance;
    m.def("holdout_max_parts", &holdout_max_parts, py::arg("n_groups"),
          "The most folds behind a holdout among n_groups groups.");
    m.def("holdout_parts_limit", &holdout_parts_limit, py::arg("target"), py::arg("n_groups"),
          "Whether the cap on the folds, not the groups' sizes, keeps a holdout from "
          "a share target.");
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
