// The credits view: its lines and pictures, the automatic scroll, dragging,
// the drawing of the lines that are in view and of the arrows.
#include "gui/CreditsView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "res/CResLock.h"
#include "sal/display/CReferenceResolution.h"
#include "version/CodeVersion.h"

namespace qor::gui {

using namespace gamewidgets;

CControl* CreateCreditsView(void* services)
{
    // Gives null when memory runs out instead of throwing. The cast is unchecked, so services must
    // point to a TGameWidgetServices or be null.
    return new (std::nothrow) CCreditsView(static_cast<const TGameWidgetServices*>(services));
}

namespace {

// The markup code that selects text colour 3, before the version text.
constexpr char kVersionPrefix[] = "\xC2\xAC"
                                  "C3Version ";
// Scroll positions stay this far inside the integers, so that no step or
// drag overflows whatever the speed and however long the view runs.
constexpr long long kScrollBound = 1LL << 30;

// A key number from a real: truncated; NaN and negatives 0, huge values the
// largest number.
std::uint32_t KeyNumber(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f)) return 0;
    return value >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// A whole number from a real for a speed or a height: truncated toward
// zero, NaN 0, and within the scroll bound.
long long Whole(float value)
{
    if (std::isnan(value)) return 0;
    // Clamped before the cast, because converting a real outside the target's range is undefined;
    // infinities end at the bound.
    const double bounded =
        std::clamp(static_cast<double>(value), -static_cast<double>(kScrollBound), static_cast<double>(kScrollBound));
    return static_cast<long long>(bounded);
}

std::int32_t Bounded(long long value)
{
    return static_cast<std::int32_t>(std::clamp(value, -kScrollBound, kScrollBound));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool CCreditsView::NamesPicture(const std::string& text, const char* name, std::size_t length)
{
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (Lower(text[i]) != Lower(name[i])) return false;
    // What follows the name is walked byte by byte. For the name "Logo" and the text "Logo", a
    // blank, then U+00AC and "C3", i goes from 4 over the blank to 5 and over the four-byte code
    // to 9, the end, so the text matches.
    for (std::size_t i = length; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 1 && c <= 32) {
            ++i;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xAC) {
            // The code and its two characters; a code cut short by the end
            // of the text ends it instead of stepping past it.
            i = std::min(text.size(), i + 4);
        } else {
            return false;
        }
    }
    return true;
}

// ---- properties and initialisation ----

void CCreditsView::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropFont, StrId("font"), 0.0f);
    RegisterProperty(ePropPrefix, StrId("prefix"), StrId(""));
    RegisterProperty(ePropFirstNumber, StrId("first_number"), 0.0f);
    RegisterProperty(ePropLastNumber, StrId("last_number"), 0.0f);
    RegisterProperty(ePropText, StrId("text"), TextId(""));
    RegisterProperty(ePropRepeat, StrId("repeat"), 0.0f);
    RegisterProperty(ePropSpeed, StrId("speed"), 100.0f);
    RegisterProperty(ePropLimit, StrId("limit"), false);
    RegisterProperty(ePropScrollArrows, StrId("scrollarrows"), false);
    RegisterProperty(ePropArrowUp, StrId("arrow_up"), StrId("gui/tex/tq7_main_menu_little_arrow_up.tex"));
    RegisterProperty(ePropArrowDown, StrId("arrow_down"), StrId("gui/tex/tq7_main_menu_little_arrow_down.tex"));
    // Line numbers are unsigned, so the default of -1 equals none of them and no version line
    // appears.
    RegisterProperty(ePropVersionLine, StrId("version_line"), -1.0f, false, eCurveBezier, 1000);
}

void CCreditsView::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    mRegenerate = true;
    // The first line, at top 0, starts just below the view: with a height of 200 the scroll is
    // -200, which draws it at y 200. With "limit" set, GenerateSprites moves the scroll to 0
    // instead.
    mScroll = Bounded(-Whole(GetPropertyTReal(ePropHeight)));
    mImages.clear();
    const res::CResLock images = resource.DictFind(StrId("images"));
    if (images.GetType() != res::eDict) return;
    const std::uint32_t count = images.GetCount();
    mImages.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The entry is added before its key and file are examined, so one with an unusable file
        // stays in the list without a picture.
        TImage& image = mImages.emplace_back();
        const res::CResLock key = images.DictKey(i);
        const char* keyText = key.GetType() == res::eId || key.GetType() == res::eString ? key.AsChar("") : "";
        // A key without translation keeps its own text.
        const TextId name = _GetText(keyText);
        image.mName = StrId(name.c_str());
        image.mNameLength = static_cast<std::int32_t>(std::strlen(name.c_str()));
        const res::CResLock file = images.DictVal(i);
        if (file.GetType() == res::eFileId || file.GetType() == res::eString || file.GetType() == res::eId)
            image.mSprite = PictureSprite(mServices, mContext, file.AsFile(resFileId()));
    }
}

