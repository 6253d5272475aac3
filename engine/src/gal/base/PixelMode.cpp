/*
 * Gives a pixel mode an identity, so that two modes can be compared by one number. The constructor
 * stores the fields, ComputeImage writes them into a fixed byte layout, and ComputeID takes a
 * CRC-32 of those bytes as mID. A field changed afterwards needs a new ComputeID, or mID still
 * describes the old state.
 */
#include "gal/base/PixelMode.h"

#include <cstring>

#include "vyn/strings/crc32.h"

namespace qor::gal {

namespace {

// Writes the low byte first on any processor: 0x11223344 becomes 44 33 22 11.
void Put32(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

// Six words make 24 bytes, so the front block at 40 ends where the back block starts at 64, and
// that one ends at 88.
void PutStencil(unsigned char* at, const TPixelMode::TStencilMode& s)
{
    Put32(at + 0, s.mStencilFail);
    Put32(at + 4, s.mDepthFail);
    Put32(at + 8, s.mDepthPass);
    Put32(at + 12, s.mFunc);
    Put32(at + 16, s.mValue);
    Put32(at + 20, s.mMask);
}

} // namespace

// Scales and cuts off the fraction: 0.5 gives 127.5 and so 127. Values above 1 are not limited to
// 255; 2.0 gives 510.
std::uint32_t AlphaRefFromFloat(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;                  // negatives and NaN
    // Converting a float beyond the 32-bit range is undefined in C++, hence the cap.
    if (scaled >= 4294967040.0f) return 0xFFFFFF00u; // the largest float below 2^32
    return static_cast<std::uint32_t>(scaled);
}

TPixelMode::TPixelMode(bool depthWrite, EFunction depthFunc, EBlendMode blendMode, bool alphaTest, EFunction alphaFunc,
                       float alphaRef, ECullFace cullFace, std::uint32_t colorMask, bool stencilEnabled,
                       const TStencilMode& front, const TStencilMode& back, bool fog)
    : mDepthWrite(depthWrite), mDepthFunc(depthFunc), mBlendMode(blendMode), mAlphaTest(alphaTest),
      mAlphaFunc(alphaFunc), mAlphaRef(AlphaRefFromFloat(alphaRef)), mCullFace(cullFace), mColorMask(colorMask),
      mStencilEnabled(stencilEnabled), mFrontStencil(front), mBackStencil(back), mFog(fog)
{
    ComputeID();
}

void TPixelMode::ComputeImage(unsigned char (&image)[kImageSize]) const
{
    // Clears the gaps after the one-byte flags, such as bytes 5 to 7, so equal modes give equal
    // images.
    std::memset(image, 0, kImageSize);
    Put32(image + 0, mID);
    image[4] = mDepthWrite ? 1 : 0;
    Put32(image + 8, mDepthFunc);
    Put32(image + 12, mBlendMode);
    image[16] = mAlphaTest ? 1 : 0;
    Put32(image + 20, mAlphaFunc);
    Put32(image + 24, mAlphaRef);
    Put32(image + 28, mCullFace);
    Put32(image + 32, mColorMask);
    image[36] = mStencilEnabled ? 1 : 0;
    PutStencil(image + 40, mFrontStencil);
    PutStencil(image + 64, mBackStencil);
    image[88] = mFog ? 1 : 0;
}

void TPixelMode::ComputeID()
{
    // The image includes mID itself. Without this reset the result would depend on the previous
    // identity.
    mID = 0;
    unsigned char image[kImageSize];
    ComputeImage(image);
    vyn::CRC32 crc(0u);
    crc.Add(image, kImageSize);
    mID = ~crc.mCRC;
}

} // namespace qor::gal
