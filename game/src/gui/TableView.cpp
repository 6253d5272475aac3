// The table view: its provider registry, the cells and their sprites, the
// drawing of the rows, scrolling and selection.
#include "gui/TableView.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gui/TextPages.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "res/CResLock.h"

namespace qor::gui {

using namespace gamewidgets;

// Shows a provider's rows of text as a table whose title row stays in place while the data rows
// scroll under it. Loading copies the provider's texts into cells. GenerateSprites then turns the
// cells into column widths, sprites, row heights and the virtual height, and drawing and hit
// testing stack the rows from those sizes. Touch moves the offset property and, on release, either
// glides it into range or selects the pressed row. A tick that finds a new language or changed
// rows sets mRebuild, and the next Redraw reloads and regenerates before it draws.
CControl* CreateTableView(void* services)
{
    // Gives null instead of throwing when memory runs out. The untyped pointer must really point
    // to a TGameWidgetServices, since the cast checks nothing.
    return new (std::nothrow) CTableView(static_cast<const TGameWidgetServices*>(services));
}

// ---- provider registry ----

namespace {

TNamedRegistry<ITableProvider>& TableProviders()
{
    // Made on first use, so a provider can be registered while other statics are still being
    // initialised.
    static TNamedRegistry<ITableProvider> providers;
    return providers;
}

// A whole number of pixels from a real: truncated, NaN and negatives 0.
unsigned TableWhole(float v) { return static_cast<unsigned>(Side(v)); }

// Marks a text request as a cell's highlight (its cell index in the other
// bits; cells are bounded far below this bit).
constexpr std::size_t kHighlightRequest = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);

} // namespace

void CTableView::RegisterProvider(const StrId& name, ITableProvider* provider)
{
    TableProviders().Register(name, provider);
}

ITableProvider* CTableView::UnregisterProvider(const StrId& name) { return TableProviders().Unregister(name); }

void CTableView::ReleaseProviders() { TableProviders().Clear(); }

ITableProvider* CTableView::FindProvider(const StrId& name) { return TableProviders().Find(name); }

std::size_t CTableView::GetProviderCount() { return TableProviders().Size(); }

// Looks the provider up by name at every call and keeps no pointer, so a provider that has been
// unregistered is not reached through this view afterwards. An empty name gives null.
ITableProvider* CTableView::Provider() const
{
    const StrId name = GetPropertyStrId(ePropTableProvider);
    return name.IsEmpty() ? nullptr : FindProvider(name);
}

// ---- properties, cells and sprites ----

