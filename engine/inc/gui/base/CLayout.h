#pragma once
// One open GUI screen: the controls built from one layout resource (a UI
// file), drawn on one GUI layer, placed by springs for the screen size, and
// given focus, keys and touches.
//
// A layout resource either is itself the one configuration or names its
// configurations in "configurations" (each a root key holding a dictionary
// with "layout", "springs", "no_auto_springs" and "clear_color"). Layout
// resources come from UI files and are not trusted: a configuration whose
// springs cannot be built (paths longer than a chain, cycles, too many
// controls), or a "configurations" entry that is not a list of names, is
// refused with the reason logged and leaves the layout with no controls,
// never half-built.
//
// Control indices are the controls' identity in springs, focus and capture;
// the index order is the drawing order.
//
// Main thread only. Not copyable.
#include <cstdint>

#include "dtl/vector.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/ILayout.h"
#include "gui/base/IControlLayout.h"
#include "gui/base/LayoutHost.h"
#include "gui/base/SpringSolver.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CCanvas;
class CControl;
class CControlFactory;
class CGuiSystem;

// True when topLeft.x <= x < bottomRight.x and topLeft.y <= y < bottomRight.y:
// the right and bottom edges are outside.
bool PointInside(GVec2<float> point, GVec2<float> topLeft, GVec2<float> bottomRight);

class CLayout final : public ILayout, public IControlLayout {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    static constexpr std::uint32_t kStartWidth = 480;
    static constexpr std::uint32_t kStartHeight = 320;

    // Keeps the root and takes a canvas from the host; loads nothing (Load).
    CLayout(const res::CResLock& root, gfxGuiLayer layer, ILayoutHost* host);
    // The same over a GUI system, whose controls come from `factory`.
    CLayout(const res::CResLock& root, gfxGuiLayer layer, CGuiSystem* system, CControlFactory* factory);
    // Gives the canvas back and takes the batch off the layer. Call Done
    // first: the controls are deleted there.
    ~CLayout() override;

    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    // ---- Loading ----------------------------------------------------------------
    // Loads the root as the configuration when it has no "configurations"
    // (otherwise the first Reconfigure loads one). False, with the layout
    // left empty, when the configuration or the "configurations" entry is
    // refused.
    [[nodiscard]] bool Load();
    // Records the design size, then picks the configuration: none without
    // "configurations", the first for no names, otherwise the entry named by
    // the last of `names` that matches one. Loads it unless it is the one
    // loaded. False, with the layout left empty, when it is refused.
    [[nodiscard]] bool ChooseConfiguration(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names);
    // ChooseConfiguration for the GUI system, which has no use for the
    // answer (a refusal is logged and leaves the layout empty).
    void Reconfigure(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names) override;
    // Replaces controls, springs, batch and clear colour with those of one
    // configuration dictionary. False, with no controls, when refused.
    [[nodiscard]] bool LoadConfiguration(const res::CResLock& configuration);
    void LoadControls(const res::CResLock& list);
    // False when the spring data is refused (the layout keeps no springs).
    [[nodiscard]] bool LoadSprings(const res::CResLock& list);
    void LoadClearColor(const res::CResLock& color);

    // ---- Frame --------------------------------------------------------------------
    // Solves the springs for the reference resolution (when enabled) or the
    // display size; nothing when that is the size already solved for.
    void Resize(std::uint32_t width, std::uint32_t height, bool animate) override;
    // Solves for `targetWidth` x `targetHeight` (Resize without the display).
    void ResizeTo(std::uint32_t width, std::uint32_t height, std::uint32_t targetWidth, std::uint32_t targetHeight,
                  bool animate);
    void ComputeCanvas(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth, std::uint32_t& outHeight,
                       int& outX, int& outY) const;
    void SetOffset(int x, int y) override;
    void OnTick() override;
    void OnRender(std::int32_t time) override;
    void Update() override;
    void OnScreen(bool instant) override;
    void OffScreen(bool instant) override;
    void AddBackgroundMark(bool add) override;
    std::int32_t GetBackgroundMarks() const override { return mBackgroundMarks; }
    bool IsAnimationFinished() const override;
    // Deletes the controls; the layout is left with none.
    void Done() override;

