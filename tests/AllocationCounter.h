#pragma once

namespace crundel::test
{
    /** Counts the heap allocations made on the calling thread while it is alive. */
    class AllocationCounter
    {
    public:
        AllocationCounter();
        ~AllocationCounter();

        AllocationCounter (const AllocationCounter&) = delete;
        AllocationCounter& operator= (const AllocationCounter&) = delete;

        /** The number of allocations counted so far. */
        long getCount() const noexcept;

    private:
        AllocationCounter* previous;
        long count = 0;

        friend void countAllocation() noexcept;
    };

    void countAllocation() noexcept;
} // namespace crundel::test