void CTableView::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropFont, StrId("font"), 0.0f);
    // The value -1 means the title cells use the same font as the others; GenerateSprites tests
    // for exactly this number.
    RegisterProperty(ePropTitleFont, StrId("titlefont"), -1.0f);
    RegisterProperty(ePropOuterBorder, StrId("outerborder"), 2.0f);
    RegisterProperty(ePropInnerBorder, StrId("innerborder"), 1.0f);
    RegisterProperty(ePropBgColor, StrId("bgcolor"), gal::TColor(1, 1, 1, 0.6f));
    RegisterProperty(ePropBorderColor, StrId("bordercolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropTextColor, StrId("textcolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropTitleBgColor, StrId("titlebgcolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropTitleTextColor, StrId("titletextcolor"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropTableProvider, StrId("tableprovider"), StrId(""));
    RegisterProperty(ePropInnerMargin, StrId("innermargin"), 2.0f);
    RegisterProperty(ePropVirtualHeight, StrId("virtualheight"), 0.0f);
    // The one property here registered with a curve and a duration. OnMouseRelease replaces the
    // duration for each glide.
    RegisterProperty(ePropOffset, StrId("offset"), 0.0f, true, eCurveBezier, kReturnMs);
    RegisterProperty(ePropIconMarginX, StrId("iconmarginx"), 0.0f);
    RegisterProperty(ePropIconMarginY, StrId("iconmarginy"), 0.0f);
    RegisterProperty(ePropSelectedOption, StrId("selectedoption"), 0.0f);
    RegisterProperty(ePropOnSelect, StrId("onselect"), StrId(""));
    RegisterProperty(ePropBgImage, StrId("bgimage"), StrId(""));
    RegisterProperty(ePropTitleImage, StrId("titleimage"), StrId(""));
    RegisterProperty(ePropUppercase, StrId("uppercase"), false);
    // The value -1 turns off the scroll to the player's rank in Redraw. Any other value is the
    // highest rank that needs no scrolling.
    RegisterProperty(ePropMaxRows, StrId("max_rows"), -1.0f);
    RegisterProperty(ePropRowOffset, StrId("row_offset"), 0.0f);
}

void CTableView::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    mTableCells.clear();
    mRows = mColumns = mTitleRows = mTitleCells = 0;
    mHighlightRow = -1;
    mRebuild = true;
    mScrollToRank = true;
    mDragging = false;
    mPressedRow = -1;
    // Runs after the reset, so without a provider the table stays empty and Redraw draws no rows.
    // With one, the row count is known from here on, but sizes and sprites wait for the first
    // Redraw.
    UpdateProvider();
}

// Without a provider the cells already loaded stay as they are.
void CTableView::UpdateProvider()
{
    if (ITableProvider* provider = Provider()) LoadCellsFromProvider(*provider);
}

void CTableView::LoadCellsFromProvider(ITableProvider& provider)
{
    const std::size_t held = provider.mTableRows.size();
    // A row count of 0 means every row held. A count larger than what is held is cut down, so the
    // loop below never reads past the provider's rows.
    std::size_t rows = provider.mTableRowCount == 0 ? held : std::min<std::size_t>(provider.mTableRowCount, held);
    std::size_t columns = provider.mTableColumnCount;
    // A table beyond the cell bound keeps the rows that fit.
    if (columns > kMaxCells) columns = kMaxCells;
    // Whole rows are dropped, never part of one, which keeps the cell count equal to rows times
    // columns; the cell at row r, column c is found at r * columns + c throughout.
    if (columns != 0 && rows * columns > kMaxCells) rows = kMaxCells / columns;
    mRows = static_cast<unsigned>(rows);
    mColumns = static_cast<unsigned>(columns);
    mTitleRows = 1;
    mTitleCells = mColumns;
    const std::int32_t rank = provider.mPlayerRank;
    // Rank 5 marks row 4, rank 100 marks row 99 and any rank above 100 marks row 100. A rank below
    // 1 gives -1, for no highlight.
    long long highlight = rank > 100 ? 100 : (rank >= 1 ? rank - 1 : -1);
    // Compared as signed numbers: against an unsigned row count, -1 would turn into a huge value.
    // A row beyond the table also ends as -1.
    mHighlightRow = highlight < static_cast<long long>(mRows) ? static_cast<int>(highlight) : -1;
    // The new cells are made before the old ones go: a text both hold is
    // then found among the interned texts instead of interned again.
    std::vector<TCell> cells;
    cells.reserve(rows * columns);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto& row = provider.mTableRows[r];
        for (std::size_t c = 0; c < columns; ++c) {
            TCell& cell = cells.emplace_back();
            // A row shorter than the table shows empty cells.
            if (c < row.size() && !row[c].IsEmpty()) cell.mText = _GetText(row[c].c_str());
        }
    }
    mTableCells.swap(cells);
    // GenerateSprites clears this again, so it has to run after a load; the other way round every
    // Redraw would rebuild.
    mRebuild = true;
}

int CTableView::HighlightedRow() const { return mHighlightRow; }

// A border colour with alpha 0 takes no room at all, so the columns and rows gain the space as
// well as losing the line.
unsigned CTableView::Border() const
{
    return GetVisiblePropertyTColor(ePropBorderColor).a == 0.0f ? 0u
                                                                : TableWhole(GetVisiblePropertyTReal(ePropOuterBorder));
}

