#pragma once

#include <cstdint>
#include <string>

namespace quillbeck::fuzz {

// A deterministic variation of `input` for `seed`: a few bit flips, boundary values written
// over bytes and 32-bit words, numbers in text replaced by extreme ones, cuts, deleted,
// repeated and inserted runs of bytes. The same input and seed give the same bytes.
std::string mutate(const std::string& input, std::uint64_t seed);

}  // namespace quillbeck::fuzz
