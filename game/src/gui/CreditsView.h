#pragma once
// The credits: a column of translated lines, some shown as pictures, that
// scrolls upward by itself, can be dragged, may show small arrows above and
// below while there is more to see, and raises "END" through its layout
// once every line has passed (or starts over with "repeat").
//
// The lines come either from numbered keys ("prefix" followed by three
// digits, "first_number" to "last_number") or from one translated "text"
// broken into lines. A line whose text is the translated name of an entry
// of the layout's "images" dictionary, followed by nothing but blanks and
// markup, shows that picture, 6 units taller than it. Lines are measured
// when they are built; a line's text becomes a sprite only when it scrolls
// into view, and the sprite is released once the line is its own height
// above the top edge.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GameWidgets.h"

namespace qor::gui {

class CCreditsView : public CControl {
public:
    enum EProperty : unsigned {
        ePropFont = eBasePropertyCount, // 13
        ePropPrefix,
        ePropFirstNumber,
        ePropLastNumber,
        ePropText,
        ePropRepeat,
        ePropSpeed,
        ePropLimit,
        ePropScrollArrows,
        ePropArrowUp,
        ePropArrowDown,
        ePropVersionLine, // 24
        eCreditsViewPropertyCount,
    };
    // A numbered range is cut to this many lines: a hostile layout cannot
    // make the view reserve without bound.
    static constexpr std::uint32_t kMaxLines = 4096;
    // A picture line is this much taller than its picture.
    static constexpr int kPictureMargin = 6;
    // The reference screen the arrows are clipped to when the GUI has none.
    static constexpr float kDefaultScreenWidth = 480.0f;
    static constexpr float kDefaultScreenHeight = 320.0f;

    // One named picture of "images".
    struct TImage {
        StrId mName; // the key's translation when the view was initialised
        std::int32_t mNameLength = 0;
        gfxGuiSpriteDesc mSprite;
    };
    // One line, top to bottom.
    struct TLine {
        std::string mText;
        // The rendered text or the picture; no texture: not rendered yet.
        gfxGuiSpriteDesc mSprite;
        std::int32_t mTop = 0;
        std::int32_t mHeight = 0;
        gal::TColor mColor{0, 0, 0, 0};
        bool mIsImage = false;
    };

    explicit CCreditsView(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    ~CCreditsView() override = default;

    const char* GetClassName() const override { return "CCreditsView"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    // A press within the view's height starts a drag; the release never
    // clicks.
    bool OnMousePress(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;

    // Rebuilds the lines from the properties and the current language,
    // turns the lines that name a picture into picture lines, and loads the
    // arrows once.
    void GenerateSprites();

    const std::vector<TLine>& GetLines() const { return mLines; }
    const std::vector<TImage>& GetImages() const { return mImages; }
    std::int32_t GetScroll() const { return mScroll; }
    std::int32_t GetScrollRemainder() const { return mScrollRemainder; }
    std::int32_t GetTotalHeight() const { return mTotalHeight; }
    bool NeedsRegenerate() const { return mRegenerate; }
    bool IsDragging() const { return mDragging; }

    // Whether `text` starts with `name` (ASCII letters in any case) over
    // `length` bytes and holds nothing after it but blanks (bytes 1 to 32)
    // and markup codes (U+00AC and the two characters after it). A code cut
    // short by the end of the text ends it.
    static bool NamesPicture(const std::string& text, const char* name, std::size_t length);

private:
    void BuildNumbered(unsigned font, int width);
    void BuildSingleText(unsigned font, int width);
    void MatchPictures();
    void DrawArrows(CCanvas* canvas, float width, float height);
    // mScroll moved by `delta`, kept well inside the integers.
    void ScrollBy(long long delta);

    const TGameWidgetServices* mServices = nullptr;
    std::vector<TImage> mImages;
    std::vector<TLine> mLines;
    bool mRegenerate = true;
    std::int32_t mScroll = 0;
    std::int32_t mScrollRemainder = 0;
    std::int32_t mTotalHeight = 0;
    std::int32_t mTranslationStamp = 0;
    bool mDragging = false;
    float mDragAnchor = 0.0f;
    TextId mTextId;
    gfxGuiSpriteDesc mArrowUp;
    gfxGuiSpriteDesc mArrowDown;
};

CControl* CreateCreditsView(void* services);

} // namespace qor::gui
