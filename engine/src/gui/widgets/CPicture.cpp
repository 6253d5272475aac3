// The stock picture widget (see CPicture.h).
#include "gui/widgets/CPicture.h"

#include <cstring>
#include <new>

#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"
#include "res/resFileId.h"

namespace qor::gui {

// Shows an image file, or a rectangle cut from it, stretched or fitted into the control. Init
// loads the file the layout names; once there is a canvas, GetSpriteDesc compares the property
// with mFile at each draw and reloads on a difference. Load and GetSpriteDesc call each other, and
// the recursion ends because Load sets mFile before it asks for the sprite. Both leave their
// result in mSprite, which the drawing and the size queries read.
CControl* CreatePicture() { return new (std::nothrow) CPicture; }

CPicture::~CPicture() = default;

void CPicture::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropFile, gid_file, StrId());
    RegisterProperty(ePropAlphaBlend, gid_alphablend, false);
    // Channels run from 0 to 255 here; GetColor divides them, so 51 becomes 0.2.
    RegisterProperty(ePropColorR, gid_color_r, 255.0f);
    RegisterProperty(ePropColorG, gid_color_g, 255.0f);
    RegisterProperty(ePropColorB, gid_color_b, 255.0f);
    RegisterProperty(ePropScale, gid_scale, false);
    RegisterProperty(ePropSubRectX, gid_subrect_x, 0.0f);
    RegisterProperty(ePropSubRectY, gid_subrect_y, 0.0f);
    // Zero stands for the whole image: the rectangle applies only when width and height are both
    // above 0.
    RegisterProperty(ePropSubRectWidth, gid_subrect_width, 0.0f);
    RegisterProperty(ePropSubRectHeight, gid_subrect_height, 0.0f);
    RegisterProperty(ePropAngle, StrId("angle"), 0.0f);
    RegisterProperty(ePropMaintainAspectRatio, StrId("mantainaspectratio"), false);
    RegisterProperty(ePropFileX2, gid_file_x2, StrId());
    RegisterProperty(ePropOnClick, gid_onclick, StrId());
}

void CPicture::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    const StrId file = GetPropertyStrId(ePropFile);
    // Load may resize the control to the image, so a picture without a file name skips it.
    if (!file.IsEmpty()) Load(file, false);
    // Once: a later "onclick" does not change it.
    SetPropertyBool(ePropFocusable, !GetPropertyStrId(ePropOnClick).IsEmpty());
}

// Accepts a non-empty relative name without a colon. Only a component of exactly two dots is
// refused: "a/../b" fails, while "a/..b" passes.
bool CPicture::IsPackageName(const char* name)
{
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
    // No ".." path component, with either separator.
    const char* part = name;
    while (*part) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        // At the end of the name, part stays on the terminator, which stops the loop.
        part = *end ? end + 1 : end;
    }
    return true;
}

void CPicture::Load(const StrId& file, bool doubleResolution)
{
    // The name is remembered even when it is refused below, so GetSpriteDesc does not try the same
    // one again at each draw.
    if (!(file == mFile)) mFile = file;
    // Names come from layout data: only files inside the package load.
    CAssetManager* assets = mContext ? mContext->mAssetManager : nullptr;
    if (assets && IsPackageName(mFile.c_str()))
        mSprite = assets->GetSprite(resFileId(mFile.c_str()));
    else
        mSprite = gfxGuiSpriteDesc();
    if (doubleResolution) {
        const StrId file1x = GetPropertyStrId(ePropFile);
        StrId full;
        if (!file1x.IsEmpty()) {
            char text[resFileId::kFullNameSize];
            if (resFileId(file1x.c_str()).GetFullName(text, sizeof text)) full = StrId(text);
        }
        // If no full name can be built this stores an empty one, and GetSpriteDesc then keeps to
        // ePropFile.
        SetPropertyStrId(ePropFileX2, full);
        mDoubleResolution = true;
    }
    // A 128 by 64 texture is reported as 64 by 32, which keeps sizes in single-resolution pixels.
    if (mDoubleResolution) {
        mSprite.mWidth *= 0.5f;
        mSprite.mHeight *= 0.5f;
    }
    // Applies the sub-rectangle, so that the control below takes the rectangle's size and not the
    // whole image's.
    mSprite = GetSpriteDesc();
    if (!GetPropertyBool(ePropScale)) SetSize(GVec2<float>(mSprite.mWidth, mSprite.mHeight), true);
}