// Works in two passes, because a cell's height depends on its column's final width: the first
// measures all texts to share out the width, the second renders them in those widths and takes the
// row heights from the result.
void CTableView::GenerateSprites()
{
    const auto image = [&](unsigned property) {
        const StrId name = GetPropertyStrId(property);
        // A missing name or picture gives an empty sprite, which Redraw skips through HasImage.
        if (name.IsEmpty()) return gfxGuiSpriteDesc();
        const gfxGuiSpriteDesc sprite = PictureSprite(mServices, mContext, resFileId(name.c_str()));
        if (!HasImage(sprite)) return gfxGuiSpriteDesc();
        // One pixel shorter than the picture: its last row bleeds into the
        // next picture of an atlas.
        return gfxGuiSpriteDesc(sprite.mTexture, 0, 0, sprite.mWidth, sprite.mHeight - 1);
    };
    mBackgroundSprite = image(ePropBgImage);
    mTitleSprite = image(ePropTitleImage);
    const GVec2<float> size = GetVisibleSize();
    const int W = Side(size.x);
    const int H = Side(size.y);
    const unsigned font = FontSlot(GetPropertyTReal(ePropFont));
    const float titleFontValue = GetPropertyTReal(ePropTitleFont);
    const unsigned titleFont = titleFontValue == -1.0f ? font : FontSlot(titleFontValue);
    const float B = static_cast<float>(Border());
    const float G = GetVisiblePropertyTReal(ePropInnerBorder);
    const float M = GetVisiblePropertyTReal(ePropInnerMargin);
    mTranslationStamp = LanguageStamp(mGameDataManager);
    // Cleared before the early return, so an empty table is not generated again at every Redraw.
    mRebuild = false;
    if (mColumns == 0 || mRows == 0) return;

    // Holds the widest measured text of each column at first and is then overwritten in place with
    // the final widths.
    mColumnWidths.assign(mColumns, 0u);
    const auto fontOf = [&](std::size_t i) { return i < mTitleCells ? titleFont : font; };
    // Measured without rendering: the cells are rendered once, below, in
    // boxes of their columns' final widths, from these layouts where the
    // narrower box breaks no word.
    std::vector<std::shared_ptr<CText>> layouts(mTableCells.size());
    for (std::size_t i = 0; i < mTableCells.size(); ++i) {
        const TCell& cell = mTableCells[i];
        if (cell.mText.IsEmpty()) continue;
        layouts[i] = std::make_shared<CText>();
        const GVec2<float> measured =
            MeasureText(mServices, mContext, cell.mText.c_str(), fontOf(i), W, H, eTextAlignLeft, layouts[i].get());
        unsigned& width = mColumnWidths[i % mColumns];
        width = std::max(width, TableWhole(measured.x));
    }
    // The room left for text once both outer borders and two margins per column are taken off; the
    // gaps between columns go next. With W 320, border 2, margin 2, gap 1 and 3 columns: 320 - 4 -
    // 12 = 304, then 304 - 2 = 302.
    const long long inner = static_cast<long long>(W) - static_cast<long long>(2 * B) -
                            static_cast<long long>(2 * M * static_cast<float>(mColumns));
    const long long available =
        std::max(0LL, inner - static_cast<long long>(mColumns - 1) * static_cast<long long>(TableWhole(G)));
    unsigned long long sum = 0;
    for (unsigned w : mColumnWidths) sum += w;
    long long given = 0;
    for (unsigned c = 0; c + 1 < mColumns; ++c) {
        // Shares the room in proportion to the measured widths, rounded to the nearest pixel.
        // Widths 50, 100 and 50 with 302 available give 76 and 151, and the last column takes the
        // remaining 75. When no text has any width, the last column gets all the room.
        const double scaled = sum == 0 ? 0.0
                                       : static_cast<double>(mColumnWidths[c]) * static_cast<double>(available) /
                                                 static_cast<double>(sum) +
                                             0.5;
        mColumnWidths[c] = static_cast<unsigned>(scaled);
        given += mColumnWidths[c];
    }
    // Taking the remainder makes the widths add up to the room available despite rounding. Several
    // columns rounded up can exceed it, as 1, 1, 0 measured with 1 available gives 1 and 1, hence
    // the floor at 0.
    mColumnWidths[mColumns - 1] = static_cast<unsigned>(std::max(0LL, available - given));

    mRowHeights.assign(mRows, 0u);
    const bool upper = GetPropertyBool(ePropUppercase);
    // Every cell's texts are rendered together, into shared pages: a
    // texture per cell made a table's build a matter of hundreds of
    // textures made, filled and released.
    std::vector<TTextRequest> requests;
    // Runs parallel to the requests, so each push to one needs a push to the other. The top bit
    // tells a highlight from the plain text of the same cell.
    std::vector<std::size_t> owners; // the cell of each request
    // One request per cell, plus at most one highlight per column, since a single row can be
    // highlighted.
    requests.reserve(mTableCells.size() + mColumns);
    owners.reserve(mTableCells.size() + mColumns);
    for (std::size_t i = 0; i < mTableCells.size(); ++i) {
        TCell& cell = mTableCells[i];
        cell.mSprite = cell.mHighlightSprite = gfxGuiSpriteDesc();
        if (cell.mText.IsEmpty()) continue;
        const std::size_t r = i / mColumns;
        const std::size_t c = i % mColumns;
        TTextRequest request;
        request.mText = cell.mText.c_str();
        // Changes the request's copy and not the cell's text. Letters outside a to z keep their
        // case.
        if (upper)
            for (char& ch : request.mText)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        request.mFont = fontOf(i);
        request.mWidth = static_cast<int>(mColumnWidths[c]);
        request.mHeight = H;
        request.mAlignment = c + 1 == mColumns ? eTextAlignRight : eTextAlignLeft;
        request.mLaid = std::move(layouts[i]);
        if (static_cast<int>(r) == mHighlightRow) {
            TTextRequest glow = request;
            glow.mEffect = eTextEffectBlur;
            // The copy would otherwise share the measured layout; only the plain text keeps it.
            glow.mLaid.reset();
            glow.mStroke = gal::TColor(1, 0, 0, 1);
            requests.push_back(std::move(glow));
            owners.push_back(i | kHighlightRequest);
        }
        requests.push_back(std::move(request));
        owners.push_back(i);
    }
    std::vector<gfxGuiSpriteDesc> sprites = TextSprites(mServices, mContext, requests);
    for (std::size_t k = 0; k < sprites.size(); ++k) {
        const std::size_t i = owners[k] & ~kHighlightRequest;
        TCell& cell = mTableCells[i];
        if (owners[k] & kHighlightRequest) {
            cell.mHighlightSprite = std::move(sprites[k]);
            continue;
        }
        cell.mSprite = std::move(sprites[k]);
        const std::size_t r = i / mColumns;
        // The tallest plain text sets the row's height. The highlight is left out, so marking a
        // row does not make it taller.
        mRowHeights[r] = std::max(mRowHeights[r], TableWhole(cell.mSprite.mHeight));
    }
    // Adds up the same parts that RowTop takes off again, so the two must change together. With
    // border 2, margin 2, gap 1 and three rows of text height 20: 4 + 3 * 24 + 2 = 78.
    unsigned long long virtualHeight = TableWhole(2 * B);
    for (unsigned h : mRowHeights) virtualHeight += TableWhole(2 * M) + h;
    virtualHeight += static_cast<unsigned long long>(mRows - 1) * TableWhole(G);
    SetPropertyTReal(ePropVirtualHeight, static_cast<float>(virtualHeight), true);
}

