/*
 * Replaces the global operator new so each thread counts its own allocations: Start zeroes the
 * count and turns counting on, and Stop turns it off and returns the total.
 */
#include "tests/census/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;
}  // namespace

namespace vellmark::testing_alloc {

void Start() {
    t_allocations = 0;
    t_counting = true;
}

size_t Stop() {
    t_counting = false;
    return t_allocations;
}

}  // namespace vellmark::testing_alloc

void* operator new(std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    // A zero size is asked for as one byte, so a null from malloc only means memory ran out.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
