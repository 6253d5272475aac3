/*
 * Passes sprite settings through a handle to the object it points at. The methods are const
 * because they change that object and not the handle. On an empty handle the setters do nothing,
 * Init returns false and GetCenter returns (0, 0).
 */
#include "gfx/gui/gfxGuiSprite.h"

namespace qor {

// Starts the sprite at the origin with every colour component at 1, size (1, 1) and no rotation.
bool gfxGuiSprite::Init(const gfxGuiSpriteDesc& desc) const
{
    return mObject && mObject->Set(GVec2<float>(0.0f, 0.0f), desc, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                                   GVec2<float>(1.0f, 1.0f), 0.0f);
}

bool gfxGuiSprite::Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, GVec4<float> color,
                        const GVec2<float>& size) const
{
    return mObject && mObject->Set(position, desc, color, size, angle);
}

// The clip vector takes the place of the angle as the last argument, which selects a different Set
// overload, so no angle is passed here.
bool gfxGuiSprite::Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& clip,
                        GVec4<float> color, const GVec2<float>& size) const
{
    return mObject && mObject->Set(position, desc, color, size, clip);
}

void gfxGuiSprite::SetSpriteDesc(const gfxGuiSpriteDesc& desc) const
{
    if (mObject) mObject->SetSpriteDesc(desc);
}

void gfxGuiSprite::SetColor(GVec4<float> color) const
{
    if (mObject) mObject->SetColor(color);
}

void gfxGuiSprite::SetAngle(float angle) const
{
    if (mObject) mObject->SetAngle(angle);
}

void gfxGuiSprite::SetFlippingFlags(bool flipVertical, bool flipHorizontal) const
{
    if (mObject) mObject->SetFlippingFlags(flipVertical, flipHorizontal);
}

void gfxGuiSprite::SetCenter(const GVec2<float>& center) const
{
    if (mObject) mObject->SetCenter(center);
}

void gfxGuiSprite::SetPosition(float x, float y) const
{
    if (mObject) mObject->SetPosition(GVec2<float>(x, y));
}

void gfxGuiSprite::SetSize(float x, float y) const
{
    if (mObject) mObject->SetSize(GVec2<float>(x, y));
}

// Equal on both axes: a factor of 2 sets the size (2, 2).
void gfxGuiSprite::SetSize(float factor) const { SetSize(factor, factor); }

GVec2<float> gfxGuiSprite::GetCenter() const { return mObject ? mObject->GetCenter() : GVec2<float>(0.0f, 0.0f); }

} // namespace qor
