#include "scratch_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <pthread.h>
#include <unistd.h>
#include <iterator>
#include <map>
#include <mutex>
#endif

// Mapped scratch needs the system's large-page advice; under the address
// sanitizer every array comes from the heap and goes back to it at once,
// where overruns and uses after release are caught.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define QUORVEL_KEPT_SCRATCH 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef QUORVEL_KEPT_SCRATCH
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QUORVEL_KEPT_SCRATCH
#endif
#endif

namespace {

#if defined(QUORVEL_KEPT_SCRATCH)
const std::size_t large_page = scratch_page_from;

bool is_kept(std::size_t bytes) { return bytes >= scratch_keep_from; }

std::size_t small_page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Whole small pages: an array's whole large pages are backed by large
// pages, the rest of it by small ones, and nothing is mapped beyond it.
std::size_t mapped_length(std::size_t bytes) {
    return (bytes + small_page() - 1) / small_page() * small_page();
}

// A new mapping; from a large page on, aligned to one (one page more is
// mapped and the unaligned ends are given back).
void* map_new(std::size_t length) {
    if (length < large_page) {
        void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return memory;
    }
    void* raw = mmap(nullptr, length + large_page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (at + large_page - 1) / large_page * large_page;
    const std::size_t head = static_cast<std::size_t>(start - at);
    if (head > 0) munmap(raw, head);
    if (large_page - head > 0) {
        munmap(reinterpret_cast<void*>(start + length), large_page - head);
    }
    void* memory = reinterpret_cast<void*>(start);
    // Advice only: without large pages the mapping works in small ones.
    madvise(memory, length, MADV_HUGEPAGE);
    return memory;
}

// Pages given back, kept for later arrays of the same call or the next:
// their pages stay backed, so reusing them costs no page faults. They are
// kept as ranges of addresses, adjacent ranges merged; an array takes the
// smallest range that holds it, and the rest of the range stays kept, much
// as a heap reuses its free memory. Kept and in use together they never
// hold more than an eighth above the most the arrays alone have held at
// once, nor more than scratch_kept_bytes beyond the arrays in use: the
// excess goes back to the system from the end of the largest range. (Kept
// on the C library's heap instead, they would hold its memory in ways that
// make the host's own large allocations fault their pages in again.)
class kept_pages {
public:
    kept_pages() = default;
    kept_pages(const kept_pages&) = delete;
    kept_pages& operator=(const kept_pages&) = delete;
    ~kept_pages() {
        for (const auto& range : ranges_) {
            munmap(reinterpret_cast<void*>(range.first), range.second);
        }
    }

    // Kept pages for length bytes (whole pages); null when no range holds
    // them, and the caller maps new ones. Either way the length counts as
    // in use from here on.
    void* take(std::size_t length) {
        std::lock_guard<std::mutex> hold(lock_);
        in_use_ += length;
        if (in_use_ > peak_) peak_ = in_use_;
        void* memory = take_range(length);
        if (memory == nullptr) give_back_excess();
        return memory;
    }

    void hold_for_fork() { lock_.lock(); }
    void release_after_fork() { lock_.unlock(); }

    // A length taken but not mapped after all.
    void forget(std::size_t length) noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        in_use_ -= length;
    }

    void give(void* memory, std::size_t length) noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        in_use_ -= length;
        try {
            add_range(reinterpret_cast<std::uintptr_t>(memory), length);
        } catch (...) {
            munmap(memory, length);
            return;
        }
        kept_ += length;
        give_back_excess();
    }

private:
    void* take_range(std::size_t length) {
        auto best = ranges_.end();
        for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
            if (it->second >= length && (best == ranges_.end() || it->second < best->second)) {
                best = it;
            }
        }
        if (best == ranges_.end()) return nullptr;
        const std::uintptr_t start = best->first;
        const std::size_t rest = best->second - length;
        ranges_.erase(best);
        kept_ -= length;
        if (rest > 0) {
            try {
                ranges_[start + length] = rest;
            } catch (...) {
                munmap(reinterpret_cast<void*>(start + length), rest);
                kept_ -= rest;
            }
        }
        return reinterpret_cast<void*>(start);
    }

    // Merged with the ranges just before and just after it.
    void add_range(std::uintptr_t start, std::size_t length) {
        auto next = ranges_.lower_bound(start);
        if (next != ranges_.begin()) {
            auto before = std::prev(next);
            if (before->first + before->second == start) {
                start = before->first;
                length += before->second;
                ranges_.erase(before);
            }
        }
        if (next != ranges_.end() && start + length == next->first) {
            length += next->second;
            ranges_.erase(next);
        }
        ranges_[start] = length;
    }

    void give_back_excess() noexcept {
        for (;;) {
            // An eighth of slack (whole pages) spares the faults of ranges
            // too short for the next array.
            const std::size_t bound = peak_ + peak_ / 8 / small_page() * small_page();
            std::size_t excess = 0;
            if (kept_ + in_use_ > bound) excess = kept_ + in_use_ - bound;
            if (kept_ > scratch_kept_bytes && kept_ - scratch_kept_bytes > excess) {
                excess = kept_ - scratch_kept_bytes;
            }
            if (excess == 0 || ranges_.empty()) return;
            auto largest = ranges_.begin();
            for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
                if (it->second > largest->second) largest = it;
            }
            // Whole pages: every kept size is.
            const std::size_t cut = excess < largest->second ? excess : largest->second;
            munmap(reinterpret_cast<void*>(largest->first + largest->second - cut), cut);
            kept_ -= cut;
            if (cut == largest->second) {
                ranges_.erase(largest);
            } else {
                largest->second -= cut;
            }
        }
    }

    std::mutex lock_;
    std::map<std::uintptr_t, std::size_t> ranges_;  // start -> length
    std::size_t kept_ = 0;    // bytes in ranges_
    std::size_t in_use_ = 0;  // bytes of mapped arrays in use
    std::size_t peak_ = 0;    // the most in use at once so far
};

// One per process, as the C library's heap is; emptied when the library is
// unloaded (no array outlives a call). Held across a fork, as the C
// library holds its heap, so that a child never inherits it locked by a
// thread it does not have.
kept_pages& kept() {
    static kept_pages pages;
    static const int fork_handlers = pthread_atfork(
        [] { kept().hold_for_fork(); }, [] { kept().release_after_fork(); },
        [] { kept().release_after_fork(); });
    (void)fork_handlers;
    return pages;
}
#endif

}  // namespace

void* scratch_allocate(std::size_t bytes) {
#if defined(QUORVEL_KEPT_SCRATCH)
    if (is_kept(bytes)) {
        if (bytes > std::size_t(-1) - 2 * large_page) throw std::bad_alloc();
        const std::size_t length = mapped_length(bytes);
        void* memory = kept().take(length);
        if (memory != nullptr) return memory;
        try {
            return map_new(length);
        } catch (...) {
            kept().forget(length);
            throw;
        }
    }
#endif
    void* memory = std::malloc(bytes > 0 ? bytes : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void scratch_release(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
#if defined(QUORVEL_KEPT_SCRATCH)
    if (is_kept(bytes)) {
        kept().give(memory, mapped_length(bytes));
        return;
    }
#endif
    std::free(memory);
}
