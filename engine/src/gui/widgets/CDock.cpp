// The icon carousel: slot table, render list, keys and drags.
#include "gui/widgets/CDock.h"

#include <cmath>
#include <new>

#include "dtl/heapsort.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"
#include "gui/widgets/CPicture.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace qor::gui {
namespace {

// Truncated towards zero. Values come from bindings and drags: NaN gives 0
// and the range is bounded so that the conversion and small sums stay
// defined.
int TruncToInt(float value)
{
    if (!(value == value)) return 0;
    constexpr float kLimit = 1073741824.0f; // 2^30
    if (value >= kLimit) return 1 << 30;
    if (value <= -kLimit) return -(1 << 30);
    return static_cast<int>(value);
}

// Rounded half away from zero, as a real.
float RoundToIcon(float value) { return static_cast<float>(TruncToInt(value > 0.0f ? value + 0.5f : value - 0.5f)); }

// 0 top, 1 middle, 2 bottom: the factor of the free height above a slot.
float VerticalFactor(const CControl::StrId& valign)
{
    if (valign == gid_middle) return 1.0f;
    if (valign == gid_bottom) return 2.0f;
    return 0.0f;
}

float Lerp(float a, float b, float u, float t) { return u * a + t * b; }

} // namespace

CControl* CreateDock() { return new (std::nothrow) CDock; }

void _IncrementOption(int& option, int count, bool wrap)
{
    option += 1;
    if (option == count && wrap) option = 0;
}

// Unlike the increment, which goes back to 0 only on landing exactly on count, this folds any
// value into range: with 5 options 0 becomes -1, and -1 % 5 is -1, which is lifted to 4. The count
// test keeps the remainder from dividing by zero.
void _DecrementOption(int& option, int count, bool wrap)
{
    option -= 1;
    if (wrap && count > 0) {
        option %= count;
        if (option < 0) option += count;
    }
}

void CDock::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropSelectedOption, gid_selectedoption, 0.0f, true, eCurveBezier, 250);
    RegisterProperty(ePropSeparation, gid_separation, 16.0f);
    RegisterProperty(ePropWrapAround, gid_wraparround, true);
    RegisterProperty(ePropSmallSize, gid_smallsize, 0.5f);
    RegisterProperty(ePropVAlign, gid_valign, StrId(gid_middle));
    RegisterProperty(ePropAlphaMultiplier, gid_alpha_multiplier, 1.0f);
}

void CDock::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    LoadOptions(resource.GetType() == res::eDict ? resource(gid_items) : res::CResLock());
}

// push_back returns the stored element, or null when it could not be added, so the centre is set
// on the copy in mIcons and not on the caller's icon. RenderOption draws at the middle of the
// slot, so the sprite's own centre must be its middle too: 64 by 48 gives 32 and 24.
bool CDock::AddIcon(const gfxGuiSpriteDesc& icon)
{
    gfxGuiSpriteDesc* added = mIcons.push_back(icon);
    if (!added) return false;
    // Drawn at half its size, an icon fills its slot.
    added->mCenterX = added->mWidth * 0.5f;
    added->mCenterY = added->mHeight * 0.5f;
    return true;
}

void CDock::Init(const dtl::vector<resFileId>& icons)
{
    CAssetManager* assets = mContext ? mContext->mAssetManager : nullptr;
    (void)mIcons.reserve(mIcons.size() + icons.size());
    for (std::uint32_t i = 0; i < icons.size(); ++i)
        (void)AddIcon(assets ? assets->GetSprite(icons[i]) : gfxGuiSpriteDesc());
}

void CDock::LoadOptions(const res::CResLock& list)
{
    if (list.GetType() != res::eArray) return;
    CAssetManager* assets = mContext ? mContext->mAssetManager : nullptr;
    (void)mIcons.reserve(mIcons.size() + list.GetCount());
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock item = list.ArrayVal(i);
        // Only file references name an icon; other entries are skipped
        // rather than turned into empty icons that would shift the indices
        // the game binds to.
        if (item.GetType() != res::eFileId) continue;
        const resFileId file = item.AsFile(resFileId());
        // Names come from layout data: only files inside the package load.
        // A name that leaves it keeps its place as an empty icon, like a
        // file that is not found.
        char name[resFileId::kFullNameSize];
        // IsPackageName reads the buffer, so it runs only after GetFullName has succeeded; a name
        // that cannot be written out counts as outside.
        const bool inside = file.GetFullName(name, sizeof name) && CPicture::IsPackageName(name);
        (void)AddIcon(assets && inside ? assets->GetSprite(file) : gfxGuiSpriteDesc());
    }
}

GVec2<float> CDock::GetOptionSize(std::uint32_t index) const
{
    if (mIcons.size() == 0) return GVec2<float>(0.0f, 0.0f);
    const gfxGuiSpriteDesc& icon = mIcons[index % mIcons.size()];
    return GVec2<float>(icon.mWidth, icon.mHeight);
}