// ---- lines ----

void CCreditsView::GenerateSprites()
{
    const unsigned font = FontSlot(GetVisiblePropertyTReal(ePropFont));
    const int width = Side(GetVisiblePropertyTReal(ePropWidth));
    // Both builders append to mLines and may return early, so the old lines and their height have
    // to go first.
    mLines.clear();
    mTotalHeight = 0;
    if (GetPropertyTextId(ePropText).IsEmpty())
        BuildNumbered(font, width);
    else
        BuildSingleText(font, width);
    // Needs the finished lines, since a picture changes its line's height and moves the lines
    // after it.
    MatchPictures();
    mRegenerate = false;
    if (GetPropertyBool(ePropLimit)) mScroll = 0;
    // OnTick compares against this stamp; without storing it here each tick would ask for another
    // rebuild after a language change.
    mTranslationStamp = LanguageStamp(mGameDataManager);
    if (GetPropertyBool(ePropScrollArrows) && !HasImage(mArrowUp)) {
        mArrowUp = PictureSprite(mServices, mContext, resFileId(GetPropertyStrId(ePropArrowUp).c_str()));
        mArrowDown = PictureSprite(mServices, mContext, resFileId(GetPropertyStrId(ePropArrowDown).c_str()));
    }
}

void CCreditsView::BuildNumbered(unsigned font, int width)
{
    const std::uint32_t first = KeyNumber(GetVisiblePropertyTReal(ePropFirstNumber));
    const std::uint32_t last = KeyNumber(GetVisiblePropertyTReal(ePropLastNumber));
    // Equal numbers give no line, as the range has always been read.
    if (first >= last) return;
    // Counted in 64 bits because a range from 0 to the largest 32-bit number has 4294967296 lines,
    // which would wrap to 0 before the cut to kMaxLines.
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(last) - first + 1, kMaxLines);
    mLines.reserve(static_cast<std::size_t>(count));
    const std::string prefix = GetPropertyStrId(ePropPrefix).c_str();
    const float versionLine = GetPropertyTReal(ePropVersionLine);
    const bool doubled = DoubleResolutionSprites(mContext);
    long long top = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint32_t n = first + static_cast<std::uint32_t>(k);
        char key[64];
        // Numbers are padded to at least three digits: prefix "line" with 7 gives "line007", and
        // with 1000 gives "line1000".
        std::snprintf(key, sizeof key, "%s%03u", prefix.c_str(), n);
        TLine& line = mLines.emplace_back();
        const TextId translated = _GetText(key);
        // A key the language lacks comes back as itself: the line is empty.
        if (std::strcmp(translated.c_str(), key) != 0) line.mText = translated.c_str();
        // Replaces whatever the key gave, so the version shows even where the language has no such
        // key.
        if (versionLine == static_cast<float>(n))
            line.mText = std::string(kVersionPrefix) + Brevinar_GetCodeVersionString();
        IWidgetSprites::TLayout layout;
        (void)LayoutText(mServices, mContext, line.mText.c_str(), font, width, layout);
        line.mTop = Bounded(top);
        // A text measured lower than one line, such as an empty one, still takes a full line's
        // height and works as a gap.
        line.mHeight = std::max(layout.mHeight, layout.mLineHeight);
        if (!line.mText.empty() && !layout.mLines.empty()) line.mColor = layout.mLines[0].mColour;
        // At double resolution the layout measures in sprite pixels, twice the view's units, so a
        // height of 40 becomes 20.
        if (doubled) line.mHeight /= 2;
        top += line.mHeight;
    }
    mTotalHeight = Bounded(top);
}

