#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fyllark::platform {

// SHA-256 (FIPS 180-4), fed piece by piece: a name for content that stays the same exactly when
// the bytes do.
class Sha256 {
public:
    Sha256();
    void Add(std::string_view bytes);
    // The digest as 64 lowercase hex digits. The object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const unsigned char* block);

    std::array<std::uint32_t, 8> m_state{};
    std::array<unsigned char, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;  // bytes added
};

// The hex digest of bytes, in one call.
std::string Sha256Hex(std::string_view bytes);

}  // namespace fyllark::platform