// ---- drawing ----

float CTableView::RowSpan(unsigned r) const
{
    // The row count is set by loading, before any heights exist. Until the first generation a row
    // counts as its margins alone.
    const float h = r < mRowHeights.size() ? static_cast<float>(mRowHeights[r]) : 0.0f;
    return h + 2 * GetVisiblePropertyTReal(ePropInnerMargin);
}

// Gives the top edge in view coordinates. With virtual height 78, border 2, gap 1 and three spans
// of 24, offset 0 puts the rows at 2, 27 and 52. Offset 10 puts the data rows at 17 and 42, while
// the title gets its 10 back and stays at 2.
float CTableView::RowTop(unsigned r, float offset) const
{
    // Rows are stacked from the bottom edge of the content upwards.
    const float G = GetVisiblePropertyTReal(ePropInnerBorder);
    float y = GetVisiblePropertyTReal(ePropVirtualHeight) - offset - static_cast<float>(Border());
    for (unsigned k = mRows; k-- > r;) {
        y -= RowSpan(k);
        if (k == r) break;
        y -= G;
    }
    return r < mTitleRows ? y + offset : y;
}

void CTableView::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    // Loading comes first because the sprites are made from the loaded cells.
    if (mRebuild) {
        UpdateProvider();
        GenerateSprites();
    }
    canvas->Clear();
    canvas->SetBlendMode(static_cast<EBlendMode>(1));
    const GVec2<float> size = GetVisibleSize();
    const float W = size.x;
    const float H = size.y;
    const float G = GetVisiblePropertyTReal(ePropInnerBorder);
    const float M = GetVisiblePropertyTReal(ePropInnerMargin);
    const float O = GetVisiblePropertyTReal(ePropOffset);
    const float V = GetVisiblePropertyTReal(ePropVirtualHeight);
    const float IX = GetVisiblePropertyTReal(ePropIconMarginX);
    const float IY = GetVisiblePropertyTReal(ePropIconMarginY);
    const float alpha = GetVisiblePropertyTReal(ePropAlpha);
    const gal::TColor border = GetVisiblePropertyTColor(ePropBorderColor);
    const gal::TColor background = GetVisiblePropertyTColor(ePropBgColor);
    const gal::TColor text = GetVisiblePropertyTColor(ePropTextColor);
    const gal::TColor titleBackground = GetVisiblePropertyTColor(ePropTitleBgColor);
    const gal::TColor titleText = GetVisiblePropertyTColor(ePropTitleTextColor);

    const float maxRows = GetPropertyTReal(ePropMaxRows);
    // The request stays set until a provider is found, so a provider registered late still gets
    // its scroll.
    if (mScrollToRank && maxRows != -1.0f) {
        if (ITableProvider* provider = Provider()) {
            const long long m = static_cast<long long>(Side(maxRows));
            const long long rank = provider->mPlayerRank;
            float offset = 0.0f;
            // With max_rows 10 and row_offset 20, rank 25 scrolls by 15 * 20 = 300. Ranks above
            // 101 count as 101, giving 91 * 20 = 1820, in step with the limit on the highlighted
            // row.
            if (rank > m)
                offset =
                    static_cast<float>(std::max(0LL, std::min(rank, 101LL) - m)) * GetPropertyTReal(ePropRowOffset);
            SetPropertyTReal(ePropOffset, offset, true);
            mScrollToRank = false;
        }
    }
    const float B = static_cast<float>(Border());
    // The column loop indexes the widths by column, so nothing is drawn unless they were generated
    // for the present column count.
    if (mTableCells.empty() || mColumnWidths.size() != mColumns) return;

    float T = 0.0f;
    for (unsigned r = 0; r < mTitleRows && r < mRows; ++r) T += RowSpan(r) + (r > 0 ? G : 0.0f);
    canvas->DrawRect(0, T - O, W, B, border);
    canvas->DrawRect(0, V - O - B, W, B, border);
    float y0 = V - O - B;
    // Drawn from the last row up to the title, so that the title is painted over data rows
    // scrolled under it.
    for (unsigned r = mRows; r-- > 0;) {
        const float span = RowSpan(r);
        y0 -= span;
        const bool title = r < mTitleRows;
        const float y = title ? y0 + O : y0;
        y0 -= G;
        // Rows wholly outside the view are skipped after y0 has moved on, so the rows above them
        // keep their places.
        if (y + span < 0.0f || y >= H) continue;
        if (title) {
            if (HasImage(mTitleSprite)) canvas->DrawSprite(0, y, mTitleSprite, gal::TColor(1, 1, 1, alpha), 0.0f);
            // Fills the whole row in the border colour. The cells are painted on top with gaps
            // between them, and what shows through forms the vertical lines and the side borders.
            canvas->DrawRect(0, y, W, span, border);
        } else {
            if (HasImage(mBackgroundSprite))
                canvas->DrawSprite(0, y, mBackgroundSprite, gal::TColor(1, 1, 1, alpha), 0.0f);
            canvas->DrawRect(0, y, W, span, border);
            canvas->DrawRect(0, y - G, W, G, border);
        }
        // Pressed rows are numbered from the first data row, so table row 1 is 0. The title has to
        // be excluded: its number would be -1, the value for nothing pressed, and it would show as
        // pressed all the time.
        const bool pressed = !title && mPressedRow == static_cast<int>(r) - 1;
        const bool highlighted = static_cast<int>(r) == mHighlightRow;
        const float textY = title ? M + 1 : y + M - IY;
        float x = B;
        for (unsigned c = 0; c < mColumns; ++c) {
            TCell& cell = mTableCells[static_cast<std::size_t>(r) * mColumns + c];
            const float width = static_cast<float>(mColumnWidths[c]);
            gal::TColor cellColour = title ? titleBackground : background;
            // A pressed cell has its colour inverted and its alpha kept: white at 0.6 becomes
            // black at 0.6.
            if (pressed) cellColour = gal::TColor(1 - cellColour.r, 1 - cellColour.g, 1 - cellColour.b, cellColour.a);
            canvas->DrawRect(x, y, width + 2 * M, span, cellColour);
            if (HasImage(cell.mSprite)) {
                const gal::TColor tint = title ? titleText : text;
                // The highlight goes under the text and is moved left by the icon margin.
                if (highlighted && HasImage(cell.mHighlightSprite))
                    canvas->DrawSprite(x + M - IX, textY, cell.mHighlightSprite, tint, 0.0f);
                canvas->DrawSprite(x + M, textY, cell.mSprite, tint, 0.0f);
            }
            x += width + 2 * M + G;
        }
    }
    // Drawn last, since data rows on their way out of the view also pass through the strip at the
    // top edge.
    canvas->DrawRect(0, 0, W, B, border);
}

