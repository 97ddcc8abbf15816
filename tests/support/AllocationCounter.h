#pragma once

#include <cstdint>

namespace quillbeck {

// Calls of the global operator new (every form) made so far by the calling thread. A program
// that links AllocationCounter.cpp (the text tests, the benchmarks) has its global operator
// new and delete replaced by counting versions; the memory still comes from malloc, so the
// sanitizers still see every block, and other threads' allocations are not counted here.
std::uint64_t allocationCount();

}  // namespace quillbeck