int CDock::WrapToIconSize(int index) const
{
    const int count = static_cast<int>(mIcons.size());
    if (count == 0) return 0;
    // The remainder takes the sign of index: with 5 icons, -1 stays -1 and is lifted to 4, while 7
    // gives 2 directly.
    const int wrapped = index % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// Lays out the slots around the selected icon, using the first icon's size for every slot. The
// centre comes first, then rings of one slot to the right and one to the left until a ring's
// middle would leave the dock. With a dock 400 wide, icons of 100, a gap of 16 and a small size of
// 0.5, the centre starts at 150 and ring 1, scaled to 0.75, at 278.5 and 46.5; the next middle
// would be 407, so the table ends with three slots.
void CDock::UpdateTable()
{
    const GVec2<float> icon = GetOptionSize(0);
    const GVec2<float> dock = GetSize();
    const float W = dock.x;
    const float H = dock.y;
    const float sep = GetVisiblePropertyTReal(ePropSeparation);
    const float small = GetVisiblePropertyTReal(ePropSmallSize);
    const float valign = VerticalFactor(GetPropertyStrId(ePropVAlign));
    const float mult = GetPropertyTReal(ePropAlphaMultiplier);

    mTable.clear();
    // A dock of width 0 has no rings; the ratio is never used then.
    const float ratio = W > 0.0f ? icon.x / W : 0.0f;
    TTableItem centre;
    centre.x = W * 0.5f - icon.x * 0.5f;
    centre.y = valign * (H - icon.y) * 0.5f;
    centre.width = icon.x;
    centre.height = icon.y;
    centre.scale = 1.0f;
    centre.offset = 0;
    centre.alpha = 1.0f;
    (void)mTable.push_back(centre);

    // These are the middles of the next ring's slots, whereas slot.x is a left edge; hence half
    // the scaled width is taken off below.
    float right = W * 0.5f + (icon.x + sep);
    float left = W * 0.5f - (icon.x + sep);
    float B = mult;
    if (W > right && left > 0.0f) {
        for (int C = 1; C <= kMaxRings; ++C) {
            const float shrunk = 1.0f - static_cast<float>(C) * ratio;
            // Each ring shrinks by the icon's share of the dock width, down to the small size: a
            // ratio of 0.25 and a limit of 0.5 give scales of 0.75, 0.5 and 0.5.
            const float F = shrunk > small ? shrunk : small;
            TTableItem slot;
            slot.y = valign * (H - F * icon.y) * 0.5f;
            slot.width = F * icon.x;
            slot.height = F * icon.y;
            slot.scale = F;
            slot.alpha = B >= 1.0f ? 1.0f : 1.0f - B;
            slot.x = right - F * icon.x * 0.5f;
            slot.offset = C;
            (void)mTable.push_back(slot);
            slot.x = left - F * icon.x * 0.5f;
            slot.offset = -C;
            (void)mTable.push_back(slot);

            const float step = sep + F * icon.x;
            // A ring that does not move outwards (icons of width 0 without a
            // gap, a negative gap) would repeat for ever.
            if (!(step > 0.0f)) break;
            right += step;
            B = B + mult > 1.0f ? 1.0f : B + mult;
            if (W <= right) break;
            left -= step;
            if (left <= 0.0f) break;
        }
    }
    // The slots were pushed centre first, then right and left in turn. UpdateRenderList blends
    // each slot with its successor, so the table has to be sorted before use.
    if (mTable.size() >= 2) dtl::__heapsort(mTable.data(), mTable.size());
    // The outermost slots are invisible, so an icon fades in on its way from the edge to the next
    // slot and fades out on its way back.
    mTable[0].alpha = 0.0f;
    mTable[mTable.size() - 1].alpha = 0.0f;
    mTableSize = dock;
    mTableBuilt = true;
}

void CDock::UpdateRenderList()
{
    mRenderList.clear();
    if (mIcons.size() == 0) return;
    if (!mTableBuilt || GetSize().x != mTableSize.x || GetSize().y != mTableSize.y) UpdateTable();
    const float shown = GetVisiblePropertyTReal(ePropSelectedOption);
    int base = TruncToInt(GetPropertyTReal(ePropSelectedOption));
    // t becomes the weight of the next slot in the blend. With 3 selected and 2.25 shown, t is
    // 0.75: icon 3 has covered a quarter of the way from slot 1 to the centre. With 2 selected and
    // 2.25 shown, t is -0.25, so the base moves up to 3 and t becomes 0.75, which gives the same
    // picture from the other direction.
    float t = static_cast<float>(base) - shown;
    if (!(t == t)) t = 0.0f;
    if (t < 0.0f) {
        base += 1;
        t += 1.0f;
    }
    const float u = 1.0f - t;
    const long long count = mIcons.size();
    // The last slot is only the far end of a blend, so n slots give at most n - 1 items and a lone
    // centre slot gives none.
    for (std::uint32_t i = 0; i + 1 < mTable.size(); ++i) {
        const TTableItem& a = mTable[i];
        const TTableItem& b = mTable[i + 1];
        // The sum is signed, so a slot left of icon 0 yields a negative index and is skipped.
        // Indices are not wrapped here: slots beyond either end of the list stay empty.
        const long long index = static_cast<long long>(base) + a.offset;
        if (index < 0 || index >= count) continue;
        TRenderItem item;
        item.x = Lerp(a.x, b.x, u, t);
        item.y = Lerp(a.y, b.y, u, t);
        item.width = Lerp(a.width, b.width, u, t);
        item.height = Lerp(a.height, b.height, u, t);
        item.scale = Lerp(a.scale, b.scale, u, t);
        item.alpha = Lerp(a.alpha, b.alpha, u, t);
        item.icon = static_cast<std::int32_t>(index);
        (void)mRenderList.push_back(item);
    }
    // Redraw paints in list order, so this sort decides which icon lies on top where slots
    // overlap.
    if (mRenderList.size() >= 2) dtl::__heapsort(mRenderList.data(), mRenderList.size());
}

void CDock::RenderOption(std::uint32_t index, CCanvas* canvas, GVec2<float> size, float alpha)
{
    if (index >= mIcons.size()) return;
    const gal::TColor colour(1.0f, 1.0f, 1.0f, alpha * GetVisiblePropertyTReal(ePropAlpha));
    canvas->DrawSprite(size.x * 0.5f, size.y * 0.5f, mIcons[index], size.x, size.y, colour, 0.0f);
}

void CDock::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    if (mIcons.size() == 0) return;
    canvas->SetBlendMode(eBlendAlpha);
    UpdateRenderList();
    for (std::uint32_t i = 0; i < mRenderList.size(); ++i) {
        const TRenderItem& item = mRenderList[i];
        (void)canvas->EnterSubSection(GVec2<float>(item.x, item.y), GVec2<float>(0.0f, 0.0f),
                                      GVec2<float>(item.width, item.height));
        // Drawing calls on the canvas act on its innermost open section.
        RenderOption(static_cast<std::uint32_t>(item.icon), canvas, GVec2<float>(item.width, item.height), item.alpha);
        (void)canvas->LeaveSection();
    }
}

