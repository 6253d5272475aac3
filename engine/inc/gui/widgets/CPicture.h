#pragma once
// The stock picture widget: one image from the GUI asset manager (an atlas
// sprite or a whole texture), stretched to the control or sizing it, tinted,
// rotated, optionally cut to a sub-rectangle of its texture, aware of
// double-resolution images; an "onclick" action is raised on a press.
//
// Image names come from layout data: a name that is absolute or climbs out
// of the package ("..") is refused and loads nothing.
//
// Main thread only.
#include "gal/base/Color.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CControl.h"

namespace qor::gui {

class CPicture : public CControl {
public:
    enum EProperty : unsigned {
        ePropFile = eBasePropertyCount, // 13
        ePropAlphaBlend,
        ePropColorR,
        ePropColorG,
        ePropColorB,
        ePropScale,
        ePropSubRectX,
        ePropSubRectY,
        ePropSubRectWidth,
        ePropSubRectHeight,
        ePropAngle,
        ePropMaintainAspectRatio,
        ePropFileX2,
        ePropOnClick,
        ePictureCountProperty,
    };

    CPicture() = default;
    ~CPicture() override;

    const char* GetClassName() const override { return "CPicture"; }
    void RegisterProperties() override;
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int x, int y) override;

    // Loads `file` into the sprite (nothing for a refused name or without an
    // asset manager: the sprite is then empty).
    void Load(const StrId& file, bool doubleResolution);
    // Sets the sub-rectangle properties, then loads `file`.
    void Load(const StrId& file, unsigned x, unsigned y, unsigned width, unsigned height, bool doubleResolution);

    // The sprite to draw: reloaded when the file properties changed, cut to
    // the sub-rectangle.
    gfxGuiSpriteDesc GetSpriteDesc();
    // Shows a sprite its owner already holds (the file name is untouched,
    // so a picture with a section keeps it until "file" names another).
    void SetSprite(const gfxGuiSpriteDesc& sprite) { mSprite = sprite; }
    gal::TColor GetColor() const;
    void DrawSprite(CCanvas* canvas);

    float GetWidth() const;
    float GetHeight() const;
    bool HasImage() const { return !mSprite.mTexture.IsEmpty(); }
    const StrId& GetFile() const { return mFile; }
    bool IsDoubleResolution() const { return mDoubleResolution; }

    // False for names that are absolute, carry a drive or climb ("..").
    static bool IsPackageName(const char* name);

private:
    gfxGuiSpriteDesc mSprite;
    StrId mFile;
    bool mDoubleResolution = false;
};

// The factory's creator of "picture": a new, uninitialised picture (null
// when out of memory).
CControl* CreatePicture();

// A picture for one of `owner`'s images, which `owner` draws itself: owned
// by the caller, with the owner's layout, context and game data and no
// section of its own, initialised from `resource` (a dictionary or a file
// id). Its image is the resource's file id, else, when its description gave
// none, the whole `defaultFile`; "alphablend" and "scale" are switched on;
// `doubleResolution` says the file is a double-resolution image (Load). Null
// when the resource is neither kind and `defaultFile` is empty, or without
// memory. The second form loads a sub-rectangle of the resource's file
// (never of the default file).
[[nodiscard]] CPicture* CreateOwnedPicture(const CControl& owner, const res::CResLock& resource, resFileId defaultFile,
                                           bool doubleResolution);
[[nodiscard]] CPicture* CreateOwnedPicture(const CControl& owner, const res::CResLock& resource, unsigned x, unsigned y,
                                           unsigned width, unsigned height, resFileId defaultFile,
                                           bool doubleResolution);

} // namespace qor::gui
