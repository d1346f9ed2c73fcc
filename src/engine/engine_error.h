// The engine's errors carry a kind, so that each glue maps it to its own
// language's condition by a code, whatever the exception's C++ name:
// - ENGINE_BAD_ARGUMENT: input the engine refuses; the message is meant for
//   the caller (R: an error; Python: ValueError);
// - ENGINE_TOO_COSTLY: the work or the memory would exceed the caller's
//   bound (R: class "quorvel_too_costly"; Python: TooCostlyError);
// - ENGINE_INTERRUPTED: the interrupt hook asked to stop (R: an interrupt;
//   Python: KeyboardInterrupt).
// Throw sites throw the small classes below; glues catch engine_error and
// switch on kind().
#ifndef QUORVEL_ENGINE_ERROR_H
#define QUORVEL_ENGINE_ERROR_H

#include <cstddef>
#include <stdexcept>
#include <string>

enum engine_error_kind {
    ENGINE_BAD_ARGUMENT = 1,
    ENGINE_TOO_COSTLY = 2,
    ENGINE_INTERRUPTED = 3
};

class engine_error : public std::runtime_error {
public:
    engine_error(engine_error_kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    engine_error_kind kind() const { return kind_; }

private:
    engine_error_kind kind_;
};

class engine_input_error : public engine_error {
public:
    explicit engine_input_error(const std::string& message)
        : engine_error(ENGINE_BAD_ARGUMENT, message) {}
};

// What exceeded a bound: the estimate of the placement's steps, the
// estimate of its tables, or the refinement's tables once counted.
enum cost_bound {
    BOUND_NONE = 0,
    BOUND_STEPS = 1,
    BOUND_TABLE_BYTES = 2,
    BOUND_REFINE_TABLES = 3
};

// Why a placement costs so much: one variable with many strata (they look
// continuous), many folds for "balance" (its cost grows with their square)
// or the size of the problem as a whole.
enum cost_cause {
    CAUSE_GENERIC = 0,
    CAUSE_MANY_STRATA = 1,
    CAUSE_MANY_FOLDS = 2
};

// The figures behind a refusal, for the glue's host to word the message.
struct cost_report {
    cost_bound exceeded;
    double steps;            // estimated steps
    double table_bytes;      // estimated (or counted) table bytes
    double limit;            // the bound exceeded
    cost_cause cause;
    std::size_t variable;    // with CAUSE_MANY_STRATA: the variable, from 0
};

class engine_too_costly : public engine_error {
public:
    engine_too_costly(const std::string& message, const cost_report& report)
        : engine_error(ENGINE_TOO_COSTLY, message), report_(report) {}
    const cost_report& report() const { return report_; }

private:
    cost_report report_;
};

class engine_interrupted : public engine_error {
public:
    engine_interrupted() : engine_error(ENGINE_INTERRUPTED, "interrupted") {}
};

#endif
