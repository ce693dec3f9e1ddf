#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Kept out of the benchmarks' own file: where the compiler sees these bodies it
// inlines malloc and free into code it also sees calling the global operators, and
// then reports new and free as a mismatched pair.
namespace {
std::atomic<long long> g_allocations{0};
}

long long allocations_so_far() { return g_allocations.load(); }

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
