#pragma once
// What a text label draws: its text rendered once into a texture, and the
// window of that texture shown. A text that needs more than one line in a
// label that may scroll is rendered as a single strip instead; the window
// then slides over it one texel per tick, waits at each end and slides
// back, for as long as the label lives. Rendering is the expensive step and
// happens only in Init; a tick only moves the window (a texture rectangle).
//
// Main thread only (GUI update and render steps).
#include "gal/api/galTexture.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/TextTypes.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CContext;

class CTextScroller {
public:
    enum EState : unsigned {
        eStateStatic = 0, // the text fits, or scrolling is off
        eStatePausedAtEnd = 1,
        eStateMovingBack = 2, // the window moves one texel left per tick
        eStatePausedAtStart = 3,
        eStateMovingForward = 4, // one texel right per tick
    };
    // Ticks of each wait.
    static constexpr int kPauseTicks = 30;
    // The widest strip a scrolling text is laid out in.
    static constexpr int kMaxStripWidth = 512;
    // A strip that overhangs its window by no more than this stays still.
    static constexpr float kMinOverhang = 5.0f;
    // Upper-cased texts up to this size (terminator included) need no
    // allocation.
    static constexpr unsigned kUpperBufferSize = 1024;

    CTextScroller() = default;
    ~CTextScroller();
    CTextScroller(const CTextScroller&) = delete;
    CTextScroller& operator=(const CTextScroller&) = delete;

    void SetFontParameters(GVec2<float> boxSize, unsigned alignment, unsigned effect, unsigned font);
    // Both read by the next Init.
    void SetScroll(bool scroll) { mScroll = scroll; }
    void SetOffset(GVec2<int> offset) { mOffset = offset; }

    // Renders `text` (upper-cased when asked) through the context's text
    // provider and restarts scrolling. Without a provider or a font the
    // sprite is left empty.
    void Init(const vyn::HashString<vyn::CHStrMgrCS>& text, CContext* context, bool upperCase);
    // One step of the scroll state machine: true when the window moved or a
    // wait began.
    bool OnTick();
    // The sprite's height when it has a texture, else the box height.
    unsigned GetHeight() const;
    // Not scrolling, or waiting at the start.
    bool IsFinished() const { return mState == eStateStatic || mState == eStatePausedAtStart; }

    // ---- Fields (derived widgets read them) ----
    gfxGuiSpriteDesc mSprite;
    galTexture mTexture;
    GVec2<float> mBoxSize{0.0f, 0.0f};
    GVec2<int> mOffset{0, 0};
    unsigned mAlignment = eTextAlignLeft;
    unsigned mEffect = eTextEffectStroke;
    unsigned mFont = 0;
    GVec2<float> mTextSize{0.0f, 0.0f};
    GVec2<float> mWindowSize{0.0f, 0.0f};
    float mPosition = 0.0f;
    bool mScroll = true;
    // The texture was rendered at twice the size (double-resolution
    // sprites, as the context said when it was made).
    bool mDoubleResolution = false;
    unsigned mState = eStateStatic;
    int mPause = 0;

private:
    // mSprite as the window at mPosition.
    void BuildSprite();
};

} // namespace qor::gui
