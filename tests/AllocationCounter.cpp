#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace crundel::test
{
    namespace
    {
        thread_local AllocationCounter* activeCounter = nullptr;
    }

    AllocationCounter::AllocationCounter() : previous (activeCounter) { activeCounter = this; }
    AllocationCounter::~AllocationCounter() { activeCounter = previous; }
    long AllocationCounter::getCount() const noexcept { return count; }

    void countAllocation() noexcept
    {
        for (auto* counter = activeCounter; counter != nullptr; counter = counter->previous)
            ++counter->count;
    }
} // namespace crundel::test

//==============================================================================
// The test program's global allocation functions: they count, then allocate as usual.
namespace
{
    void* allocate (std::size_t size)
    {
        crundel::test::countAllocation();

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        crundel::test::countAllocation();
        const auto align = static_cast<std::size_t> (alignment);
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
