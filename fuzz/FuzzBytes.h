#pragma once
// Reads a fuzz input front to back as small values; past the end every read
// gives zeros, so every input runs every step.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qorfuzz {

class CByteReader {
public:
    CByteReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool More() const { return mPos < mSize; }
    bool AtEnd() const { return mPos >= mSize; }
    std::uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
    // Four bytes as they lie: any bit pattern, NaN and infinities among them.
    float Float()
    {
        std::uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        float f;
        std::memcpy(&f, b, sizeof f);
        return f;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

} // namespace qorfuzz
