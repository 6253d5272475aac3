// The statistics view: rows from the layout or a provider, the provider
// registry, paging by touch, the sprites and the drawing of two pages.
#include "gui/StatsView.h"

#include <cmath>
#include <new>
#include <string>

#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/game/GameDataManager.h"
#include "res/CResLock.h"

namespace qor::gui {

using namespace gamewidgets;

// Shows rows of statistics, with texts, icons and bars, on pages that wrap round and follow the
// finger sideways. Init fills the rows from the layout or from a registered provider; Redraw
// reloads them when the provider's stamp grows, regenerates the sprites when mDirty is set, then
// draws two neighbouring pages. DrawRow records where icons landed and the touch handlers search
// those positions through HitIcon, so a touch answers to the last drawing. Page k rests at a
// selectedpage of k + 0.5; touch changes that property and the drawing follows its visible value.
CControl* CreateStatsView(void* services)
{
    return new (std::nothrow) CStatsView(static_cast<const TGameWidgetServices*>(services));
}

// ---- provider registry ----

namespace {

// One registry serves all views. As a function-local static it is built at the first call, so a
// provider can be registered even from another file's static initialiser.
TNamedRegistry<IStatsProvider>& StatsProviders()
{
    static TNamedRegistry<IStatsProvider> providers;
    return providers;
}

// floor(v), held far inside the integers; NaN reads 0.
long long StatsFloor(float v)
{
    // The bound keeps the cast defined, since a float too large for the target type must not be
    // converted. Flooring, unlike a plain cast, keeps pages left of zero in order: -0.5 gives -1,
    // not 0.
    constexpr double kBound = 1.0e9;
    double d = v;
    if (!(d == d)) return 0;
    d = d > kBound ? kBound : (d < -kBound ? -kBound : d);
    return static_cast<long long>(std::floor(d));
}

} // namespace

// A view looks its provider up once, in Init, and keeps the bare pointer. Register before the
// view's Init, and keep the provider alive while a view still draws from it, whatever happens to
// its registry entry.
void CStatsView::RegisterProvider(const StrId& name, IStatsProvider* provider)
{
    StatsProviders().Register(name, provider);
}

IStatsProvider* CStatsView::UnregisterProvider(const StrId& name) { return StatsProviders().Unregister(name); }

void CStatsView::ReleaseProviders() { StatsProviders().Clear(); }

IStatsProvider* CStatsView::FindProvider(const StrId& name) { return StatsProviders().Find(name); }

std::size_t CStatsView::GetProviderCount() { return StatsProviders().Size(); }

// ---- properties and rows ----

void CStatsView::RegisterProperties()
{
    CControl::RegisterProperties();
    const gal::TColor grey(0.5f, 0.5f, 0.5f, 0.6f);
    // The half is part of the page numbering: 1.5 is page 1 at rest. The curve and time given here
    // belong to the glide that follows a release.
    RegisterProperty(ePropSelectedPage, StrId("selectedpage"), 1.5f, true, eCurveBezier, kGlideMs);
    RegisterProperty(ePropFont, StrId("font"), 0.0f);
    RegisterProperty(ePropArrowsFont, StrId("arrowsfont"), 0.0f);
    RegisterProperty(ePropMode, StrId("mode"), StrId("achievements"));
    RegisterProperty(ePropBorder, StrId("border"), 2.0f);
    RegisterProperty(ePropPageBorder, StrId("pageborder"), 32.0f);
    RegisterProperty(ePropBgColor, StrId("bgcolor"), grey);
    RegisterProperty(ePropIconBgColor, StrId("iconbgcolor"), grey);
    RegisterProperty(ePropTextColor, StrId("textcolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropTitleFont, StrId("titlefont"), -1.0f);
    RegisterProperty(ePropTitleBgColor, StrId("titlebgcolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropTitleTextColor, StrId("titletextcolor"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropStatsProvider, StrId("statsprovider"), StrId(""));
    RegisterProperty(ePropIconMarginX, StrId("iconmarginx"), 0.0f);
    RegisterProperty(ePropIconMarginY, StrId("iconmarginy"), 0.0f);
    RegisterProperty(ePropIconPadding, StrId("iconpadding"), 8.0f);
    RegisterProperty(ePropPageCount, StrId("pagecount"), 0.0f);
    RegisterProperty(ePropTextOffsetY, StrId("textoffsety"), 0.0f);
    RegisterProperty(ePropVisiblePage, StrId("visiblepage"), 0.0f);
    RegisterProperty(ePropShowArrows, StrId("show_arrows"), true);
    RegisterProperty(ePropIconWidth, StrId("icon_width"), 0.0f);
    RegisterProperty(ePropIconHeight, StrId("icon_height"), 0.0f);
    RegisterProperty(ePropBackBarFile, StrId("back_bar_file"), StrId(""));
    RegisterProperty(ePropBackWidth, StrId("back_width"), 0.0f);
    RegisterProperty(ePropBackHeight, StrId("back_height"), 0.0f);
    RegisterProperty(ePropFillBarFile, StrId("fill_bar_file"), StrId(""));
    RegisterProperty(ePropFillWidth, StrId("fill_width"), 0.0f);
    RegisterProperty(ePropFillHeight, StrId("fill_height"), 0.0f);
    RegisterProperty(ePropSelectedIcon, StrId("selectedicon"), -1.0f);
    RegisterProperty(ePropSwapIcon, StrId("swap_icon"), StrId(""));
    RegisterProperty(ePropSwapTextColor, StrId("swap_text_color"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropCenterIcons, StrId("center_icons"), false);
    RegisterProperty(ePropScreenWidth, StrId("screen_width"), 0.0f);
    RegisterProperty(ePropScreenHeight, StrId("screen_height"), 0.0f);
    RegisterProperty(ePropSecondMarginX, StrId("second_marginx"), 0.0f);
    RegisterProperty(ePropSecondMarginY, StrId("second_marginy"), 0.0f);
    RegisterProperty(ePropSecondPadding, StrId("second_padding"), 8.0f);
    RegisterProperty(ePropStatsPerPageExtra, StrId("statsperpage_extra"), 0.0f);
    RegisterProperty(ePropSlideSound, StrId("slide_sound"), StrId(""));
    RegisterProperty(ePropClickSound, StrId("click_sound"), StrId(""));
    RegisterProperty(ePropHideOption, StrId("hide_option"), -1.0f);
}

void CStatsView::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    mStats.clear();
    mMoved = false;
    mDragging = false;
    mDirty = true;
    mPressedStat = mPressedIcon = -1;
    const StrId providerName = GetPropertyStrId(ePropStatsProvider);
    // Null when no provider is named; the rows then stay as the layout gives them.
    mProvider = providerName.IsEmpty() ? nullptr : FindProvider(providerName);

    const res::CResLock stats = resource.DictFind(StrId("stats"));
    const res::CResLock labels = resource.DictFind(StrId("button_texts"));
    const unsigned count = stats.GetType() == res::eArray ? stats.GetCount() : 0u;
    // Labels are matched to rows by index, so the whole list is dropped unless it has exactly one
    // entry per row.
    const bool withLabels = labels.GetType() == res::eArray && labels.GetCount() == count;
    // Rows are built in place: a row's query binding stays with the record
    // it was made for.
    mStats.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const res::CResLock entry = stats.ArrayVal(i);
        TStat& row = mStats.emplace_back();
        // The row is added before this test, so a malformed entry leaves an empty row. That keeps
        // row indices equal to layout indices, on which the label lookup by i depends.
        if (entry.GetType() != res::eArray) continue;
        const res::CResLock title = entry.ArrayVal(0);
        if (title.GetType() == res::eString || title.GetType() == res::eId) row.mTitle = TextId(title.AsChar(""));
        const unsigned elements = entry.GetCount();
        if (elements >= 2) {
            const res::CResLock shows = entry.ArrayVal(1);
            const res::EType type = shows.GetType();
            // The type of the second element decides what the row shows: an array of two or more
            // is a data query, the id "title" makes a heading, a string with text is a fixed
            // value, and an empty string takes the button texts instead.
            if (type == res::eArray && shows.GetCount() >= 2) {
                if (mGameDataManager) mGameDataManager->CreateQuery(&row.mQuery, shows);
            } else if (type == res::eId) {
                row.mIsTitle = StrId(shows.AsChar("")) == StrId("title");
            } else if (type == res::eString) {
                const char* text = shows.AsChar("");
                if (*text) {
                    row.mValue = TextId(text);
                } else if (withLabels) {
                    const res::CResLock texts = labels.ArrayVal(i);
                    for (unsigned k = 0; k < texts.GetCount(); ++k) {
                        const res::CResLock label = texts.ArrayVal(k);
                        if (label.GetType() == res::eString || label.GetType() == res::eId)
                            row.mButtonTexts.emplace_back(label.AsChar(""));
                    }
                }
            }
        }
        // Elements from the third on are icons, so element k becomes icon k - 2. An empty file
        // still takes its place, which keeps icon, label and action indices in step.
        for (unsigned k = 2; k < elements; ++k) row.mIconFiles.push_back(entry.ArrayVal(k).AsFile(resFileId()));
    }
    // Numbering runs on across rows: two icons in row 0 and one in row 1 give Action0, Action1 and
    // Action2. HitIcon counts the same way, so the number stored in "selectedicon" matches the
    // action's number.
    unsigned action = 0;
    for (TStat& row : mStats)
        for (std::size_t k = 0; k < row.mIconFiles.size(); ++k)
            row.mActions.emplace_back(("Action" + std::to_string(action++)).c_str());
    // Comes after the layout was read because a provider replaces those rows altogether.
    if (mProvider) LoadStatsFromProvider();

    // Moves a start value onto a rest position: 2.0 and 2.9 both become 2.5. Real and visible
    // value are both written, so the view opens on the page without gliding to it.
    const float page = static_cast<float>(StatsFloor(GetPropertyTReal(ePropSelectedPage))) + 0.5f;
    SetPropertyTReal(ePropSelectedPage, page, true);
    SetVisiblePropertyTReal(ePropSelectedPage, page);
}

// Rebuilds all rows from the provider. A null title becomes an empty one, and a null or empty
// value leaves the row without one. These rows have no icons, so HitIcon finds nothing in them and
// their missing actions are not indexed.
void CStatsView::LoadStatsFromProvider()
{
    if (!mProvider) return;
    const std::int32_t count = mProvider->GetNumStats();
    mStats.clear();
    mStats.reserve(count > 0 ? static_cast<std::size_t>(count) : 0u);
    for (std::int32_t i = 0; i < count; ++i) {
        TStat& row = mStats.emplace_back();
        row.mIsTitle = mProvider->IsStatTitle(i);
        const char* title = mProvider->GetStatTitle(i);
        row.mTitle = TextId(title ? title : "");
        row.mColor = mProvider->GetStatColor(i);
        const char* value = mProvider->GetStatValue(i);
        if (value && *value) row.mValue = TextId(value);
    }
    // Redraw compares against this stamp and reloads only for a greater one. The dirty mark
    // belongs with it, as the new rows have no sprites until GenerateSprites runs.
    mProviderStamp = mProvider->GetTimeStamp();
    mDirty = true;
}

void CStatsView::OnTick()
{
    // Must be the same measure GenerateSprites stores, GetSize and not the visible size; otherwise
    // the view would be marked dirty on every tick while the two differ. Only the mark is set
    // here, and the work waits for Redraw.
    const GVec2<float> size = GetSize();
    if (LanguageStamp(mGameDataManager) != mLanguageStamp || size.x != mSizeAtGeneration.x ||
        size.y != mSizeAtGeneration.y)
        mDirty = true;
}

int CStatsView::PageCount() const
{
    const float stored = GetPropertyTReal(ePropPageCount);
    // A stored count wins over the computed one. The cap is tested before the cast, so a huge
    // value is not converted to int.
    if (stored > 0.0f) return stored >= static_cast<float>(kMaxPages) ? kMaxPages : static_cast<int>(stored);
    // A view less tall than one row shows no rows, so it has no pages.
    if (mStatsPerPage == 0) return 0;
    // Rounds up: 4 rows per page and 9 rows give (4 + 9 - 1) / 4 = 3 pages. No rows give 0.
    const std::size_t pages = (mStatsPerPage + mStats.size() - 1) / mStatsPerPage;
    return pages > static_cast<std::size_t>(kMaxPages) ? kMaxPages : static_cast<int>(pages);
}

void CStatsView::UpdateVisiblePage()
{
    // The early return also guards the modulo below against zero. With three pages, a selectedpage
    // of 3.5 reads as 3, 4.5 as 1 and 0.5 as 3; the inner + n is needed because % keeps the sign
    // of a negative p.
    const long long n = PageCount();
    if (n <= 0) return;
    long long p = StatsFloor(GetVisiblePropertyTReal(ePropSelectedPage) - 0.5f);
    // The pages wrap: 1..n, page 0 being page n.
    p = ((p - 1) % n + n) % n + 1;
    SetVisiblePropertyTReal(ePropVisiblePage, static_cast<float>(p));
}

// ---- touch ----

bool CStatsView::HitIcon(int x, int y, int& row, int& icon, int& number) const
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    int n = 0;
    for (std::size_t s = 0; s < mStats.size(); ++s) {
        const TStat& stat = mStats[s];
        // The count advances for skipped icons too, or the number would drift from the action
        // numbering of Init. Rows whose sprites were not generated yet have shorter arrays and are
        // passed over.
        for (std::size_t j = 0; j < stat.mIconFiles.size(); ++j, ++n) {
            if (j >= stat.mIconPositions.size() || j >= stat.mIcons.size()) continue;
            const GVec2<float> pos = stat.mIconPositions[j];
            const gfxGuiSpriteDesc& sprite = stat.mIcons[j].first;
            if (pos.x <= fx && fx <= pos.x + sprite.mWidth && pos.y <= fy && fy <= pos.y + sprite.mHeight) {
                row = static_cast<int>(s);
                icon = static_cast<int>(j);
                number = n;
                return true;
            }
        }
    }
    return false;
}

bool CStatsView::OnMousePress(int x, int y)
{
    mMoved = false;
    int number = 0;
    if (!HitIcon(x, y, mPressedStat, mPressedIcon, number)) mPressedStat = mPressedIcon = -1;
    // A drag starts only when there is more than one page, yet the press is accepted either way so
    // that a tap on an icon works on a single page.
    if (GetVisiblePropertyTReal(ePropPageCount) > 1.0f) {
        const float W = GetVisiblePropertyTReal(ePropWidth);
        const float sp = GetVisiblePropertyTReal(ePropSelectedPage);
        mPressX = x;
        mDragging = true;
        // Stores the page position under the finger, so the strip does not jump at the first move.
        // With width 400, a press at x 300 on 1.5 gives 1.75; moving to x 100 gives 1.75 + 0.5 -
        // 0.25 = 2.0, half a page for half a width.
        mDragAnchor = sp - 0.5f + (W != 0.0f ? static_cast<float>(x) / W : 0.0f);
        mPressPage = static_cast<float>(StatsFloor(sp)) + 0.5f;
    }
    return true;
}

bool CStatsView::OnMouseMove(int x, int)
{
    if (!mDragging) return false;
    const float W = GetVisiblePropertyTReal(ePropWidth);
    const float page = mDragAnchor + 0.5f - (W != 0.0f ? static_cast<float>(x) / W : 0.0f);
    // Both values are set so that the drawing stays under the finger instead of gliding after it.
    SetPropertyTReal(ePropSelectedPage, page, true);
    SetVisiblePropertyTReal(ePropSelectedPage, page);
    mMoved = true;
    UpdateVisiblePage();
    return true;
}

bool CStatsView::OnMouseRelease(int x, int y)
{
    // Any move during a drag makes this a slide, so an icon is activated only by a touch that did
    // not move the pages. The icon is looked up at the release point, and a tap beside all icons
    // clears "selectedicon" to -1.
    if (mMoved) {
        PlaySound(mServices, GetPropertyStrId(ePropSlideSound));
    } else {
        int row = -1;
        int icon = -1;
        int number = -1;
        if (HitIcon(x, y, row, icon, number)) {
            SetPropertyTReal(ePropSelectedIcon, static_cast<float>(number), true);
            PlaySound(mServices, GetPropertyStrId(ePropClickSound));
            RaiseLayoutAction(mStats[static_cast<std::size_t>(row)].mActions[static_cast<std::size_t>(icon)]);
        } else {
            SetPropertyTReal(ePropSelectedIcon, -1.0f, true);
        }
    }
    if (!mDragging) {
        mPressedStat = mPressedIcon = -1;
        return false;
    }
    float target = static_cast<float>(StatsFloor(GetVisiblePropertyTReal(ePropSelectedPage))) + 0.5f;
    // The flick applies only when the drag ended on the page it began on, or a long drag would
    // skip one. With width 400 from 1.5, dragging left by 240 reaches 2.1 and rests at 2.5;
    // dragging by 60 reaches 1.65, and the flick, if 60 exceeds kFlickDistance, also leads to 2.5.
    if (target == mPressPage) {
        if (static_cast<float>(x) > static_cast<float>(mPressX) + kFlickDistance) target -= 1.0f;
        if (static_cast<float>(x) < static_cast<float>(mPressX) - kFlickDistance) target += 1.0f;
    }
    mDragging = false;
    // Only the real value is written, leaving the visible one to glide there. Redraw updates
    // "visiblepage" on the way.
    SetPropertyTReal(ePropSelectedPage, target, false);
    UpdateVisiblePage();
    return true;
}

// ---- sprites ----

void CStatsView::GenerateSprites()
{
    const float B = GetVisiblePropertyTReal(ePropBorder);
    const unsigned font = FontSlot(GetVisiblePropertyTReal(ePropFont));
    const float titleFontValue = GetVisiblePropertyTReal(ePropTitleFont);
    const unsigned titleFont = titleFontValue == -1.0f ? font : FontSlot(titleFontValue);
    const GVec2<float> size = GetVisibleSize();
    const float W = size.x;
    const float H = size.y;
    const float PB = GetVisiblePropertyTReal(ePropPageBorder);
    const float MX = GetVisiblePropertyTReal(ePropIconMarginX);
    const float MY = GetVisiblePropertyTReal(ePropIconMarginY);
    const float P = GetVisiblePropertyTReal(ePropIconPadding);
    const auto picture = [&](const StrId& name, float w, float h) {
        if (name.IsEmpty()) return gfxGuiSpriteDesc();
        gfxGuiSpriteDesc sprite = PictureSprite(mServices, mContext, resFileId(name.c_str()));
        // A size counts only when both numbers are non-zero; a width alone leaves the picture as
        // it is.
        if (w != 0.0f && h != 0.0f && HasImage(sprite)) sprite = gfxGuiSpriteDesc(sprite.mTexture, 0, 0, w, h);
        return sprite;
    };
    mSwapIcon = picture(GetPropertyStrId(ePropSwapIcon), 0, 0);
    mBackBar = picture(GetPropertyStrId(ePropBackBarFile), GetPropertyTReal(ePropBackWidth),
                       GetPropertyTReal(ePropBackHeight));
    mFillBar = picture(GetPropertyStrId(ePropFillBarFile), GetPropertyTReal(ePropFillWidth),
                       GetPropertyTReal(ePropFillHeight));
    mTextWidth = W - PB - 2 * B - P;
    const float iconW = GetPropertyTReal(ePropIconWidth);
    const float iconH = GetPropertyTReal(ePropIconHeight);
    float maxTitle = 0.0f;
    float maxCellW = 0.0f;
    float maxCellH = 0.0f;
    for (TStat& row : mStats) {
        const TextId title = row.mTitle.IsEmpty() ? row.mTitle : _GetText(row.mTitle.c_str());
        const std::size_t m = row.mIconFiles.size();
        // These arrays run parallel to mIconFiles. Resizing fills only new places, so an opacity
        // or bar value already held by a row survives a regeneration.
        row.mIcons.resize(m, {gfxGuiSpriteDesc(), 1.0f});
        row.mIconPositions.resize(m, GVec2<float>(0.0f, 0.0f));
        row.mBars.resize(m, {0.0f, 0.0f});
        row.mLabelSprites.resize(m);
        for (std::size_t j = 0; j < m; ++j) {
            if (row.mIconFiles[j].IsEmpty()) continue;
            gfxGuiSpriteDesc sprite = PictureSprite(mServices, mContext, row.mIconFiles[j]);
            if (iconW != 0.0f && iconH != 0.0f && HasImage(sprite))
                sprite = gfxGuiSpriteDesc(sprite.mTexture, 0, 0, iconW, iconH);
            row.mIcons[j].first = sprite;
            // The largest cell over all rows sets the common column and row size. Margins come off
            // both sides, so a 64 wide icon with a margin of 4 needs 56, and the padding of 8
            // added below makes a 64 wide column.
            maxCellW = std::max(maxCellW, sprite.mWidth - 2 * MX);
            maxCellH = std::max(maxCellH, sprite.mHeight - 2 * MY);
        }
        const unsigned rowFont = row.mIsTitle ? titleFont : font;
        row.mTitleSprite = TextSprite(mServices, mContext, title.c_str(), rowFont,
                                      Side(static_cast<float>(Side(mTextWidth)) - maxCellW), Side(H), eTextAlignLeft);
        row.mTitleHeight = row.mTitleSprite.mHeight;
        maxTitle = std::max(maxTitle, row.mTitleHeight);
        // A queried value is read here and not at each redraw, so it is as fresh as the last
        // generation.
        if (row.mQuery.HasProvider()) row.mValue = TextId(row.mQuery.QueryString());
        row.mValueSprite = row.mValue.IsEmpty() ? gfxGuiSpriteDesc()
                                                : TextSprite(mServices, mContext, row.mValue.c_str(), rowFont,
                                                             Side(mTextWidth), Side(H), eTextAlignCenter);
        // A label needs an icon to sit on: labels beyond the icons are not
        // rendered.
        const std::size_t labels = std::min(row.mButtonTexts.size(), m);
        for (std::size_t k = 0; k < labels; ++k) {
            const gfxGuiSpriteDesc& icon = row.mIcons[k].first;
            if (!HasImage(icon)) continue;
            row.mLabelSprites[k] = TextSprite(mServices, mContext, row.mButtonTexts[k].c_str(), rowFont,
                                              Side(icon.mWidth), Side(icon.mHeight), eTextAlignCenter);
        }
    }
    // With a border of 2, titles 24 high need 32 and cells 56 high need 70, so rows are 70 high
    // and a view of 300 holds 4. Below one row the result is 0, which PageCount and Redraw treat
    // as nothing to show.
    mRowHeight = std::max(maxTitle + 4 * B, maxCellH + 7 * B);
    mCellHeight = maxCellH;
    mCellWidth = maxCellW > 0.0f ? maxCellW + P : 0.0f;
    const float perPage = mRowHeight > 0.0f ? H / mRowHeight : 0.0f;
    mStatsPerPage = perPage >= 1.0f ? (perPage >= 65536.0f ? 65536u : static_cast<unsigned>(perPage)) : 0u;
    if (GetPropertyBool(ePropShowArrows)) {
        const unsigned arrows = FontSlot(GetVisiblePropertyTReal(ePropArrowsFont));
        mLeftArrow = TextSprite(mServices, mContext, "<", arrows, Side(mTextWidth), Side(H), eTextAlignLeft);
        mRightArrow = TextSprite(mServices, mContext, ">", arrows, Side(mTextWidth), Side(H), eTextAlignLeft);
        mArrowWidth = mRightArrow.mWidth;
    }
    mDirty = false;
    mLanguageStamp = LanguageStamp(mGameDataManager);
    // Zero means not yet counted. A count from the layout is kept, and with no rows the result is
    // 0 again, so a later generation repeats the count.
    if (GetPropertyTReal(ePropPageCount) == 0.0f && mStatsPerPage > 0) {
        // Counted once: rows a provider adds later do not add pages.
        const float pages = static_cast<float>((mStatsPerPage + mStats.size() - 1) / mStatsPerPage);
        SetPropertyTReal(ePropPageCount, pages, true);
    }
    mSizeAtGeneration = GetSize();
}

// ---- drawing ----

struct CStatsView::TFrame {
    // Read once per redraw and shared by both pages. Only mBlock changes between them.
    float mW, mH, mB, mPB, mMX, mMY, mP, mTextOffsetY, mLabelDrop;
    gal::TColor mBg, mIconBg, mText, mTitleBg, mTitleText, mSwapText;
    long long mHide;
    unsigned mBlock;
};

// Draws one row with its left edge at pageX and its top at rowY. When record is set, icon
// positions are stored for HitIcon; GenerateSprites must have run first, as the arrays are indexed
// without further checks.
void CStatsView::DrawRow(CCanvas* canvas, const TFrame& f, unsigned s, float pageX, float rowY, bool record)
{
    TStat& row = mStats[s];
    const gal::TColor cell = row.mIsTitle ? f.mTitleBg : f.mIconBg;
    const gal::TColor back = row.mIsTitle ? f.mTitleBg : f.mBg;
    gal::TColor text = row.mIsTitle ? f.mTitleText : f.mText;
    // The row's own colour replaces red, green and blue but keeps the property's alpha. Its alpha
    // serves only as a switch, with 0 meaning no own colour.
    if (row.mColor.a > 0.0f) {
        text.r = row.mColor.r;
        text.g = row.mColor.g;
        text.b = row.mColor.b;
    }
    const std::size_t m = row.mIcons.size();
    const long long h = f.mHide;
    const bool hidden = h == static_cast<long long>(s);
    // Icons above the hidden row move down, while titles and backgrounds stay. With row 3 hidden,
    // rows 0, 1 and 2 shift by 5, 20 and 35; row 3 and those after it do not shift.
    float yOff = 0.0f;
    if (s == 0)
        yOff = h == -1 ? 0.0f : 5.0f;
    else if (h > static_cast<long long>(s))
        yOff = s == 2 ? 35.0f : 20.0f * static_cast<float>(s);
    float xOff = 0.0f;
    const bool centred = GetPropertyBool(ePropCenterIcons);
    const float screenW = GetPropertyTReal(ePropScreenWidth);
    const bool tablet = IsTablet(mContext);
    for (std::size_t j = 0; j < m; ++j) {
        if (mCellWidth > 0.0f) canvas->DrawRect(pageX + xOff, rowY, mCellWidth, mRowHeight - f.mB, cell);
        const gfxGuiSpriteDesc& icon = row.mIcons[j].first;
        // An icon without an image takes no column: xOff is not advanced, so the next icon moves
        // into its place.
        if (!HasImage(icon)) continue;
        GVec2<float> pos(pageX + 4 - f.mMX + xOff, rowY + (mRowHeight - mCellHeight) / 2 - f.mMY + yOff);
        if (centred) {
            // Centres the first icon in its share of the screen: width 480, two icons and an icon
            // 64 wide give 120 - 32 - 15 = 73 from the page's edge. Outside block 0 the height is
            // divided by 1.3, which draws the rows closer together.
            const float q = f.mBlock != 0 ? 1.3f : 1.0f;
            pos.x = pageX + screenW / (2 * static_cast<float>(m)) - icon.mWidth / 2 - 15 + xOff;
            pos.y = (rowY + (mRowHeight - mCellHeight) / 2 - f.mMY) / q + yOff;
        }
        if (record) row.mIconPositions[j] = pos;
        const float a = hidden ? 0.0f : row.mIcons[j].second;
        const bool hasLabel = j < row.mLabelSprites.size() && HasImage(row.mLabelSprites[j]);
        if (static_cast<int>(s) == mPressedStat && static_cast<int>(j) == mPressedIcon) {
            // The colour outlives this pass of the loop: the title and value below are drawn with
            // whatever the last icon left in it. An unpressed icon with a label sets it back to
            // the text colour.
            text = f.mSwapText;
            canvas->DrawSprite(pos.x, pos.y, HasImage(mSwapIcon) ? mSwapIcon : icon, gal::TColor(1, 1, 1, a), 0.0f);
        } else {
            canvas->DrawSprite(pos.x, pos.y, icon, gal::TColor(1, 1, 1, a), 0.0f);
            if (hasLabel) text = GetPropertyTColor(ePropTextColor);
        }
        if (hasLabel)
            canvas->DrawSprite(pos.x + 1, pos.y + f.mLabelDrop, row.mLabelSprites[j],
                               hidden ? gal::TColor(1, 1, 1, 0) : text, 0.0f);
        xOff += mCellWidth;
        if (HasImage(mBackBar) && HasImage(mFillBar)) {
            // Bars start with no width and no opacity, so they stay invisible until the row is
            // given values.
            const auto [fill, opacity] = row.mBars[j];
            const gal::TColor barColour(1, 1, 1, opacity);
            canvas->DrawSprite(pos.x - (tablet ? 8.1f : 4.0f), pos.y + icon.mHeight / 1.18f, mBackBar, barColour, 0.0f);
            const gfxGuiSpriteDesc filled(mFillBar.mTexture, 0, 0, fill, mFillBar.mHeight * (tablet ? 2.7f : 1.0f));
            canvas->DrawSprite(pos.x + 7 + (tablet ? 2.0f : 0.0f), pos.y + icon.mHeight / (tablet ? 1.05f : 0.99f),
                               filled, barColour, 0.0f);
        }
    }
    const float PW = f.mW - f.mPB;
    if (back.a > 0.0f) canvas->DrawRect(pageX + mCellWidth, rowY, PW - mCellWidth, mRowHeight - f.mB, back);
    if (HasImage(row.mTitleSprite)) {
        // The title starts after one column, or after the padding when no row has icons: with
        // border 2 that is 4 + 64 or 4 + 8 past the page's edge.
        const float c = mCellWidth != 0.0f ? mCellWidth : f.mP;
        canvas->DrawSprite(pageX + 2 * f.mB + c, rowY + (mRowHeight - row.mTitleHeight) / 2 - f.mB + f.mTextOffsetY,
                           row.mTitleSprite, text, 0.0f);
    }
    if (HasImage(row.mValueSprite))
        canvas->DrawSprite(pageX + 2 * f.mB - 12, rowY + f.mB + 1, row.mValueSprite, text, 0.0f);
}

void CStatsView::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    // The order matters: fresh rows need sprites, and the sprites set the row height and rows per
    // page that the paging below uses. Clearing before the early return leaves no old picture when
    // there is no page.
    if (mProvider && mProvider->GetTimeStamp() > mProviderStamp) LoadStatsFromProvider();
    if (mDirty) GenerateSprites();
    canvas->Clear();
    TFrame f;
    const GVec2<float> size = GetVisibleSize();
    f.mW = size.x;
    f.mH = size.y;
    f.mB = GetVisiblePropertyTReal(ePropBorder);
    f.mBg = GetVisiblePropertyTColor(ePropBgColor);
    f.mIconBg = GetVisiblePropertyTColor(ePropIconBgColor);
    f.mText = GetVisiblePropertyTColor(ePropTextColor);
    f.mTitleBg = GetVisiblePropertyTColor(ePropTitleBgColor);
    f.mTitleText = GetVisiblePropertyTColor(ePropTitleTextColor);
    f.mSwapText = GetPropertyTColor(ePropSwapTextColor);
    f.mPB = GetVisiblePropertyTReal(ePropPageBorder);
    f.mMX = GetVisiblePropertyTReal(ePropIconMarginX);
    f.mMY = GetVisiblePropertyTReal(ePropIconMarginY);
    f.mP = GetVisiblePropertyTReal(ePropIconPadding);
    f.mTextOffsetY = GetVisiblePropertyTReal(ePropTextOffsetY);
    f.mLabelDrop = IsTablet(mContext) ? 26.0f : 13.0f;
    f.mHide = StatsFloor(GetPropertyTReal(ePropHideOption));
    const float sp = GetVisiblePropertyTReal(ePropSelectedPage);
    const long long n = PageCount();
    if (n <= 0 || mStatsPerPage == 0) return;
    UpdateVisiblePage();

    const long long k0 = StatsFloor(sp - 0.5f);
    // The copy nearest the view's left edge takes the touches: with one
    // page (or blocks sharing a row) a row is drawn twice, and the copy out
    // of view must not hold the icon positions.
    const long long inView = StatsFloor(sp);
    const float extra = GetPropertyTReal(ePropStatsPerPageExtra);
    std::size_t firstOfK0 = 0;
    std::size_t endOfK0 = 0;
    for (long long k = k0; k <= k0 + 1; ++k) {
        const long long b = ((k % n) + n) % n;
        f.mBlock = static_cast<unsigned>(b);
        // At 1.7 with width 480 and page border 32, page 1 starts at -80 and page 2 at 400. At
        // rest on 1.5 they start at 16 and 496, the second just out of view.
        const float pageX = f.mW * (static_cast<float>(k) - sp + 0.5f) + f.mPB / 2;
        const std::size_t first = static_cast<std::size_t>(mStatsPerPage) * static_cast<std::size_t>(b);
        std::size_t rows = mStatsPerPage;
        // Changes how many rows later blocks show but not where they start, so blocks can overlap:
        // with 4 per page and 6 here, block 1 shows rows 4 to 9 and block 2 starts at 8.
        if (b != 0 && extra != 0.0f) rows = static_cast<std::size_t>(Side(extra));
        if (k == k0) {
            firstOfK0 = first;
            endOfK0 = first + rows;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t s = first + r;
            if (s >= mStats.size()) break;
            const bool sharedWithK0 = k != k0 && s >= firstOfK0 && s < endOfK0;
            const bool record = k == inView || !sharedWithK0;
            DrawRow(canvas, f, static_cast<unsigned>(s), pageX, static_cast<float>(r) * mRowHeight, record);
        }
    }
    // A single page needs no arrows. They take the title text colour during a drag and the
    // background colour otherwise.
    if (n != 1 && HasImage(mLeftArrow) && HasImage(mRightArrow)) {
        const gal::TColor colour = mDragging ? f.mTitleText : f.mBg;
        canvas->DrawSprite(4, (f.mH - mLeftArrow.mHeight) / 2, mLeftArrow, colour, 0.0f);
        canvas->DrawSprite(f.mW - 4 - mArrowWidth, (f.mH - mRightArrow.mHeight) / 2, mRightArrow, colour, 0.0f);
    }
}

} // namespace qor::gui
