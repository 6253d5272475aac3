#pragma once
// SHA-1 (FIPS 180-4) over bytes given in pieces.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qor::sysinfo {

class CSha1 {
public:
    using TDigest = std::array<std::uint8_t, 20>;

    void Update(const void* data, std::size_t size);
    // The digest of everything given; the object is then spent.
    [[nodiscard]] TDigest Finish();

    [[nodiscard]] static TDigest Of(const void* data, std::size_t size);

    // Whether blocks go through the processor's SHA instructions (where it
    // has them); `allow` false keeps to the portable rounds. For tests and
    // benchmarks, which check both.
    static void AllowShaExtensions(bool allow);
    [[nodiscard]] static bool UsesShaExtensions();

private:
    void Block(const std::uint8_t* block);
    void Blocks(const std::uint8_t* blocks, std::size_t count);

    std::uint32_t mState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::uint8_t mBuffer[64] = {};
    std::size_t mBuffered = 0;
    std::uint64_t mTotal = 0;
};

} // namespace qor::sysinfo
