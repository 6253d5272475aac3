#pragma once
// A control that shows one translated (or bound) text, rendered once into
// a texture by its scroller with an alignment, a vertical alignment, an
// effect, a colour, a font slot and optional upper-casing. The texture is
// rendered again only when the shown text or the shown size changed; a
// text too long for the label may scroll sideways. A label with "onclick"
// is focusable and raises that action when touched.
//
// The game's own text widgets derive from this class: the property handles
// below, the fields and the virtual operations are part of its interface.
// Main thread only.
#include "gui/base/CControl.h"
#include "gui/widgets/CTextScroller.h"

namespace qor::gui {

class CTextLabel : public CControl {
public:
    enum ELabelProperty : unsigned {
        ePropText = eBasePropertyCount, // 13
        ePropAlign,
        ePropEffect,
        ePropTextColor,
        ePropFont,
        ePropScroll,
        ePropVAlign,
        ePropUpperCase,
        ePropStrokeColor,
        ePropOnClick,
        eLabelPropertyCount, // 23
    };

    CTextLabel() = default;
    ~CTextLabel() override = default;

    const char* GetClassName() const override { return "CTextLabel"; }
    // The base's Init, then "scroll" to the scroller; focusable exactly when
    // "onclick" is set.
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    // The scroller's step; the control is redrawn when its window moved.
    void OnTick() override;
    // Raises "onclick" when set; handled only then.
    bool OnMousePress(int x, int y) override;

    // Renders the text again when it or the shown size changed (or nothing
    // was rendered yet), clears the canvas and draws the text. `size`, when
    // given, receives the visible window's width and the text's height.
    void DrawText(CCanvas* canvas, GVec2<float>* size);
    void UpdateTextParams();
    bool ChangesInTextParams() const;
    gal::TColor GetTextColor() const { return GetVisiblePropertyTColor(ePropTextColor); }
    gal::TColor GetStrokeColor() const { return GetVisiblePropertyTColor(ePropStrokeColor); }

    CTextScroller mScroller;
    TextId mLastText;
    GVec2<float> mLastSize{0.0f, 0.0f};

protected:
    // The owning layout takes `action`; false for an empty id, without a
    // layout, or when nothing took it.
    bool RaiseAction(const StrId& action) const;
};

// The factory's creator of "label": a new, uninitialised label.
CControl* CreateTextLabel();

} // namespace qor::gui
