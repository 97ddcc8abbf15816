#pragma once

#include <cstdint>

namespace quillbeck::test {

// Calls of the global operator new (every form) made so far by the calling thread. The text
// test program replaces operator new to count them; the memory still comes from malloc, so
// the sanitizers still see every block.
std::uint64_t allocationCount();

}  // namespace quillbeck::test
