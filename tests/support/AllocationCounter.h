// Counts heap allocations made on a thread while an AllocationCounter lives on it.
// Include this header in exactly one file of a test program: it replaces the global
// allocation operators of that program. They only count, and only on a thread that has
// switched counting on, so the program's other tests are not affected.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace CountingAllocator
{
inline thread_local bool counting = false;
inline thread_local std::size_t allocations = 0;

inline void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace CountingAllocator

class AllocationCounter
{
public:
    AllocationCounter()
    {
        CountingAllocator::allocations = 0;
        CountingAllocator::counting = true;
    }
    ~AllocationCounter() { CountingAllocator::counting = false; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const { return CountingAllocator::allocations; }
};

void* operator new(std::size_t size)
{
    return CountingAllocator::allocate(size);
}
void* operator new[](std::size_t size)
{
    return CountingAllocator::allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
