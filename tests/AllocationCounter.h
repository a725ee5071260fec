#pragma once

namespace crundel::test
{
    /** Counts the heap allocations (malloc and operator new alike) made on the calling
        thread while it is alive. */
    class AllocationCounter
    {
    public:
        AllocationCounter();
        ~AllocationCounter();

        AllocationCounter (const AllocationCounter&) = delete;
        AllocationCounter& operator= (const AllocationCounter&) = delete;

        /** The number of allocations counted so far. */
        long getCount() const noexcept;

        /** False in sanitizer builds, whose runtimes own the allocation functions. */
        static bool isAvailable() noexcept;

    private:
        AllocationCounter* previous;
        long count = 0;

        friend void countAllocation() noexcept;
    };

    void countAllocation() noexcept;
} // namespace crundel::test
