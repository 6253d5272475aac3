#pragma once
// The debug desktop's control kit: the control interface, the leaf control
// and the control with children. Every element of the desktop (the desktop,
// windows and their bars, buttons, texts, tree items) is one of these.
//
// Coordinates are floats in reference units (those of the mouse events), x
// to the right and y downwards. Controls draw only through the debug-draw
// interface. Controls are made with vyn::mem::New and destroyed with
// vyn::mem::Delete; a control deletes its children only when it owns them.
// Main thread only.
#include <cstdint>

#include "numeric/vector.h"
#include "vyn/InputEvents.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::vyn::dbg::dsk {

using Vec2 = ::qor::GVec2<float>;
using Vec4 = ::qor::GVec4<float>;

// Control flag values.
enum ECtrlFlags : int {
    eCtrlFocusFrame = 1,  // a white frame around the control while it is focused
    eCtrlMouseOpaque = 2, // a mouse event inside the control counts as taken
};

// What a child reports to its parent through NotifyChildChange.
enum ECtrlChange : int {
    eChangePosition = 2,
    eChangeSize = 4,
};

// The control interface. Results named bool are true on success or when the
// event was taken.
class ICtrl {
public:
    virtual ~ICtrl() = default;

    virtual bool SetFlags(int flags) = 0;
    virtual bool SetPosRel(const Vec2& pos) = 0;
    virtual bool SetSizes(const Vec2& sizes) = 0;
    virtual void SetColor(const Vec4& color) = 0;
    virtual int GetFlags() const = 0;
    virtual Vec2 GetPosRel() const = 0;
    virtual Vec2 GetPosAbs() const = 0;
    virtual Vec2 GetSizes() const = 0;
    // The size the control wants; layouts ask this.
    virtual Vec2 GetNaturalSizes() const = 0;
    virtual Vec4 GetColor() const = 0;
    virtual bool SetParent(ICtrl* parent) = 0;
    // The child's own sibling link must be null.
    virtual bool AddChild(ICtrl* child) = 0;
    virtual bool RemoveChild(ICtrl* child) = 0;
    virtual bool SetNextSibling(ICtrl* next) = 0;
    virtual ICtrl* GetParent() const = 0;
    virtual ICtrl* GetFirstChild() const = 0;
    virtual ICtrl* GetNextSibling() const = 0;
    virtual bool UnlinkParentAndSibling() = 0;
    // kind: ECtrlChange values.
    virtual bool NotifyChildChange(ICtrl* child, int kind) = 0;
    // True when the control accepts focus.
    virtual bool OnFocusGained() = 0;
    virtual void OnFocusLost() = 0;
    virtual bool HasFocus() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool OnKeyboardEvent(const input::TKeyboardEvent& e) = 0;
    virtual bool OnMouseEvent(const input::TMouseEvent& e) = 0;
    // dt in seconds.
    virtual bool Update(double dt) = 0;
    virtual bool Draw(IGuiDebugObj* d) = 0;
};

// True when p lies in the rectangle at `pos` of size `sizes`, edges included.
bool Contains(const Vec2& pos, const Vec2& sizes, const Vec2& p);

// A leaf control: geometry, colour, flags, visibility and activity, focus,
// the links to its parent and next sibling, and the split of raw events into
// key and mouse-button callbacks. Defaults: mouse-opaque, at (0, 0), size
// (0, 0), white, visible and active.
class CSimpleCtrl : public ICtrl {
public:
    CSimpleCtrl() = default;
    CSimpleCtrl(const CSimpleCtrl&) = delete;
    CSimpleCtrl& operator=(const CSimpleCtrl&) = delete;

