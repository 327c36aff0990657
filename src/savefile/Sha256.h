#pragma once
// SHA-256 (FIPS 180-4), fed in pieces. It binds an edit's journal to the
// bytes of its save: a file the game wrote anew must not pass for the one the
// journal was written for, so a checksum that anyone can make collide will not
// do, and SHA-256 is the well-known hash that is small enough to write here.

#include <array>
#include <cstdint>
#include <span>

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    void add(std::span<const std::uint8_t> bytes);
    [[nodiscard]] Digest finish();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingLength_ = 0;
    std::uint64_t total_ = 0;
};
