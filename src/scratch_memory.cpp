#include "scratch_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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
// Mapped arrays start at one large page.
const std::size_t large_page = scratch_page_from;

bool is_mapped(std::size_t bytes) { return bytes >= scratch_page_from; }

// Whole small pages: the array's whole large pages are backed by large
// pages, the rest of it by small ones, and nothing is mapped beyond it.
std::size_t mapped_length(std::size_t bytes) {
    const std::size_t small_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + small_page - 1) / small_page * small_page;
}

// A mapping aligned to a large page: one page more is mapped and the
// unaligned ends are given back.
void* map_aligned(std::size_t length) {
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
#endif

}  // namespace

void* scratch_allocate(std::size_t bytes) {
#if defined(QUORVEL_MAPPED_SCRATCH)
    if (is_mapped(bytes)) {
        if (bytes > std::size_t(-1) - 2 * large_page) throw std::bad_alloc();
        return map_aligned(mapped_length(bytes));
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
        munmap(memory, mapped_length(bytes));
        return;
    }
#endif
    std::free(memory);
}
