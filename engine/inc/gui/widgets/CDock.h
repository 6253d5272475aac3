#pragma once
// The icon carousel: a horizontal strip of icons, the selected one large in
// the middle, its neighbours to both sides smaller (and, with an
// "alpha_multiplier" below 1, fainter) towards the edges. The selection is
// the real "selectedoption"; its shown value may lie between two icons and
// the strip is drawn at that fractional position: keys glide, a drag moves
// the strip under the finger, a release snaps to the nearest icon. The dock
// raises no action.
//
// The layout is a table of slots (one at the centre, a pair per ring of
// neighbours) built once per dock size; each redraw interpolates between
// neighbouring slots into a render list, drawn smallest first.
//
// Degenerate docks never loop or divide by zero: no icons leave drags
// without effect, an icon of width 0 stops a drag from moving the strip,
// and the ring loop stops when a ring would not advance.
//
// Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CControl.h"

namespace qor::gui {

class CDock : public CControl {
public:
    enum EProperty : unsigned {
        ePropSelectedOption = eBasePropertyCount, // 13
        ePropSeparation,                          // 14
        ePropWrapAround,                          // 15 "wraparround"
        ePropSmallSize,                           // 16
        ePropVAlign,                              // 17
        ePropAlphaMultiplier,                     // 18
        eDockPropertyCount,
    };
    static constexpr std::uint32_t kKeyLeft = 14;
    static constexpr std::uint32_t kKeyRight = 15;
    // Beyond this many rings a strip is wider than any screen; the bound
    // keeps a huge dock from building an endless table.
    static constexpr int kMaxRings = 256;

    // One slot; compared by x.
    struct TTableItem {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float scale = 0.0f;
        std::int32_t offset = 0;
        float alpha = 0.0f;
        bool operator<(const TTableItem& other) const { return x < other.x; }
    };
    // One icon to draw; compared by scale.
    struct TRenderItem {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float scale = 0.0f;
        std::int32_t icon = 0;
        float alpha = 0.0f;
        bool operator<(const TRenderItem& other) const { return scale < other.scale; }
    };

    CDock() = default;
    ~CDock() override = default;

    const char* GetClassName() const override { return "CDock"; }
    void Redraw(CCanvas* canvas) override;
    // Keys 14 and 15 step the selection (not past the ends without
    // "wraparround") and are always taken; the release does nothing.
    bool OnKeyPress(vyn::input::EKeyCode key) override;
    bool OnKeyRelease(vyn::input::EKeyCode) override { return false; }
    // Snaps to the icon nearest to the value (a tap) or to the shown value
    // (a drag of more than 5 pixels); true.
    bool OnMouseRelease(int x, int y) override;
    // Moves the strip by the horizontal drag: half an icon's width is one
    // icon; true.
    bool OnMouseMove(int x, int y) override;
    bool OnMouseClick(int, int) override { return false; }
    // The control's Init, "focusable" on, then the icons of "items".
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;

    // Appends one icon per file id, as LoadOptions does for a list.
    void Init(const dtl::vector<resFileId>& icons);
    // One icon per file reference of the list, through the context's asset
    // manager; other entries, and a lock that is not a list, add nothing. A
    // reference that leaves the package (absolute, or with a ".." part)
    // loads nothing and gives an empty icon in its place.
    void LoadOptions(const res::CResLock& list);
    // The size of icon `index` modulo the icon count; (0, 0) with no icons.
    GVec2<float> GetOptionSize(std::uint32_t index) const;
    // `index` modulo the icon count, non-negative; 0 with no icons.
    int WrapToIconSize(int index) const;
    void UpdateTable();
    void UpdateRenderList();
    // Draws icon `index` filling the open section of `canvas`.
    void RenderOption(std::uint32_t index, CCanvas* canvas, GVec2<float> size, float alpha);

    // Appends an icon as it is (tests, and icons made without files).
    [[nodiscard]] bool AddIcon(const gfxGuiSpriteDesc& icon);

    const dtl::vector<gfxGuiSpriteDesc>& GetIcons() const { return mIcons; }
    const dtl::vector<TTableItem>& GetTable() const { return mTable; }
    const dtl::vector<TRenderItem>& GetRenderList() const { return mRenderList; }

private:
    dtl::vector<gfxGuiSpriteDesc> mIcons;
    dtl::vector<TRenderItem> mRenderList;
    dtl::vector<TTableItem> mTable;
    GVec2<float> mTableSize{0.0f, 0.0f};
    bool mTableBuilt = false;
};

// Steps a selection by one; with `wrap` it wraps at `count` (nothing to do
// with a count of 0 or below).
void _IncrementOption(int& option, int count, bool wrap);
void _DecrementOption(int& option, int count, bool wrap);

// The factory's creator of "dock": a new, uninitialised dock (null when out
// of memory).
CControl* CreateDock();

} // namespace qor::gui
