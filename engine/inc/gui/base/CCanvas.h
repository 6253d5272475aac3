#pragma once
// The drawing surface of the GUI toolkit. Controls draw rectangles, pictures,
// sprites and text into a canvas; every call becomes a sprite in a sprite
// batch that sits on one GUI layer and is drawn every frame until the canvas
// is cleared. A control redraws by clearing its canvas and drawing again.
//
// A canvas is a tree. A section is a child canvas with its own origin and
// clip rectangle (relative to the origin, in layer pixels), opened with
// EnterSection or EnterSubSection and closed with LeaveSection. While
// sections are open, every drawing call and text-state setter made on any
// canvas of the chain acts on the innermost open section. Sections are
// matched by order: within one render pass the n-th section entered on a
// canvas is its n-th child canvas, created on first use (from the context's
// canvas pool, or by the canvas itself without one) and reused on every later
// pass. OnRender rewinds that count.
//
// Consecutive draws into one canvas share one batch; a new batch starts only
// when the canvas has none yet or a child canvas was appended after the last
// one. A canvas whose whole content is one batch keeps it, empty, on the
// layer when cleared. No operation reports errors: a sprite that cannot be
// made (no texture, an empty context) is dropped. Main thread only.
#include <cstdint>
#include <vector>

#include "gal/base/Color.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/TextTypes.h"
#include "numeric/vector.h"
#include "res/resFileId.h"

namespace qor::gui {

class CContext;

// Handed unchanged to the sprite batch: 0 opaque, 1 blended (the default and
// the mode text is always drawn in).
enum EBlendMode : int {
    eBlendOpaque = 0,
    eBlendAlpha = 1,
};

// Sees every clear, blend-mode change, rectangle and sprite drawn through
// the canvas it is set on, in that canvas's coordinates, whichever of its
// sections is open: what a control drew can be checked without a GPU.
class ICanvasRecorder {
public:
    virtual ~ICanvasRecorder() = default;
    virtual void OnClear() = 0;
    virtual void OnBlendMode(EBlendMode mode) = 0;
    virtual void OnRect(GVec2<float> at, GVec2<float> size, gal::TColor colour) = 0;
    virtual void OnSprite(GVec2<float> at, const gfxGuiSpriteDesc& desc, GVec2<float> size, gal::TColor colour,
                          float angle) = 0;
};

class CCanvas {
public:
    using Vec = GVec2<float>;

    struct TCanvasComponent {
        bool mIsCanvas = false;
        CCanvas* mCanvas = nullptr;  // only when mIsCanvas; from and back to the pool
        gfxGuiSpriteBatchObj mBatch; // only when !mIsCanvas
    };

    // An empty component list and layer handle; Init sets the rest.
    CCanvas() = default;
    CCanvas(CContext* context, gfxGuiLayer layer, Vec origin, Vec clipMin, Vec clipMax);
    // Drops any open section without leaving it, removes every batch from
    // the layer and returns every child canvas.
    ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    // Stores context (may be null), layer (may be empty) and geometry and
    // resets the state; leaves the component list alone.
    void Init(CContext* context, gfxGuiLayer layer, Vec origin, Vec clipMin, Vec clipMax);

    // ---- sections ----
    // Opens a section with this geometry inside the innermost open section
    // and returns it (never null).
    CCanvas* EnterSection(Vec origin, Vec clipMin, Vec clipMax);
    // The same with the innermost open section's own geometry.
    CCanvas* EnterSection();
    // Opens a section at `offset` from the innermost open section's origin,
    // its clip rectangle the requested one cut to the parent's (it may come
    // out empty: minimum beyond maximum).
    CCanvas* EnterSubSection(Vec offset, Vec clipMin, Vec clipMax);
    // Closes the deepest open section. True when it was this canvas's own
    // direct section; false when it lay deeper or none was open.
    bool LeaveSection();
    // Gives this canvas and every canvas below it exactly this geometry
    // (acts on this canvas, not on the innermost open section).
    void ResizeSection(Vec origin, Vec clipMin, Vec clipMax);

    // ---- text and blend state of the innermost open section ----
    void SetFont(unsigned int font);
    void SetTextColor(gal::TColor colour);
    void SetTextAlignment(ETextAlignment alignment);
    void SetTextEffect(ETextEffect effect);
    void SetBlendMode(EBlendMode mode);

    // ---- drawing into the innermost open section, relative to its origin ----
    void DrawRect(float x, float y, float width, float height, gal::TColor colour);
    void DrawSprite(float x, float y, const gfxGuiSpriteDesc& desc, gal::TColor colour, float angle);
    void DrawSprite(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height, gal::TColor colour,
                    float angle);
    void DrawPicture(float x, float y, resFileId file, gal::TColor colour);
    void DrawPicture(float x, float y, resFileId file, float width, float height, gal::TColor colour, float angle);
    // Text anchored at (x, y), laid out in the section's clip box; `size`
    // (may be null) receives the text's size, (0, 0) when no text could be
    // made.
    void DrawText(float x, float y, const char* utf8, gal::TColor colour, unsigned int font, ETextAlignment alignment,
                  ETextEffect effect, Vec* size);
    void DrawText(float x, float y, const char* utf8, Vec* size);
    // Text laid out and aligned in the box whose top-left corner is (x, y).
    void DrawTextBox(float x, float y, const char* utf8, float width, float height, gal::TColor colour,
                     unsigned int font, ETextAlignment alignment, ETextEffect effect);
    void DrawTextBox(float x, float y, const char* utf8, float width, float height);