bool CDock::OnKeyPress(vyn::input::EKeyCode key)
{
    if (key != kKeyLeft && key != kKeyRight) return CControl::OnKeyPress(key);
    const bool wrap = GetPropertyBool(ePropWrapAround);
    // Counts from the set value, not the visible one, so two quick presses to the right from 2
    // lead to 4 even while the first move is still being shown.
    const float value = GetPropertyTReal(ePropSelectedOption) + (key == kKeyLeft ? -1.0f : 1.0f);
    const float count = static_cast<float>(mIcons.size());
    const bool outside = key == kKeyLeft ? value < 0.0f : value >= count;
    if (wrap || !outside) SetPropertyTReal(ePropSelectedOption, value, false);
    return true;
}

bool CDock::OnMouseMove(int x, int y)
{
    const float dx = static_cast<float>(x) - mMousePosition.x;
    const int count = static_cast<int>(mIcons.size());
    const float shown = GetVisiblePropertyTReal(ePropSelectedOption);
    // Without icons there is no width to scale the drag by.
    const float width =
        count > 0 ? GetOptionSize(static_cast<std::uint32_t>(WrapToIconSize(TruncToInt(shown)))).x : 0.0f;
    if (width > 0.0f) {
        // Dragging right brings in lower indices, at two icons per icon width: 50 pixels to the
        // right over icons 100 wide take 3 to 2.
        const float candidate = shown + (dx / width) * -2.0f;
        const bool wrap = GetPropertyBool(ePropWrapAround);
        const bool outside = candidate < 0.0f || candidate > static_cast<float>(count - 1);
        // A NaN candidate is dropped. Without wrap, a step past an end is dropped whole and not
        // clamped: with 5 icons, a step of 0.2 from 3.9 leaves 3.9 shown.
        if (candidate == candidate && (wrap || !outside)) {
            const float target = RoundToIcon(candidate);
            if (TruncToInt(target) != TruncToInt(GetPropertyTReal(ePropSelectedOption)))
                SetPropertyTReal(ePropSelectedOption, target, false);
            // Set after the property itself, so that the exact drag position is what is shown: a
            // candidate of 2.4 selects icon 2 while the picture stands at 2.4.
            SetVisiblePropertyTReal(ePropSelectedOption, candidate);
        }
    }
    return CControl::OnMouseMove(x, y);
}

bool CDock::OnMouseRelease(int x, int y)
{
    const float dx = static_cast<float>(x) - mPressPosition.x;
    // Up to 5 pixels either way counts as a tap and keeps the selected icon; a longer drag settles
    // on the icon nearest to the shown position, 2.6 giving 3. Only horizontal movement is
    // measured.
    const bool tap = dx >= -5.0f && dx <= 5.0f;
    const float v = tap ? GetPropertyTReal(ePropSelectedOption) : GetVisiblePropertyTReal(ePropSelectedOption);
    SetPropertyTReal(ePropSelectedOption, RoundToIcon(v), false);
    (void)CControl::OnMouseRelease(x, y);
    return true;
}

} // namespace qor::gui