// ---- touch and ticks ----

bool CTableView::OnMousePress(int, int y)
{
    const float V = GetVisiblePropertyTReal(ePropVirtualHeight);
    const float O = GetVisiblePropertyTReal(ePropOffset);
    // Content that fits the view starts no drag. Moves are then ignored and a press keeps its row
    // until the release.
    if (GetVisibleSize().y < V) {
        mDragging = true;
        mVelocity = 0.0f;
        mPressY = mLastY = y;
        mPressOffset = O;
        // Setting the offset to the value now on screen halts a glide still running, so the
        // content stays under the finger.
        SetPropertyTReal(ePropOffset, O, true);
    }
    // The title row is tested last, so a press on it selects nothing even
    // over a data row scrolled under it.
    const float fy = static_cast<float>(y);
    for (unsigned r = mRows; r-- > 0;) {
        const float top = RowTop(r, O);
        if (top <= fy && fy < top + RowSpan(r)) {
            // The title row gives -1, which is also the value for no row.
            mPressedRow = static_cast<int>(r) - 1;
            mRedrawRequested = true;
        }
    }
    return true;
}

bool CTableView::OnMouseMove(int, int y)
{
    if (!mDragging) return false;
    const float V = GetVisiblePropertyTReal(ePropVirtualHeight);
    const float H = GetVisibleSize().y;
    // Measured from the press and not from the last move, so clamping loses no distance. Pressed
    // at y 200 with offset 30 and moved to 150, the offset becomes 80.
    float offset = mPressOffset + static_cast<float>(mPressY - y);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, should the content become much shorter than the view during a drag.
    offset = std::clamp(offset, -kOverscroll, std::max(-kOverscroll, V - H + kOverscroll));
    SetPropertyTReal(ePropOffset, offset, true);
    mVelocity += static_cast<float>(mLastY - y);
    mLastY = y;
    // A move during a drag takes back the press, so scrolling selects nothing.
    mPressedRow = -1;
    return true;
}

