#pragma once
// A table of translated texts from a provider registered by name: a title
// row that stays in place over data rows that scroll by drag and fling,
// with a 64-unit overscroll that springs back. Column widths are measured
// from the texts and stretched to the view's width; the row of the
// player's rank is drawn over a red glow and may be scrolled into view
// once per rebuild. A tap on a data row stores its index in
// "selectedoption" and raises the action "onselect" names.
//
// The view holds no provider between calls: it looks its name up in the
// registry whenever it reads one, so a provider that unregistered (and may
// be gone) is never touched. Main thread only.
#include <cstdint>
#include <vector>

#include "gui/GameWidgets.h"

namespace qor::gui {

// What a table's supplier fills in. Cell (r, c) is mTableRows[r][c]; a row
// shorter than the column count shows empty cells.
class ITableProvider {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~ITableProvider() = default;

    std::vector<std::vector<HStrNS>> mTableRows;
    // Rows to show; 0 shows every row held. Never more than the rows held.
    std::uint32_t mTableRowCount = 0;
    std::uint32_t mTableColumnCount = 0;
    // 1-based row to highlight, -1 for none; above 100 the row at index 100.
    std::int32_t mPlayerRank = -1;
    // Set by the supplier when the table changed; the view clears it.
    std::uint8_t mTableChanged = 0;
};

class CTableView : public CControl {
public:
    enum EProperty : unsigned {
        ePropFont = eBasePropertyCount, // 13
        ePropTitleFont,
        ePropOuterBorder,
        ePropInnerBorder,
        ePropBgColor,
        ePropBorderColor,
        ePropTextColor,
        ePropTitleBgColor,
        ePropTitleTextColor,
        ePropTableProvider,
        ePropInnerMargin,
        ePropVirtualHeight,
        ePropOffset,
        ePropIconMarginX,
        ePropIconMarginY,
        ePropSelectedOption,
        ePropOnSelect,
        ePropBgImage,
        ePropTitleImage,
        ePropUppercase,
        ePropMaxRows,
        ePropRowOffset, // 34
        eTableViewPropertyCount,
    };
    static constexpr float kOverscroll = 64.0f;
    static constexpr float kFlingFactor = 30.0f;
    static constexpr int kReturnMs = 250;
    static constexpr int kGlideMs = 1500;
    // Cells beyond this many are not loaded: a hostile count cannot make
    // the view allocate without bound.
    static constexpr std::size_t kMaxCells = 1u << 16;

    struct TCell {
        gfxGuiSpriteDesc mSprite;
        gfxGuiSpriteDesc mHighlightSprite;
        TextId mText;
    };

    explicit CTableView(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    ~CTableView() override = default;

    // The registry of table providers, one for the program (apart from the
    // statistics views' own), by case-insensitive name; it does not own them.
    static void RegisterProvider(const StrId& name, ITableProvider* provider);
    // The provider that was under `name`; null when none. No entry remains.
    static ITableProvider* UnregisterProvider(const StrId& name);
    static void ReleaseProviders();
    // Null when none; a look-up adds no entry.
    static ITableProvider* FindProvider(const StrId& name);
    static std::size_t GetProviderCount();

    const char* GetClassName() const override { return "CTableView"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(vyn::input::EKeyCode) override { return false; }
    bool OnMousePress(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;

    // Resolves the provider by name and loads its cells when there is one.
    void UpdateProvider();
    void LoadCellsFromProvider(ITableProvider& provider);
    void GenerateSprites();

    unsigned GetRows() const { return mRows; }
    unsigned GetColumns() const { return mColumns; }
    const std::vector<TCell>& GetCells() const { return mTableCells; }
    const std::vector<unsigned>& GetColumnWidths() const { return mColumnWidths; }
    const std::vector<unsigned>& GetRowHeights() const { return mRowHeights; }
    bool NeedsRebuild() const { return mRebuild; }
    bool IsDragging() const { return mDragging; }
    float GetVelocity() const { return mVelocity; }
    int GetPressedRow() const { return mPressedRow; }
    // The table row drawn highlighted; -1 for none.
    int HighlightedRow() const;

private:
    ITableProvider* Provider() const;
    unsigned Border() const;
    // Top of table row r with the shown offset applied to data rows.
    float RowTop(unsigned r, float offset) const;
    float RowSpan(unsigned r) const;

    const TGameWidgetServices* mServices = nullptr;
    std::vector<TCell> mTableCells;
    std::vector<unsigned> mColumnWidths;
    std::vector<unsigned> mRowHeights;
    gfxGuiSpriteDesc mTitleSprite;
    gfxGuiSpriteDesc mBackgroundSprite;
    unsigned mRows = 0;
    unsigned mColumns = 0;
    unsigned mTitleRows = 0;
    unsigned mTitleCells = 0;
    // The rank the cells were loaded with, bounded to the rows loaded.
    int mHighlightRow = -1;
    bool mRebuild = true;
    bool mScrollToRank = true;
    bool mDragging = false;
    int mPressY = 0;
    int mLastY = 0;
    float mPressOffset = 0.0f;
    float mVelocity = 0.0f;
    int mPressedRow = -1;
    std::int32_t mTranslationStamp = 0;
};

CControl* CreateTableView(void* services);

} // namespace qor::gui