void CCreditsView::BuildSingleText(unsigned font, int width)
{
    const TextId textId = GetPropertyTextId(ePropText);
    // OnTick watches for a changed "text" by comparing the property with this copy.
    if (textId != mTextId) mTextId = textId;
    // A missing or empty translation gives the text itself.
    const std::string text = _GetText(textId.c_str()).c_str();
    IWidgetSprites::TLayout layout;
    // Each line's height and end come from the record after it, so the last record serves only as
    // the end mark: 5 records give 4 lines, and fewer than 2 give none.
    if (!LayoutText(mServices, mContext, text.c_str(), font, width, layout) || layout.mLines.size() < 2) return;
    const bool doubled = DoubleResolutionSprites(mContext);
    const auto offset = [&](std::ptrdiff_t start) {
        // A negative start stands for the end of the text, and one past the end is pulled back,
        // which keeps substr from throwing.
        return start < 0 ? text.size() : std::min(static_cast<std::size_t>(start), text.size());
    };
    mLines.reserve(layout.mLines.size() - 1);
    for (std::size_t i = 0; i + 1 < layout.mLines.size(); ++i) {
        const IWidgetSprites::TLayout::TLine& record = layout.mLines[i];
        const IWidgetSprites::TLayout::TLine& next = layout.mLines[i + 1];
        TLine& line = mLines.emplace_back();
        line.mTop = record.mTop;
        line.mHeight = next.mTop - record.mTop;
        if (doubled) {
            line.mTop /= 2;
            line.mHeight /= 2;
        }
        const std::size_t begin = offset(record.mStart);
        // Should the next start lie before this one, the line becomes empty instead of the
        // unsigned length wrapping.
        const std::size_t end = std::max(begin, offset(next.mStart));
        line.mText = text.substr(begin, end - begin);
        line.mColor = record.mColour;
        mTotalHeight = Bounded(static_cast<long long>(line.mTop) + line.mHeight);
    }
}

void CCreditsView::MatchPictures()
{
    for (std::size_t i = 0; i < mLines.size(); ++i) {
        TLine& line = mLines[i];
        for (const TImage& image : mImages) {
            if (!NamesPicture(line.mText, image.mName.c_str(), static_cast<std::size_t>(image.mNameLength))) continue;
            // The change in height, not the new height, because later lines move by the same
            // amount. A picture 40 high on a line of 12 gives 34: the line grows to 46 and those
            // below move down 34. A small picture can make it negative and pull them up.
            const long long delta =
                static_cast<long long>(Whole(image.mSprite.mHeight)) - line.mHeight + kPictureMargin;
            line.mSprite = image.mSprite;
            line.mIsImage = true;
            line.mHeight = Bounded(line.mHeight + delta);
            for (std::size_t j = i + 1; j < mLines.size(); ++j) mLines[j].mTop = Bounded(mLines[j].mTop + delta);
            mTotalHeight = Bounded(mTotalHeight + delta);
            // The first matching entry of "images" wins, and a line's height is adjusted once at
            // most.
            break;
        }
    }
}

// ---- scrolling and dragging ----

void CCreditsView::ScrollBy(long long delta) { mScroll = Bounded(static_cast<long long>(mScroll) + delta); }

void CCreditsView::OnTick()
{
    // Only marks the lines as stale; the next Redraw rebuilds them.
    if (LanguageStamp(mGameDataManager) != mTranslationStamp) mRegenerate = true;
    if (!mTextId.IsEmpty() && GetPropertyTextId(ePropText) != mTextId) {
        mRegenerate = true;
        mScroll = 0;
    }
    // The drag owns the scroll until release. The remainder is left as it is, so automatic
    // movement picks up where it stopped.
    if (mDragging) return;
    // Speed is in hundredths of a unit per tick, and the part below one unit is carried over. At
    // 150 the first tick moves 1 and keeps 50; the second has 200, moves 2 and keeps 0. A negative
    // speed scrolls down the same way, with a negative remainder.
    const long long t = Whole(GetVisiblePropertyTReal(ePropSpeed)) + mScrollRemainder;
    ScrollBy(t / 100);
    mScrollRemainder = static_cast<std::int32_t>(t % 100);
    mRedrawRequested = true;
}

bool CCreditsView::OnMousePress(int, int y)
{
    if (y < 0 || static_cast<float>(y) >= GetVisibleSize().y) return false;
    mDragging = true;
    // Holds the point of the text under the press, from which OnMouseMove derives the scroll. A
    // press at y 50 with scroll 100 stores 150; moving to y 30 then gives scroll 120.
    mDragAnchor = static_cast<float>(y) + static_cast<float>(mScroll);
    return true;
}

bool CCreditsView::OnMouseMove(int, int y)
{
    if (!mDragging) return false;
    const long long height = Whole(GetVisibleSize().y);
    long long scroll = Whole(mDragAnchor - static_cast<float>(y));
    // Dragging down stops with the first line at the bottom edge, the position Init starts from.
    scroll = std::max(scroll, -height);
    if (GetPropertyBool(ePropLimit)) {
        // The order of the two limits matters for a text shorter than the view: with 100 of text
        // in a height of 300 the upper limit is -200, and the step after it brings the scroll back
        // to 0.
        scroll = std::min<long long>(scroll, mTotalHeight - height);
        scroll = std::max(scroll, 0LL);
    }
    mScroll = Bounded(scroll);
    mRedrawRequested = true;
    return true;
}