bool CTableView::OnMouseRelease(int, int)
{
    const bool dragged = mDragging;
    if (mDragging) {
        const float V = GetVisiblePropertyTReal(ePropVirtualHeight);
        const float range = std::max(0.0f, V - GetVisibleSize().y);
        const float O = GetVisiblePropertyTReal(ePropOffset);
        float target = O;
        // Movement of 2 or less is taken as a finger at rest and adds no fling.
        if (std::fabs(mVelocity) > 2.0f) target = O + kFlingFactor * mVelocity;
        const bool outside = O < 0.0f || O > range;
        // Set before the target so that this glide uses it: one duration for coming back from
        // overscroll, another for gliding within the range.
        SetAnimatedPropertyParameters(ePropOffset, eCurveBezier, outside ? kReturnMs : kGlideMs);
        // The clamp also brings overscrolled content back. With content 500 high in a view of 300
        // the range is 200, so an offset of -20 without a fling returns to 0.
        SetPropertyTReal(ePropOffset, std::clamp(target, 0.0f, range), false);
        mDragging = false;
    }
    if (mPressedRow != -1) {
        // The row is stored before the action is raised, so a handler can read the new selection.
        // It is the row found at the press; the release position is not used.
        SetPropertyTReal(ePropSelectedOption, static_cast<float>(mPressedRow), true);
        RaiseLayoutAction(GetPropertyStrId(ePropOnSelect));
        mPressedRow = -1;
        return true;
    }
    return dragged;
}

