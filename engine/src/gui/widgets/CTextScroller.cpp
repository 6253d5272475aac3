// A label's rendered text and its sliding window.
#include "gui/widgets/CTextScroller.h"

#include <algorithm>
#include <cstring>

#include "dtl/vector.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/widgets/WidgetValues.h"
#include "vyn/strings/UTF8.h"

namespace qor::gui {

// Renders a text into a texture and shows part of it through a window, which slides back and forth
// over long texts. SetFontParameters has to be called before Init, which lays the text out with
// the stored values and then sets the texture, the window and the state that OnTick steps through.
// A new mPosition becomes visible only when BuildSprite cuts the window again.
CTextScroller::~CTextScroller()
{
    mSprite = gfxGuiSpriteDesc();
    mTexture = galTexture();
}

void CTextScroller::SetFontParameters(GVec2<float> boxSize, unsigned alignment, unsigned effect, unsigned font)
{
    mBoxSize = boxSize;
    mAlignment = alignment;
    mEffect = effect;
    mFont = font;
}

// The box height stands in while there is no texture. Fractions are dropped, and the test gives 0
// for negative and NaN heights, which must not reach the cast.
unsigned CTextScroller::GetHeight() const
{
    const float height = mSprite.mTexture.IsEmpty() ? mBoxSize.y : mSprite.mHeight;
    return height > 0.0f ? static_cast<unsigned>(height) : 0u;
}

void CTextScroller::BuildSprite()
{
    mSprite = gfxGuiSpriteDesc(mTexture, mPosition, 0.0f, mWindowSize.x, mWindowSize.y);
    // The generator renders at twice the size for double-resolution sprites:
    // the window's texels are twice as many.
    if (mDoubleResolution) {
        mSprite.mU0 *= 2.0f;
        mSprite.mV0 *= 2.0f;
        mSprite.mU1 *= 2.0f;
        mSprite.mV1 *= 2.0f;
    }
}

void CTextScroller::Init(const vyn::HashString<vyn::CHStrMgrCS>& text, CContext* context, bool upperCase)
{
    const int w = widgetvalues::Side(mBoxSize.x);
    const int h = widgetvalues::Side(mBoxSize.y);
    const auto* utf8 = reinterpret_cast<const unsigned char*>(text.c_str());

    // Texts may be game data of any length: a text too long for the fixed
    // buffer is upper-cased into one of its own size (the upper-cased form
    // is never longer than the source).
    unsigned char fixed[kUpperBufferSize];
    // Declared outside the block because utf8 may point into either buffer until the last use of
    // the generator.
    dtl::vector<unsigned char> large;
    if (upperCase) {
        // Counts the terminator: a text of kUpperBufferSize - 1 bytes still fits the fixed buffer,
        // one byte more does not.
        const std::size_t needed = std::strlen(text.c_str()) + 1;
        unsigned char* target = fixed;
        if (needed > sizeof(fixed)) {
            if (large.resize(static_cast<unsigned>(needed)))
                target = large.data();
            else
                target = nullptr; // no memory: shown as it is
        }
        if (target) {
            (void)vyn::UTF8ToUpper(utf8, target, target == fixed ? sizeof(fixed) : needed);
            utf8 = target;
        }
    }

    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    mDoubleResolution = DoubleResolutionSprites(context);
    // Dropped first, so a failed render leaves no texture instead of the previous text.
    mTexture = galTexture();
    mTextSize = {0.0f, 0.0f};
    GVec2<int> size(0, 0);
    bool strip = false;
    if (provider) {
        provider->SetFont(mFont);
        CTextGen gen = provider->CreateTextGen(utf8, GVec2<int>(w, h), static_cast<ETextAlignment>(mAlignment),
                                               static_cast<ETextEffect>(mEffect), nullptr, mDoubleResolution);
        unsigned lines = 0;
        {
            // This layout at the box width serves only to count the wrapped lines.
            CText laidOut;
            if (gen.GenerateText(laidOut)) lines = laidOut.GetLines().size();
        }
        bool ok = false;
        if (!gen.IsEmpty()) {
            if (lines > 2 && mScroll) {
                strip = true;
                // Room for the lines side by side: 5 lines in a box 100 wide ask for 500, up to
                // kMaxStripWidth. The product is taken in long long so that it cannot overflow
                // before the cap.
                const long long stripWidth = std::min<long long>(static_cast<long long>(lines) * w, kMaxStripWidth);
                ok = gen.Init(utf8, GVec2<int>(static_cast<int>(stripWidth), h), eTextAlignLeft,
                              static_cast<ETextEffect>(mEffect), &size);
            } else {
                ok = gen.Init(utf8, GVec2<int>(w, h), static_cast<ETextAlignment>(mAlignment),
                              static_cast<ETextEffect>(mEffect), &size);
            }
        }
        if (ok) {
            mTexture = gen.CreateTexture(context, false);
            mTextSize = {static_cast<float>(size.x), static_cast<float>(size.y)};
        }
        provider->SetFont(0);
    }

    // The window is as wide as the text or the box, whichever is narrower, plus the offset: text
    // 500, box 100 and offset 4 give 104.
    mWindowSize = {std::min(mTextSize.x, mBoxSize.x) + static_cast<float>(mOffset.x),
                   mTextSize.y + static_cast<float>(mOffset.y)};
    mPosition = 0.0f;
    BuildSprite();
    // A strip that sticks out by no more than kMinOverhang stays still.
    if (strip && mTextSize.x - mWindowSize.x > kMinOverhang) {
        mState = eStatePausedAtStart;
        mPause = kPauseTicks;
    } else {
        mState = eStateStatic;
        mPause = 0;
    }
}

bool CTextScroller::OnTick()
{
    switch (mState) {
    case eStatePausedAtEnd:
    case eStatePausedAtStart:
        // The pause is counted in ticks, and returning false meanwhile spares the label a redraw.
        if (--mPause <= 0) {
            mPause = 0;
            mState = mState == eStatePausedAtEnd ? eStateMovingBack : eStateMovingForward;
        }
        return false;
    case eStateMovingBack:
    case eStateMovingForward:
        mPosition += mState == eStateMovingBack ? -1.0f : 1.0f;
        // With text 500 and window 104, position 396 is the last one built. At 397 the pause
        // begins without BuildSprite, so the window still shows 396, and the first step back
        // returns to it. At the start, -1 plays the same part before 0.
        if (mPosition + mWindowSize.x > mTextSize.x || mPosition < 0.0f) {
            // One step past the end: the next movement steps back first.
            mState = mState == eStateMovingBack ? eStatePausedAtStart : eStatePausedAtEnd;
            mPause = kPauseTicks;
        } else {
            BuildSprite();
        }
        return true;
    default: return false;
    }
}

} // namespace qor::gui
