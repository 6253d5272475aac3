/*
 * Describes a rectangle of a texture by its size, centre and texture coordinates. Constructors
 * given a position convert texels to fractions of the texture; the others span the full 0 to 1
 * range.
 */
#include "gfx/gui/gfxGuiSpriteDesc.h"

#include <cstring>

namespace qor {

namespace {

// A zero extent gives 0 instead of a division by zero.
float Ratio(float texels, std::uint32_t extent) { return extent == 0 ? 0.0f : texels / static_cast<float>(extent); }

} // namespace

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture) : mTexture(texture), mU1(1.0f), mV1(1.0f)
{
    if (const gal::CTextureBase* t = texture.Get()) {
        mWidth = static_cast<float>(t->GetWidth());
        mHeight = static_cast<float>(t->GetHeight());
    }
}

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float width, float height)
    : mTexture(texture), mWidth(width), mHeight(height), mU1(1.0f), mV1(1.0f)
{}

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height)
    : gfxGuiSpriteDesc(texture, x, y, width, height, 0.0f, 0.0f)
{}

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height,
                                   float centerX, float centerY)
    : mTexture(texture)
{
    const gal::CTextureBase* t = texture.Get();
    // Without a texture there is no extent to divide by, so the size and centre passed in are not
    // stored either.
    if (!t) return;
    mWidth = width;
    mHeight = height;
    mCenterX = centerX;
    mCenterY = centerY;
    // On a texture 128 wide, x = 32 and width = 64 give U from 0.25 to 0.75.
    mU0 = Ratio(x, t->GetWidth());
    mV0 = Ratio(y, t->GetHeight());
    mU1 = Ratio(x + width, t->GetWidth());
    mV1 = Ratio(y + height, t->GetHeight());
}

bool gfxGuiSpriteDesc::operator==(const gfxGuiSpriteDesc& other) const
{
    const float mine[8] = {mWidth, mHeight, mCenterX, mCenterY, mU0, mV0, mU1, mV1};
    const float theirs[8] = {other.mWidth, other.mHeight, other.mCenterX, other.mCenterY,
                             other.mU0,    other.mV0,     other.mU1,      other.mV1};
    // Textures match by identity, and the floats match bit for bit, so 0.0 and -0.0 count as
    // different.
    return mTexture.Get() == other.mTexture.Get() && std::memcmp(mine, theirs, sizeof mine) == 0;
}

} // namespace qor
