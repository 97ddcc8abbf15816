/*
 * Makes a reproducible variant of a byte string: mutate copies the input into a Mutation, whose
 * one mt19937_64 is seeded with the seed, and apply runs one to four edits on the copy. Every
 * position, length and value comes from that generator in call order, so the same input and seed
 * give the same bytes.
 */
#include "tests/fuzz/Mutator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace quillbeck::fuzz {

namespace {

class Mutation {
public:
    Mutation(std::string bytes, std::uint64_t seed) : bytes(std::move(bytes)), random(seed) {}

    std::string apply() {
        // below(4) gives 0 to 3, so one to four steps.
        const int steps = 1 + static_cast<int>(below(4));
        for (int i = 0; i < steps; ++i) step();
        return bytes;
    }

private:
    // Uniform in [0, n), n > 0; plain modulo keeps the sequence the same everywhere.
    std::uint64_t below(std::uint64_t n) { return random() % n; }
    // On an empty string this is 0, the only valid insert point; otherwise it is any index below
    // size, never size itself.
    std::size_t position() { return bytes.empty() ? 0 : static_cast<std::size_t>(below(bytes.size())); }

    void step() {
        switch (below(8)) {
        case 0: flipBit(); break;
        case 1: setByte(); break;
        case 2: setWord(); break;
        case 3: replaceNumber(); break;
        // Truncates to a random prefix, possibly an empty one; an empty string stays empty.
        case 4: bytes.resize(position()); break;
        case 5: eraseRun(); break;
        case 6: repeatRun(); break;
        default: insertRandom(); break;
        }
    }

    void flipBit() {
        if (!bytes.empty()) bytes[position()] ^= static_cast<char>(1u << below(8));
    }

    void setByte() {
        static constexpr std::array<unsigned char, 6> values{0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
        if (!bytes.empty()) bytes[position()] = static_cast<char>(values[below(values.size())]);
    }

    // Sizes, counts and offsets are mostly 32-bit words; either byte order.
    void setWord() {
        static constexpr std::array<std::uint32_t, 9> values{0u,          1u,          0xffffffffu, 0x7fffffffu, 0x80000000u,
                                                             0x40000000u, 0x0000ffffu, 0x00010000u, 0x00004000u};
        if (bytes.size() < 4) return;
        // at is at most size minus 4, so bytes at..at+3 all exist; with exactly 4 bytes it is 0.
        // Little-endian 0x00010000 writes 00 00 01 00, big-endian 00 01 00 00.
        const std::size_t at = static_cast<std::size_t>(below(bytes.size() - 3));
        const std::uint32_t value = values[below(values.size())];
        const bool bigEndian = below(2) == 1;
        for (int i = 0; i < 4; ++i) {
            const int shift = 8 * (bigEndian ? 3 - i : i);
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xffu);
        }
    }

    // Text formats (OBJ, PLY headers, glTF's JSON) keep counts and indices as digits.
    void replaceNumber() {
        static constexpr std::array<const char*, 8> values{"0",  "-1",  "4294967295", "100000000000000000000",
                                                           "1e38", "nan", "2147483648", "65536"};
        std::size_t at = position();
        while (at < bytes.size() && !std::isdigit(static_cast<unsigned char>(bytes[at]))) ++at;
        // Only digits at or after the drawn position count; with none, the step does nothing. A
        // run stops at any non-digit, so in "3.25" only "3" is replaced.
        if (at >= bytes.size()) return;
        std::size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
        bytes.replace(at, end - at, values[below(values.size())]);
    }

    // One more than below(min(size, 256) + 1): 10 bytes give 1 to 11, long strings 1 to 257; erase
    // and substr clip a run that passes the end.
    std::size_t runLength() { return 1 + static_cast<std::size_t>(below(std::min<std::size_t>(bytes.size(), 256) + 1)); }

    void eraseRun() {
        if (!bytes.empty()) bytes.erase(position(), runLength());
    }

    void repeatRun() {
        if (bytes.empty()) return;
        const std::size_t from = position();
        const std::string run = bytes.substr(from, runLength());
        // The insert point is drawn apart from the run's start, so the copy can land before any
        // existing byte, not only next to its source.
        bytes.insert(position(), run);
    }

    void insertRandom() {
        std::string run(1 + below(16), '\0');
        for (char& c : run) c = static_cast<char>(below(256));
        bytes.insert(position(), run);
    }

    std::string bytes;
    std::mt19937_64 random;
};

}  // namespace

std::string mutate(const std::string& input, std::uint64_t seed) {
    return Mutation(input, seed).apply();
}

}  // namespace quillbeck::fuzz