bool CCreditsView::OnMouseRelease(int, int)
{
    if (!mDragging) return false;
    mDragging = false;
    return true;
}

// ---- drawing ----

void CCreditsView::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    const unsigned font = FontSlot(GetVisiblePropertyTReal(ePropFont));
    const GVec2<float> size = GetVisibleSize();
    const float height = size.y;
    const float width = size.x;
    const float alpha = GetVisiblePropertyTReal(ePropAlpha);
    // Has to precede the height test and the loop, which read the lines, the total height and the
    // scroll that a rebuild sets.
    if (mRegenerate) GenerateSprites();
    canvas->Clear();
    // A text shorter than the view stays at the top and never passes.
    if (mTotalHeight < Whole(height)) mScroll = 0;
    std::size_t passed = 0;
    for (TLine& line : mLines) {
        // A line counts as passed once its bottom is its own height above the view. With top 100
        // and height 20 the bottom leaves at scroll 120 and the line passes at 140.
        if (static_cast<long long>(mScroll) >= static_cast<long long>(line.mTop) + 2LL * line.mHeight) {
            ++passed;
            // Text can be rendered again if the line is dragged back into view, but a picture is
            // assigned only in MatchPictures, so it is kept.
            if (HasImage(line.mSprite) && !line.mIsImage) line.mSprite = gfxGuiSpriteDesc();
            continue;
        }
        // Still below the view: not rendered yet and not counted as passed, which holds back the
        // end of the credits.
        if (!(height + static_cast<float>(mScroll) > static_cast<float>(line.mTop))) continue;
        if (!HasImage(line.mSprite)) {
            if (line.mText.empty()) continue;
            line.mSprite =
                TextSprite(mServices, mContext, line.mText.c_str(), font, Side(width), 99999, eTextAlignCenter);
            // Tried again at the next redraw.
            if (!HasImage(line.mSprite)) continue;
        }
        // Text is rendered centred across the view's whole width and so starts at 0; a picture has
        // its own width and is centred here.
        const float x = line.mIsImage ? (width - line.mSprite.mWidth) * 0.5f : 0.0f;
        const float y = static_cast<float>(static_cast<long long>(line.mTop) - mScroll);
        canvas->DrawSprite(x, y, line.mSprite, gal::TColor(line.mColor.r, line.mColor.g, line.mColor.b, alpha), 0.0f);
    }
    // With no lines both sides are 0, so an empty view also takes this branch.
    if (passed == mLines.size()) {
        if (GetPropertyTReal(ePropRepeat) != 0.0f) {
            mScrollRemainder = 0;
            mScroll = Bounded(-Whole(GetPropertyTReal(ePropHeight)));
        } else {
            // Raised again at each redraw for as long as all lines remain passed, so the receiver
            // must cope with repeats.
            RaiseLayoutAction(StrId("END"));
        }
    }
    if (GetPropertyBool(ePropScrollArrows)) DrawArrows(canvas, width, height);
}

void CCreditsView::DrawArrows(CCanvas* canvas, float width, float height)
{
    // The arrows may lie outside the control: they are clipped to the whole
    // screen the GUI lays out at.
    GVec2<float> screen(kDefaultScreenWidth, kDefaultScreenHeight);
    if (mContext && mContext->mReference) screen = mContext->mReference->GetLayoutSize();
    const GVec2<float> origin = canvas->GetInnermost()->GetOrigin();
    // The section keeps the canvas origin and states the screen's corners relative to it: for
    // origin 40, 60 on a 480 by 320 screen the area runs from -40, -60 to 440, 260. It must be
    // left again before returning.
    canvas->EnterSection(origin, GVec2<float>(-origin.x, -origin.y),
                         GVec2<float>(screen.x - origin.x, screen.y - origin.y));
    const gal::TColor white(1, 1, 1, 1);
    if (HasImage(mArrowUp) && mScroll > 1)
        canvas->DrawSprite(width * 0.5f - mArrowUp.mWidth * 0.5f, -2.0f - mArrowUp.mHeight, mArrowUp, white, 0.0f);
    // Shown while text remains below the view: with a total of 500 and a height of 200 it
    // disappears at scroll 300.
    if (HasImage(mArrowDown) && static_cast<float>(static_cast<long long>(mTotalHeight) - mScroll) > height)
        canvas->DrawSprite(width * 0.5f - mArrowDown.mWidth * 0.5f, height + 2.0f, mArrowDown, white, 0.0f);
    (void)canvas->LeaveSection();
}

} // namespace qor::gui