void CTableView::OnTick()
{
    if (LanguageStamp(mGameDataManager) != mTranslationStamp) {
        mRebuild = true;
        mRedrawRequested = true;
    }
    if (ITableProvider* provider = Provider()) {
        // The rows the provider shows now, counted as the cells are loaded:
        // a count of 0 (every row held) is no change.
        const std::size_t held = provider->mTableRows.size();
        const std::size_t shown =
            provider->mTableRowCount == 0 ? held : std::min<std::size_t>(provider->mTableRowCount, held);
        // A table cut to the cell bound always has fewer rows than the provider shows. Comparing
        // the counts would then ask for a rebuild at every tick, so such a table relies on the
        // change flag alone.
        const bool bounded = mColumns != 0 && shown * mColumns > kMaxCells;
        if ((!bounded && shown != mRows) || provider->mTableChanged) {
            mRebuild = true;
            mScrollToRank = true;
            // Cleared here so that one change asks for one rebuild. The rows themselves are read
            // at the next Redraw.
            provider->mTableChanged = 0;
            mRedrawRequested = true;
            Update();
        }
    }
    // Lets the sum of recent moves die away while the finger rests: 20 falls to 3 and then to
    // 0.45, so a release two ticks after the last move no longer flings.
    mVelocity *= 0.15f;
}

} // namespace qor::gui
