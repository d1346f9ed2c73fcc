#include "scratch_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#include <mutex>
#include <vector>
#endif

// Mapped scratch needs the system's large-page advice; under the address
// sanitizer every array stays on the heap, where overruns are caught.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define QUORVEL_MAPPED_SCRATCH 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef QUORVEL_MAPPED_SCRATCH
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QUORVEL_MAPPED_SCRATCH
#endif
#endif

namespace {

#if defined(QUORVEL_MAPPED_SCRATCH)
const std::size_t large_page = scratch_page_from;

bool is_mapped(std::size_t bytes) { return bytes >= scratch_map_from; }

// Whole small pages: an array's whole large pages are backed by large
// pages, the rest of it by small ones, and nothing is mapped beyond it.
std::size_t mapped_length(std::size_t bytes) {
    const std::size_t small_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + small_page - 1) / small_page * small_page;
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

// Mappings given back, kept for the arrays of later calls, most recent
// last: their pages stay backed, so reusing them costs no page faults. At
// most scratch_kept_bytes are kept; the oldest go first.
class kept_mappings {
public:
    kept_mappings() = default;
    kept_mappings(const kept_mappings&) = delete;
    kept_mappings& operator=(const kept_mappings&) = delete;
    ~kept_mappings() {
        for (const mapping& m : kept_) munmap(m.memory, m.length);
    }

    // A kept mapping of at least length bytes and at most four times that,
    // the smallest such, cut to length; null when there is none.
    void* take(std::size_t length) {
        std::lock_guard<std::mutex> hold(lock_);
        std::size_t best = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const std::size_t have = kept_[i].length;
            if (have >= length && have / 4 <= length &&
                (best == kept_.size() || have < kept_[best].length)) {
                best = i;
            }
        }
        if (best == kept_.size()) return nullptr;
        const mapping found = kept_[best];
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
        bytes_ -= found.length;
        if (found.length > length) {
            munmap(static_cast<char*>(found.memory) + length, found.length - length);
        }
        return found.memory;
    }

    void give(void* memory, std::size_t length) noexcept {
        if (length > scratch_kept_bytes) {
            munmap(memory, length);
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        while (bytes_ + length > scratch_kept_bytes) {
            munmap(kept_.front().memory, kept_.front().length);
            bytes_ -= kept_.front().length;
            kept_.erase(kept_.begin());
        }
        try {
            kept_.push_back(mapping{memory, length});
        } catch (...) {
            munmap(memory, length);
            return;
        }
        bytes_ += length;
    }

private:
    struct mapping {
        void* memory;
        std::size_t length;
    };
    std::mutex lock_;
    std::vector<mapping> kept_;
    std::size_t bytes_ = 0;
};

// One per process, as the C library's heap is; emptied when the library is
// unloaded (no array outlives a call).
kept_mappings& kept() {
    static kept_mappings mappings;
    return mappings;
}
#endif

}  // namespace

void* scratch_allocate(std::size_t bytes) {
#if defined(QUORVEL_MAPPED_SCRATCH)
    if (is_mapped(bytes)) {
        if (bytes > std::size_t(-1) - 2 * large_page) throw std::bad_alloc();
        const std::size_t length = mapped_length(bytes);
        void* memory = kept().take(length);
        return memory != nullptr ? memory : map_new(length);
    }
#endif
    void* memory = std::malloc(bytes > 0 ? bytes : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void scratch_release(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
#if defined(QUORVEL_MAPPED_SCRATCH)
    if (is_mapped(bytes)) {
        kept().give(memory, mapped_length(bytes));
        return;
    }
#endif
    std::free(memory);
}