    // ---- Focus and input ------------------------------------------------------------
    bool HasFocusableElements() const override;
    // Moves the focus to the first (last) focusable control, only when a
    // control holds the focus already.
    void ReceiveElementFocus(bool fromEnd) override;
    void Focus() override;
    void Blur() override;
    // Key codes as vyn::input::EKeyCode values.
    bool OnKeyPress(std::uint32_t key) override;
    bool OnKeyRelease(std::uint32_t key) override;
    bool OnChar(std::uint32_t character) override;
    // `margin` grows every hit rectangle by margin/8 of its size on each side.
    bool OnMousePress(std::int32_t x, std::int32_t y, std::uint32_t margin) override;
    bool OnMouseMove(std::int32_t x, std::int32_t y, std::uint32_t buttons) override;
    bool OnMouseRelease(std::int32_t x, std::int32_t y) override;
    CControl* FindControl(const HStrNS& name) const override;
    std::int32_t FindControlIndex(const HStrNS& name) const;
    void GetControls(CControl*** controls, std::uint32_t* count);
    void RaiseAction(const HStrNS& action) override;

    // ---- State ----------------------------------------------------------------------
    std::uint32_t GetControlCount() const { return mControlCount; }
    CControl* GetControl(std::uint32_t index) const { return index < mControlCount ? mControls[index] : nullptr; }
    std::int32_t GetFocused() const { return mFocused; }
    std::int32_t GetCaptured() const { return mCaptured; }
    bool HasFocus() const { return mHasFocus; }
    std::int32_t GetConfiguration() const { return mConfiguration; }
    std::uint32_t GetSolvedWidth() const { return mSolvedWidth; }
    std::uint32_t GetSolvedHeight() const { return mSolvedHeight; }
    std::uint32_t GetDesignWidth() const { return mDesignWidth; }
    std::uint32_t GetDesignHeight() const { return mDesignHeight; }
    void GetExtraSize(int& width, int& height) const override;
    const TSpringAxis& GetHorizontalSprings() const { return mH; }
    const TSpringAxis& GetVerticalSprings() const { return mV; }

private:
    bool _Navigate(std::uint32_t key);
    void _FreeControls();
    void _SetFocused(std::int32_t index);
    GVec2<float> _Relative(const CControl& control, int x, int y) const;

    CControl** mControls = nullptr;
    std::uint32_t mControlCount = 0;
    std::uint32_t mRequestedWidth = kStartWidth;
    std::uint32_t mRequestedHeight = kStartHeight;
    std::uint32_t mSolvedWidth = kStartWidth;
    std::uint32_t mSolvedHeight = kStartHeight;
    std::int32_t mOffsetX = 0;
    std::int32_t mOffsetY = 0;
    gfxGuiLayer mLayer;
    std::int32_t mBackgroundMarks = 0;
    std::int32_t mFocused = -1;
    TSpringAxis mH;
    TSpringAxis mV;
    dtl::vector<TFrameMoves> mFrameMoves; // scratch of ResizeBothAxesAtOnce
    gfxGuiSpriteBatchObj mBatch;
    bool mHasFocus = false;
    bool mFirstFocusChange = true;
    std::int32_t mCaptured = -1;
    ILayoutHost* mHost = nullptr;
    ILayoutHost* mOwnedHost = nullptr; // the adapter over a GUI system
    res::CResLock mResource;
    std::int32_t mConfiguration = -1;
    std::uint32_t mDesignWidth = kStartWidth;
    std::uint32_t mDesignHeight = kStartHeight;
    CCanvas* mCanvas = nullptr;
    bool mNoAutoSprings = false;
};

} // namespace qor::gui
