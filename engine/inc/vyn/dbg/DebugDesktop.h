#pragma once
// The debug desktop's public handles: the desktop (one per process) and its
// windows. A handle is one plain pointer: copying copies it, destroying a
// handle only empties it, and no reference is counted. A window handle
// cannot tell that its window was destroyed; owners forget it in the
// window's close delegate. Every operation does nothing, or answers false or
// an empty handle, on an empty handle. Main thread only.
#include "dtl/delegate.h"
#include "numeric/vector.h"
#include "vyn/InputEvents.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn::dbg::dsk {
class CDesktopCtrl;
class CWidgetCtrl;
} // namespace qor::vyn::dbg::dsk

namespace qor {

class CPropTable;

// A window on the debug desktop.
class vynDebugWidget {
public:
    // Window flags.
    enum EFlags : int {
        eMovable = 1,     // dragged by its title
        eRollButton = 2,  // "-" rolls the content up
        eMinimize = 4,    // "_" minimises it to the desktop's list
        eClose = 8,       // "X", and the release of key 24 while focused, close it
        eFootButtons = 16 // the foot bar accepts buttons
    };
    // What every Create operation of the desktop takes.
    struct TParams {
        std::int32_t mFlags = 0;
        GVec4<float> mColor{0.0f, 0.0f, 0.0f, 1.0f};
    };
    using TOnClick = dtl::delegate<void(void*)>;
    using TOnClose = dtl::delegate<void(vynDebugWidget)>;

    vynDebugWidget() = default;
    explicit vynDebugWidget(void* window) : mWidget(static_cast<vyn::dbg::dsk::CWidgetCtrl*>(window)) {}

    bool IsOk() const { return mWidget != nullptr; }
    // Closes the window (its close delegate runs first) and empties the
    // handle; false on an empty handle.
    bool Destroy();
    // Replaces the window's close delegate; it runs once, with a handle on
    // the still-complete window, and must not destroy the window.
    void OnCloseDelegate(const TOnClose& onClose);
    // Relative to the desktop.
    void SetPos(const GVec2<float>& pos);
    // Also the bars: the head bar at half brightness, the foot bar yellow.
    void SetBackgroundColor(const GVec4<float>& color);
    // False when the window lacks eFootButtons.
    bool AddFootButton(const char* text, const TOnClick& onClick, void* userData);
    // Buttons go only all at once, with their window: always false.
    bool RemoveFootButton(const char*) { return false; }
    // To the desktop's list when on the desktop; back when on the list.
    void Minimize();
    void Maximize();

    vyn::dbg::dsk::CWidgetCtrl* Get() const { return mWidget; }

protected:
    vyn::dbg::dsk::CWidgetCtrl* mWidget = nullptr;
};

// A tool bar: a window whose content is a column of buttons.
class vynDebugWidgetToolBar : public vynDebugWidget {
public:
    using vynDebugWidget::vynDebugWidget;
    // Appends a button (black text, white while pressed) calling onClick
    // with userData; false on an empty handle or when out of memory.
    bool AddToolButton(const char* text, const TOnClick& onClick, void* userData);
    // Destroys every button; safe from one of the buttons' own click.
    void ClearButtons();
    // Buttons go only all at once: always false.
    bool RemoveToolButton(const char*) { return false; }
};

// A tree view: a window whose content is a tree of named nodes. Items are
// ids in the tree's own table: 0 stands for the root where an operation
// says so, kNotFound is never an item, and the id of a destroyed node finds
// nothing.
class vynDebugWidgetTreeView : public vynDebugWidget {
public:
    static constexpr unsigned int kNotFound = 0xFFFFFFFFu;
    using vynDebugWidget::vynDebugWidget;
    // A node under parent (0: the root); kNotFound when parent is no node or
    // memory runs out.
    unsigned int Add(const char* name, void* userData, unsigned int parent);
    // A button after the node's name calling onClick with the node's user
    // data; the root (0) is not accepted.
    bool AddButton(unsigned int item, const char* text, const TOnClick& onClick);
    // The first node below item (0: the root) in pre-order whose user data
    // is data.
    unsigned int FindByUserData(void* data, unsigned int item) const;
    // No search by name is made: kNotFound.
    unsigned int FindByName(const char*, unsigned int) const { return kNotFound; }
    // Destroys the nodes below item (not the root, 0).
    void Clear(unsigned int item);
    // Detaches and destroys the node (not the root) and updates its parent.
    void Remove(unsigned int item);
};

// A statistics panel: a window whose content is the statistics monitor
// panel over a property table (vyn/dbg/dsk/StatsMonitorCtrl.h).
class vynDebugWidgetStatsPanel : public vynDebugWidget {
public:
    using vynDebugWidget::vynDebugWidget;
    // The table the panel shows; null on an empty handle.
    CPropTable* GetPropTable() const;
};

// A tweak panel: a window whose content is the tweak panel over a property
// table (vyn/dbg/dsk/TweakPropTableCtrl.h).
class vynDebugWidgetTweakPanel : public vynDebugWidget {
public:
    using vynDebugWidget::vynDebugWidget;
    // The table the panel edits; null on an empty handle.
    CPropTable* GetPropTable() const;
};

// The process-wide debug desktop.
class vynDebugDesktop {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    vynDebugDesktop() = default;
    explicit vynDebugDesktop(void* desktop) : mDesktop(static_cast<vyn::dbg::dsk::CDesktopCtrl*>(desktop)) {}

