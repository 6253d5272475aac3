#pragma once
// A list of statistics shown as rows on pages that slide sideways and wrap
// around. A row is a title (a translation key), an optional value text (as
// written, or read from game data), or a section title, with an optional
// run of icon buttons that may carry labels. Rows come from the layout key
// "stats" (labels from "button_texts") or from a statistics provider
// registered by name. Icons are numbered over all rows; a tap on one sets
// "selectedicon" and raises "Action" followed by its number on the layout.
// "selectedpage" holds the position, page k resting at k + 0.5: a drag sets
// it at once, a release glides it onto a page, a flick of more than 24
// units that stayed on its page turns one.
//
// Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "gui/GameWidgets.h"
#include "gui/game/GameDataQuery.h"

namespace qor::gui {

// A supplier of rows. Row numbers start at 0 and are below GetNumStats.
class IStatsProvider {
public:
    virtual ~IStatsProvider() = default;
    virtual std::int32_t GetNumStats() = 0;
    // Never null.
    virtual const char* GetStatTitle(std::int32_t row) = 0;
    // Grows whenever the rows change.
    virtual std::int32_t GetTimeStamp() = 0;
    // Alpha 0: the row keeps the view's text colour.
    virtual gal::TColor GetStatColor(std::int32_t row) = 0;
    virtual bool IsStatTitle(std::int32_t row) = 0;
    // Null or empty: the row has no value.
    virtual const char* GetStatValue(std::int32_t row) = 0;
};

class CStatsView : public CControl {
public:
    enum EProperty : unsigned {
        ePropSelectedPage = eBasePropertyCount, // 13
        ePropFont,
        ePropArrowsFont,
        ePropMode,
        ePropBorder,
        ePropPageBorder,
        ePropBgColor,
        ePropIconBgColor,
        ePropTextColor,
        ePropTitleFont,
        ePropTitleBgColor,
        ePropTitleTextColor,
        ePropStatsProvider,
        ePropIconMarginX,
        ePropIconMarginY,
        ePropIconPadding,
        ePropPageCount,
        ePropTextOffsetY,
        ePropVisiblePage,
        ePropShowArrows,
        ePropIconWidth,
        ePropIconHeight,
        ePropBackBarFile,
        ePropBackWidth,
        ePropBackHeight,
        ePropFillBarFile,
        ePropFillWidth,
        ePropFillHeight,
        ePropSelectedIcon,
        ePropSwapIcon,
        ePropSwapTextColor,
        ePropCenterIcons,
        ePropScreenWidth,
        ePropScreenHeight,
        ePropSecondMarginX,
        ePropSecondMarginY,
        ePropSecondPadding,
        ePropStatsPerPageExtra,
        ePropSlideSound,
        ePropClickSound,
        ePropHideOption, // 53
        eStatsViewPropertyCount,
    };
    static constexpr float kFlickDistance = 24.0f;
    static constexpr int kGlideMs = 750;
    // Pages beyond this many are not counted: a hostile "pagecount" cannot
    // make the page arithmetic overflow.
    static constexpr int kMaxPages = 1 << 20;

    struct TStat {
        std::vector<std::pair<gfxGuiSpriteDesc, float>> mIcons; // sprite, opacity
        std::vector<GVec2<float>> mIconPositions;               // as last drawn
        std::vector<std::pair<float, float>> mBars;             // fill length, opacity
        std::vector<StrId> mActions;
        gfxGuiSpriteDesc mTitleSprite;
        gfxGuiSpriteDesc mValueSprite;
        std::vector<gfxGuiSpriteDesc> mLabelSprites;
        TextId mTitle;
        TextId mValue;
        std::vector<TextId> mButtonTexts;
        std::vector<resFileId> mIconFiles;
        CGameDataQuery mQuery;
        bool mIsTitle = false;
        gal::TColor mColor{0, 0, 0, 0};
        float mTitleHeight = 0.0f;
    };

    explicit CStatsView(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    ~CStatsView() override = default;

    // The registry of statistics providers, one for the program, by
    // case-insensitive name. It does not own the providers; a registered
    // provider must outlive the views that use it.
    static void InitProviders() {}
    // Replaces any provider under `name`.
    static void RegisterProvider(const StrId& name, IStatsProvider* provider);
    // The provider that was under `name`; null when none.
    static IStatsProvider* UnregisterProvider(const StrId& name);
    static void ReleaseProviders();
    // Null when none; a look-up adds no entry.
    static IStatsProvider* FindProvider(const StrId& name);
    static std::size_t GetProviderCount();

    const char* GetClassName() const override { return "CStatsView"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(vyn::input::EKeyCode) override { return false; }
    bool OnMousePress(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;

    void LoadStatsFromProvider();
    void UpdateVisiblePage();
    void GenerateSprites();

    // The page count: "pagecount" when set, else from the rows; 0 when no
    // row fits the view's height.
    int PageCount() const;
    const std::vector<TStat>& GetStats() const { return mStats; }
    // The rows to change in place (icon opacities, bar fills) between
    // generations of their sprites.
    std::vector<TStat>& GetStatsForUpdate() { return mStats; }
    // The full length of a bar: the fill picture's width, else "fill_width".
    float GetFillBarWidth() const
    {
        return mFillBar.mWidth != 0.0f ? mFillBar.mWidth : GetPropertyTReal(ePropFillWidth);
    }
    unsigned GetStatsPerPage() const { return mStatsPerPage; }
    float GetRowHeight() const { return mRowHeight; }
    float GetCellWidth() const { return mCellWidth; }
    float GetCellHeight() const { return mCellHeight; }
    bool IsDirty() const { return mDirty; }
    bool IsDragging() const { return mDragging; }

private:
    // Row and icon under (x, y) as last drawn, and the icon's number over
    // all rows; false when none.
    bool HitIcon(int x, int y, int& row, int& icon, int& number) const;
    struct TFrame;
    void DrawRow(CCanvas* canvas, const TFrame& frame, unsigned s, float pageX, float rowY, bool record);

    const TGameWidgetServices* mServices = nullptr;
    std::vector<TStat> mStats;
    unsigned mStatsPerPage = 0;
    float mRowHeight = 0.0f;
    float mCellWidth = 0.0f;
    float mCellHeight = 0.0f;
    float mTextWidth = 0.0f;
    bool mDirty = true;
    bool mDragging = false;
    bool mMoved = false;
    float mDragAnchor = 0.0f;
    float mPressPage = 0.0f;
    int mPressX = 0;
    int mPressedStat = -1;
    int mPressedIcon = -1;
    gfxGuiSpriteDesc mLeftArrow;
    gfxGuiSpriteDesc mRightArrow;
    gfxGuiSpriteDesc mBackBar;
    gfxGuiSpriteDesc mFillBar;
    gfxGuiSpriteDesc mSwapIcon;
    float mArrowWidth = 0.0f;
    std::int32_t mLanguageStamp = 0;
    GVec2<float> mSizeAtGeneration{0.0f, 0.0f};
    IStatsProvider* mProvider = nullptr;
    std::int32_t mProviderStamp = 0;
};

CControl* CreateStatsView(void* services);

} // namespace qor::gui