    bool SetFlags(int flags) override;
    // Both notify the parent (position, size).
    bool SetPosRel(const Vec2& pos) override;
    bool SetSizes(const Vec2& sizes) override;
    void SetColor(const Vec4& color) override { mColor = color; }
    int GetFlags() const override { return mFlags; }
    Vec2 GetPosRel() const override { return mPosRel; }
    Vec2 GetPosAbs() const override;
    Vec2 GetSizes() const override { return mSizes; }
    Vec2 GetNaturalSizes() const override { return mSizes; }
    Vec4 GetColor() const override { return mColor; }
    bool SetParent(ICtrl* parent) override;
    bool AddChild(ICtrl*) override { return false; }
    bool RemoveChild(ICtrl*) override { return false; }
    bool SetNextSibling(ICtrl* next) override;
    ICtrl* GetParent() const override { return mParent; }
    ICtrl* GetFirstChild() const override { return nullptr; }
    ICtrl* GetNextSibling() const override { return mNextSibling; }
    bool UnlinkParentAndSibling() override;
    bool NotifyChildChange(ICtrl*, int) override { return false; }
    bool OnFocusGained() override;
    void OnFocusLost() override { mHasFocus = false; }
    bool HasFocus() const override { return mHasFocus; }
    bool IsVisible() const override { return (mState & kVisible) != 0; }
    void SetVisible(bool visible) override;
    bool IsActive() const override { return (mState & kActive) != 0; }
    void SetActive(bool active) override;
    // When active: OnKeyPressed for a press, OnKeyReleased for a release.
    bool OnKeyboardEvent(const input::TKeyboardEvent& e) override;
    // Taken when mouse-opaque and inside; when active, the press, release or
    // move callback runs as well. Nothing of the control is read after the
    // callback, which may destroy it.
    bool OnMouseEvent(const input::TMouseEvent& e) override;
    // When active: adds dt to the control's time; false when inactive.
    bool Update(double dt) override;
    // The focus frame (when focused with eCtrlFocusFrame) and the fill (a
    // transparent one is not queued); false when invisible.
    bool Draw(IGuiDebugObj* d) override;

    virtual bool OnKeyPressed(input::EKeyCode, const input::TKeyboardEvent&) { return false; }
    virtual bool OnKeyReleased(input::EKeyCode, const input::TKeyboardEvent&) { return false; }
    virtual bool OnMouseButtonPressed(const Vec2&, int, const input::TMouseEvent&) { return false; }
    virtual bool OnMouseButtonReleased(const Vec2&, int, const input::TMouseEvent&) { return false; }
    virtual bool OnMouseMove(const Vec2&, const input::TMouseEvent&) { return false; }

    double GetTime() const { return mTime; }
    bool Contains(const Vec2& p) const { return dsk::Contains(GetPosAbs(), GetSizes(), p); }

protected:
    // The focus frame and the fill of Draw at the absolute position a.
    void DrawBackground(IGuiDebugObj* d, const Vec2& a);

    static constexpr std::uint32_t kVisible = 1;
    static constexpr std::uint32_t kActive = 2;

    std::int32_t mFlags = eCtrlMouseOpaque;
    Vec2 mPosRel{0.0f, 0.0f};
    Vec2 mSizes{0.0f, 0.0f};
    Vec4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    double mTime = 0.0;
    bool mHasFocus = false;
    std::uint32_t mState = kVisible | kActive;
    ICtrl* mParent = nullptr;
    ICtrl* mNextSibling = nullptr;
};

// A control with a chain of children: focus among them, input routing,
// recursive update and drawing. The chain order is the drawing order (first
// drawn first, under the others) and the hit-testing order (first tried
// first).
class CComplexCtrl : public CSimpleCtrl {
public:
    CComplexCtrl() = default;
    // Destroys the children when it owns them; otherwise leaves them alone.
    ~CComplexCtrl() override;

    // Appends at the end of the chain.
    bool AddChild(ICtrl* child) override;
    // False, and nothing changed, when child is not in the chain.
    bool RemoveChild(ICtrl* child) override;
    ICtrl* GetFirstChild() const override { return mFirstChild; }
    bool NotifyChildChange(ICtrl*, int) override { return false; }
    bool OnFocusGained() override;
    // Clears the whole focus path below.
    void OnFocusLost() override;
    // The focused child first, then the control's own keys.
    bool OnKeyboardEvent(const input::TKeyboardEvent& e) override;
    // The focused child first, then every child under the pointer in chain
    // order (focus moves to it on a press), then the control itself.
    bool OnMouseEvent(const input::TMouseEvent& e) override;
    bool Update(double dt) override;
    bool Draw(IGuiDebugObj* d) override;

    // Destroys every child, owned or not, and empties the chain and focus.
    void RemoveAndDeleteChildren();
    // Update and Draw of every child, without the control's own test.
    bool Rec_Update(double dt);
    bool Rec_Draw(IGuiDebugObj* d);

    ICtrl* GetFocusedChild() const { return mFocusedChild; }
    void SetOwnsChildren(bool owns) { mOwnsChildren = owns; }

protected:
    ICtrl* mFirstChild = nullptr;
    ICtrl* mFocusedChild = nullptr;
    bool mOwnsChildren = false;
};

} // namespace qor::vyn::dbg::dsk
