#pragma once

#include <cstddef>

namespace vellmark::testing_alloc {

// Counts the calling thread's operator new calls between Start and Stop
// (the program's operator new is replaced in allocation_counter.cpp).
void Start();
size_t Stop();

}  // namespace vellmark::testing_alloc
