#pragma once

#include <cstdint>

namespace quillbeck::bench {

// Calls of the global operator new (every form) made so far by the calling thread. The
// benchmark binary replaces the global operator new and delete with counting versions
// that allocate with malloc; other threads' allocations are not counted here.
std::uint64_t allocationCount();

}  // namespace quillbeck::bench
