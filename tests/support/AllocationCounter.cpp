/*
 * Replaces every global operator new and delete. The allocating forms count each call in a
 * per-thread counter and get memory from malloc or aligned_alloc. The delete forms all pass memory
 * to free. allocationCount reads the calling thread's count, so a test can compare it before and
 * after some code to see how many allocations that code made on its own thread.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: a driver's worker threads must not add to the count a test reads.
thread_local std::uint64_t allocations = 0;

void* allocate(std::size_t size) {
    // Even a zero-size request counts as one allocation.
    ++allocations;
    // malloc(0) may return null; operator new must not.
    return std::malloc(size == 0 ? 1 : size);
}

// The alignment argument is passed straight on, so it is expected to be a power of two that
// aligned_alloc accepts.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocations;
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// The plain and aligned forms of new turn a null result into bad_alloc. The nothrow forms call
// allocate directly and return null instead.
void* allocateOrThrow(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    void* memory = allocateAligned(size, alignment);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

namespace quillbeck {

// This returns only the calling thread's count. It never goes down, because the delete forms leave
// the counter alone, so it counts allocations made, not blocks still live.
std::uint64_t allocationCount() { return allocations; }

}  // namespace quillbeck

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

// Every form, sized, aligned or nothrow, frees the same way, because malloc and aligned_alloc
// memory can both be released with free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
