#pragma once
// The base of the list menus: a row or a column of options of which one is
// selected. Keys move the selection (the press claims the key, the release
// acts, no wrap-around), a touch selects the option under it and the next
// redraw raises its action, a select key raises it at once. A derived menu
// says how big an option is, draws it, reads one entry of the "options"
// list and may name an action per option.
//
// The selection is the real property "selectedoption": its value (the
// binding's when bound) drives keys and actions, its shown value drawing;
// both are truncated to an index (negative gives 0). A value at or beyond
// the option count, which a binding can give, is never handed on as is:
// actions take the last option, keys step back into the list.
//
// Main thread only.
#include <cstdint>

#include "gui/base/CControl.h"

namespace qor::gui {

class CMenuBase : public CControl {
public:
    enum EProperty : unsigned {
        ePropSelectedOption = eBasePropertyCount, // 13
        ePropOnSelect,                            // 14
        ePropHorizontal,                          // 15
        ePropSeparation,                          // 16
        ePropOffsetX,                             // 17
        ePropOffsetY,                             // 18
        eMenuPropertyCount,
    };
    // Key codes of the application framework's input (previous and next in
    // a column, previous and next in a row, the two select keys).
    static constexpr std::uint32_t kKeyUp = 12;
    static constexpr std::uint32_t kKeyDown = 13;
    static constexpr std::uint32_t kKeyLeft = 14;
    static constexpr std::uint32_t kKeyRight = 15;
    static constexpr std::uint32_t kKeySelect = 16;
    static constexpr std::uint32_t kKeySelectAlt = 19;

    CMenuBase() = default;
    ~CMenuBase() override = default;

    void Redraw(CCanvas* canvas) override;
    bool OnKeyPress(vyn::input::EKeyCode key) override;
    bool OnKeyRelease(vyn::input::EKeyCode key) override;
    // Selects, at once, every option whose cell grown by half the separation
    // along the axis holds the point (the last such wins); true when a
    // selection is pending.
    bool OnMouseClick(int x, int y) override;
    // The control's Init, "focusable" on, then LoadOption for every element
    // of the "options" list (none when it is missing or not a list).
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;

    virtual std::uint32_t GetOptionCount() const { return mOptionCount; }
    virtual GVec2<float> GetOptionSize(std::uint32_t index) = 0;
    // Draws option `index` into the canvas's open section, whose origin is
    // the option's cell.
    virtual void RenderOption(std::uint32_t index, bool selected, CCanvas* canvas) = 0;
    virtual void LoadOption(std::uint32_t index, const res::CResLock& option) = 0;
    // The base: "onselect" whatever the index.
    virtual StrId GetAction(std::uint32_t index);

    // Raises the action of the selected option through the layout.
    void OnSelect();

    // The selection as an index: the value (`shown` false) or the shown
    // value, truncated; negative and NaN give 0.
    std::uint32_t GetSelection(bool shown) const;
    bool IsSelectPending() const { return mSelectPending; }

protected:
    bool mSelectPending = false;
    std::uint32_t mOptionCount = 0;

private:
    bool IsPreviousKey(std::uint32_t key) const;
    bool IsNextKey(std::uint32_t key) const;
};

// A real as an index: truncated, negative and NaN give 0, huge values stop
// well below the top of the range so that index + 1 cannot wrap.
std::uint32_t RealToIndex(float value);

} // namespace qor::gui
