/*
 * Counts heap allocations for tests, one calling thread at a time. Each AllocationCounter pushes
 * itself onto a thread-local chain when built and pops itself when destroyed. On glibc builds
 * without a sanitizer, the C allocation functions are replaced so that each call bumps every
 * counter on the calling thread's chain, then forwards to the C library's own function. Counters
 * must be destroyed in reverse order of construction, on the thread that built them.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizer runtimes supply their own allocation functions, so counting is switched off in
    // those builds.
    #define CRUNDEL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define CRUNDEL_COUNT_ALLOCATIONS 0
    #endif
#endif

#if ! defined(CRUNDEL_COUNT_ALLOCATIONS) && defined(__GLIBC__)
    // The replacements forward to glibc's __libc_ entry points, so counting is only switched on
    // where glibc is present.
    #define CRUNDEL_COUNT_ALLOCATIONS 1
#endif

#ifndef CRUNDEL_COUNT_ALLOCATIONS
    #define CRUNDEL_COUNT_ALLOCATIONS 0
#endif

namespace crundel::test
{
    namespace
    {
        // The newest live counter on this thread; thread_local keeps allocations made on other
        // threads out of the count.
        thread_local AllocationCounter* activeCounter = nullptr;
    }

    AllocationCounter::AllocationCounter() : previous (activeCounter) { activeCounter = this; }
    AllocationCounter::~AllocationCounter() { activeCounter = previous; }
    long AllocationCounter::getCount() const noexcept { return count; }
    bool AllocationCounter::isAvailable() noexcept { return CRUNDEL_COUNT_ALLOCATIONS != 0; }

    void countAllocation() noexcept
    {
        // Walks the whole chain, so an outer counter also counts what an inner one sees.
        for (auto* counter = activeCounter; counter != nullptr; counter = counter->previous)
            ++counter->count;
    }
} // namespace crundel::test

#if CRUNDEL_COUNT_ALLOCATIONS
//==============================================================================
// The test program's own C allocation functions: they count, then call the C library's.
// operator new allocates through malloc, and so does the framework's HeapBlock, so every
// heap allocation of the process passes through here.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        crundel::test::countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        crundel::test::countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        crundel::test::countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        crundel::test::countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        crundel::test::countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        crundel::test::countAllocation();

        // The alignment must be a power of two no smaller than a pointer: 24 gives 24 & 23 = 16,
        // which is nonzero, so it is rejected.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        // A zero-size request may return null and still counts as success.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}
#endif