void CPicture::Load(const StrId& file, unsigned x, unsigned y, unsigned width, unsigned height, bool doubleResolution)
{
    // The rectangle must be stored before Load, which reads it back when it sizes the control.
    SetPropertyTReal(ePropSubRectX, static_cast<float>(x), false);
    SetPropertyTReal(ePropSubRectY, static_cast<float>(y), false);
    SetPropertyTReal(ePropSubRectWidth, static_cast<float>(width), false);
    SetPropertyTReal(ePropSubRectHeight, static_cast<float>(height), false);
    Load(file, doubleResolution);
}

gfxGuiSpriteDesc CPicture::GetSpriteDesc()
{
    if (mCanvas) {
        unsigned name = ePropFile;
        if (DoubleResolutionSprites(mContext) && !GetPropertyStrId(ePropFileX2).IsEmpty()) {
            mDoubleResolution = true;
            name = ePropFileX2;
        }
        const StrId file = GetPropertyStrId(name);
        // Passes false because the name is already chosen; true would also rewrite ePropFileX2.
        // Load still halves the size, by the flag set above.
        if (!(file == mFile)) Load(file, false);
    }
    const float width = GetVisiblePropertyTReal(ePropSubRectWidth);
    const float height = GetVisiblePropertyTReal(ePropSubRectHeight);
    if (width > 0.0f && height > 0.0f) {
        mSprite = gfxGuiSpriteDesc(mSprite.mTexture, GetVisiblePropertyTReal(ePropSubRectX),
                                   GetVisiblePropertyTReal(ePropSubRectY), width, height);
        // Only the texture coordinates double; the width and height given above stay as they are.
        if (mDoubleResolution) {
            // The rectangle is in single-resolution pixels of a texture with
            // twice as many.
            mSprite.mU0 *= 2.0f;
            mSprite.mV0 *= 2.0f;
            mSprite.mU1 *= 2.0f;
            mSprite.mV1 *= 2.0f;
        }
    }
    return mSprite;
}

gal::TColor CPicture::GetColor() const
{
    return gal::TColor(GetPropertyTReal(ePropColorR) / 255.0f, GetPropertyTReal(ePropColorG) / 255.0f,
                       GetPropertyTReal(ePropColorB) / 255.0f, GetVisiblePropertyTReal(ePropAlpha));
}

void CPicture::DrawSprite(CCanvas* canvas)
{
    if (!canvas) return;
    gfxGuiSpriteDesc sprite = GetSpriteDesc();
    // The centre is set on a local copy, so mSprite keeps its own.
    sprite.mCenterX = sprite.mWidth * 0.5f;
    sprite.mCenterY = sprite.mHeight * 0.5f;
    if (sprite.mTexture.IsEmpty()) return;
    const gal::TColor colour = GetColor();
    GVec2<float> size = GetVisibleSize();
    GVec2<float> offset(0.0f, 0.0f);
    // The size tests keep the divisions below from dividing by zero.
    if (GetPropertyBool(ePropMaintainAspectRatio) && sprite.mWidth > 0.0f && sprite.mHeight > 0.0f) {
        const float sx = size.x / sprite.mWidth;
        const float sy = size.y / sprite.mHeight;
        // The smaller ratio makes the whole image fit. A 100 by 50 sprite in a 200 by 200 control
        // has ratios 2 and 4, so it is drawn 200 by 100 with an offset of 50 above it.
        const float s = sx < sy ? sx : sy;
        const GVec2<float> fitted(sprite.mWidth * s, sprite.mHeight * s);
        offset = GVec2<float>((size.x - fitted.x) * 0.5f, (size.y - fitted.y) * 0.5f);
        size = fitted;
    }
    const bool blend = GetPropertyBool(ePropAlphaBlend);
    canvas->SetBlendMode(blend ? eBlendAlpha : eBlendOpaque);
    // The position passed is the middle of the drawn area, matching the centre set on the sprite.
    canvas->DrawSprite(offset.x + size.x * 0.5f, offset.y + size.y * 0.5f, sprite, size.x, size.y, colour,
                       GetPropertyTReal(ePropAngle));
    if (blend) canvas->SetBlendMode(eBlendOpaque);
}

void CPicture::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    DrawSprite(canvas);
}

// The action is raised on the press itself; without one the press is left unclaimed.
bool CPicture::OnMousePress(int, int)
{
    const StrId action = GetPropertyStrId(ePropOnClick);
    if (action.IsEmpty()) return false;
    RaiseLayoutAction(action);
    return true;
}

float CPicture::GetWidth() const { return HasImage() ? mSprite.mWidth : 0.0f; }
float CPicture::GetHeight() const { return HasImage() ? mSprite.mHeight : 0.0f; }

} // namespace qor::gui