    bool IsOk() const { return mDesktop != nullptr; }
    // The desktop's flags, never mouse-opaque (an event no window takes goes
    // back to the caller). Expects a desktop, as do the next two.
    void SetFlags(int flags);
    void SetRectangle(const GVec2<float>& pos, const GVec2<float>& size);
    void SetBackgroundColor(const GVec4<float>& color);
    // Queues the desktop's boxes and texts into its debug-draw object.
    void Render();
    // dt in seconds.
    void Update(double dt);
    // True when the desktop took the event.
    bool OnMouseEvent(const vyn::input::TMouseEvent& e);
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& e);
    // Windows on top of those already there; empty handles when the desktop
    // handle is empty or memory runs out.
    vynDebugWidgetToolBar CreateToolBar(HashString title, const vynDebugWidget::TParams& params);
    // A window without content.
    vynDebugWidget CreateWidget(HashString title, const vynDebugWidget::TParams& params);
    vynDebugWidgetTreeView CreateTreeView(HashString title, const vynDebugWidget::TParams& params, unsigned int);
    // A statistics panel over `table`, refreshed by `refresh` (which returns
    // the time stamp monitored values are sampled under) at every update.
    // With ownsTable the panel destroys the table (made with vyn::mem::New),
    // also when no window can be made.
    vynDebugWidgetStatsPanel CreateStatsPanel(HashString title, const vynDebugWidget::TParams& params, double timeStamp,
                                              CPropTable* table, const dtl::delegate<double(CPropTable&)>& refresh,
                                              bool ownsTable);
    // A tweak panel editing `table`; `update` receives the table at every
    // update, with the entries the user changed marked modified. With
    // ownsTable the panel destroys the table (made with vyn::mem::New), also
    // when no window can be made.
    vynDebugWidgetTweakPanel CreateTweakPanel(HashString title, const vynDebugWidget::TParams& params,
                                              CPropTable* table, const dtl::delegate<bool(CPropTable&)>& update,
                                              bool ownsTable);
    void MinimizeAll();
    void MaximizeAll();
    // Destroys every window without its close delegate.
    void Clear();
    // Destroys the windows (as Clear) and the desktop, and empties this
    // handle and the process-wide one; false on an empty handle.
    bool Destroy();

    vyn::dbg::dsk::CDesktopCtrl* Get() const { return mDesktop; }

private:
    vyn::dbg::dsk::CDesktopCtrl* mDesktop = nullptr;
};

// The process-wide desktop, made on the first call that finds a registered
// debug-draw object; empty while there is none (a later call tries again).
vynDebugDesktop vynGetDebugDesktop();

} // namespace qor