    // The batch the next sprite of this canvas goes into; an empty handle
    // without a graphics GUI.
    gfxGuiSpriteBatchObj* GetSpriteBatchForDraw();
    // The one routine that makes a sprite, on this canvas.
    void _DrawSprite(const gfxGuiSpriteDesc& desc, Vec position, Vec size, gal::TColor colour, float angle, bool text);

    // ---- clearing and rendering ----
    void Clear()
    {
        if (mRecorder) mRecorder->OnClear();
        _Clear(false);
    }
    void _Clear(bool all);
    // Once per render pass on a layout's root canvas: restacks the layer when
    // a batch was made anywhere below, then rewinds the sections.
    void OnRender();
    // 2 when this canvas or one below it is dirty, otherwise 1.
    int CheckForDraw() const;
    void RedrawElements();
    void SendToBack();
    void DrawUpdate() {}
    // What the destructor does: drops any open section, clears everything
    // and empties the layer handle; the canvas is then as if new.
    void _Release();

    // Not owned; null: none. Sections opened on this canvas do not inherit it.
    void SetRecorder(ICanvasRecorder* recorder) { mRecorder = recorder; }

    // ---- state, for the pool and for tests ----
    CCanvas* GetInnermost();
    CCanvas* GetCurrentSection() const { return mCurrentSection; }
    const std::vector<TCanvasComponent>& GetComponents() const { return mComponents; }
    Vec GetOrigin() const { return mOrigin; }
    Vec GetClipMin() const { return mClipMin; }
    Vec GetClipMax() const { return mClipMax; }
    const gfxGuiLayer& GetLayer() const { return mLayer; }
    CContext* GetContext() const { return mContext; }
    EBlendMode GetBlendMode() const { return mBlendMode; }
    unsigned int GetFont() const { return mFont; }
    gal::TColor GetTextColor() const { return mTextColor; }
    ETextAlignment GetTextAlignment() const { return mTextAlignment; }
    ETextEffect GetTextEffect() const { return mTextEffect; }
    int GetSectionsEntered() const { return mSectionsEntered; }
    int GetChildCanvases() const { return mChildCanvases; }
    bool IsDirty() const { return mDirty; }

private:
    // Where a draw at (x, y) of the innermost section `s` lies in this
    // canvas's coordinates, for its recorder.
    Vec Recorded(const CCanvas* s, float x, float y) const
    {
        return Vec(s->mOrigin.x - mOrigin.x + x, s->mOrigin.y - mOrigin.y + y);
    }
    // Text steps shared by DrawText and DrawTextBox; false when no texture
    // could be made (textSize then (0, 0)).
    bool _MakeText(const char* utf8, GVec2<int> box, unsigned int font, ETextAlignment alignment, ETextEffect effect,
                   gfxGuiSpriteDesc& desc, GVec2<int>& textSize);
    // Rewinds the sections of this canvas and every canvas below it; true
    // when any of them is dirty (CheckForDraw would give 2).
    bool _Rewind();
    CCanvas* _NewChild(Vec origin, Vec clipMin, Vec clipMax);
    void _FreeChild(CCanvas*& child);

    std::vector<TCanvasComponent> mComponents;
    CCanvas* mCurrentSection = nullptr;
    Vec mOrigin{0.0f, 0.0f};
    Vec mClipMin{0.0f, 0.0f};
    Vec mClipMax{0.0f, 0.0f};
    CContext* mContext = nullptr;
    gfxGuiLayer mLayer;
    EBlendMode mBlendMode = eBlendAlpha;
    unsigned int mFont = 0;
    gal::TColor mTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    ETextAlignment mTextAlignment = eTextAlignLeft;
    ETextEffect mTextEffect = eTextEffectNone;
    int mSectionsEntered = 0;
    int mChildCanvases = 0;
    bool mDirty = false;
    ICanvasRecorder* mRecorder = nullptr;
    // sChanges when a render pass last left this canvas's tree rewound and
    // clean; any other value: the tree must be walked.
    std::uint64_t mRewoundAt = ~std::uint64_t{0};

    // Counts every change that can leave a canvas with sections entered or
    // dirty, in any tree: entering a section, a new batch, a canvas (re)set.
    // A tree that a render pass left rewound and clean stays so while the
    // count does not move, and its next pass has nothing to do.
    static inline std::uint64_t sChanges = 0;
};

} // namespace qor::gui
