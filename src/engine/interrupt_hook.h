// Interrupts of long native loops without any R (or Python) header: the
// caller passes a hook that says whether the user asked to stop, and the
// engine polls it every so many units of work and throws engine_interrupted
// when it says so. The hook must return, never jump out of the engine's
// frames; the glue catches the exception and hands the interrupt to its host.
#ifndef QUORVEL_INTERRUPT_HOOK_H
#define QUORVEL_INTERRUPT_HOOK_H

#include <cstddef>
#include "engine_error.h"

// pending(context) returns true when the caller wants the work stopped. A
// null pending function means never.
struct interrupt_hook {
    bool (*pending)(void* context);
    void* context;
};

const interrupt_hook no_interrupt = {nullptr, nullptr};

// engine_interrupted (engine_error.h) is thrown when the hook reports an
// interrupt. Outputs that the throwing function documents as written at the
// end only are left as they were.

// Polls a hook once per `interval` units of work (a unit is about one simple
// operation: a count read, a share compared), so that with a hook that costs
// a microsecond the polls take a negligible share of the time and come every
// millisecond or so.
class interrupt_poll {
public:
    static const std::size_t default_interval = std::size_t(1) << 17;

    explicit interrupt_poll(const interrupt_hook& hook,
                            std::size_t interval = default_interval)
        : hook_(hook), interval_(interval), left_(interval) {}

    // Counts `work` units done; polls the hook when the interval is spent.
    void operator()(std::size_t work = 1) {
        if (hook_.pending == nullptr) return;
        if (work < left_) {
            left_ -= work;
            return;
        }
        left_ = interval_;
        if (hook_.pending(hook_.context)) throw engine_interrupted();
    }

    // Polls the hook now, whatever the work done.
    void now() {
        left_ = interval_;
        if (hook_.pending != nullptr && hook_.pending(hook_.context)) {
            throw engine_interrupted();
        }
    }

private:
    interrupt_hook hook_;
    std::size_t interval_;
    std::size_t left_;
};

#endif
