// Working memory of one engine call. The large arrays (per group, per entry,
// per kind) live for one call only. Freed to the C library's heap, their
// pages go back to the system, and the next call faults them in again one
// at a time; on some virtual machines those faults cost more than the
// engine's work. So arrays of 64 KB or more are mapped on their own, those
// of 2 MB or more aligned so that each whole 2 MB of them is one large page
// where the system offers them (Linux's transparent huge pages), and the
// pages a call gives back are kept for the arrays of the same or the next
// call, whose pages are then already backed. Kept and in use together they
// never hold more than an eighth above the most the arrays alone have held
// at once, nor more than 32 MB beyond the arrays in use. Smaller arrays
// come from the heap.
#ifndef QUORVEL_SCRATCH_MEMORY_H
#define QUORVEL_SCRATCH_MEMORY_H

#include <cstddef>
#include <new>
#include <vector>

// Arrays from this size on are mapped, and kept when given back.
const std::size_t scratch_keep_from = std::size_t(64) << 10;

// The size of a large page, from which mapped arrays are aligned to one.
const std::size_t scratch_page_from = std::size_t(2) << 20;

// At most this much memory given back is kept beyond the arrays in use.
const std::size_t scratch_kept_bytes = std::size_t(32) << 20;

// bytes of memory aligned for any scalar; throws std::bad_alloc.
void* scratch_allocate(std::size_t bytes);

// Gives back memory from scratch_allocate() of the same number of bytes.
void scratch_release(void* memory, std::size_t bytes) noexcept;

template <class T>
struct scratch_allocator {
    typedef T value_type;

    scratch_allocator() noexcept {}
    template <class U>
    scratch_allocator(const scratch_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(scratch_allocate(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept {
        scratch_release(memory, n * sizeof(T));
    }
};

template <class T, class U>
bool operator==(const scratch_allocator<T>&, const scratch_allocator<U>&) noexcept {
    return true;
}
template <class T, class U>
bool operator!=(const scratch_allocator<T>&, const scratch_allocator<U>&) noexcept {
    return false;
}

template <class T>
using scratch_vector = std::vector<T, scratch_allocator<T>>;

#endif
