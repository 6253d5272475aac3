#pragma once
// What the application framework uses of the GUI core, which is not built
// yet: the GUI system it creates and feeds with input.
//
// The class here is the interface the GUI system will fill, with a
// do-nothing default: it takes no event and draws nothing. It moves to the
// GUI module when that is built. (The game-data manager and its providers
// are the GUI library's own: gui/game.)
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn::input {
struct TInputEvent;
}
namespace qor::vyn::time {
class CScheduler;
}
namespace qor::vyn::io {
class CFileId;
}
namespace qor::res {
class CResManager;
class CResLock;
} // namespace qor::res
namespace qor::gal {
class CRenderAPI;
}

namespace qor::gui {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
class CGameDataManager;

// The GUI system: layouts, input routing to controls, drawing.
class CGuiSystem {
public:
    CGuiSystem() = default;
    virtual ~CGuiSystem() = default;
    CGuiSystem(const CGuiSystem&) = delete;
    CGuiSystem& operator=(const CGuiSystem&) = delete;

    // Keeps its arguments; true.
    [[nodiscard]] virtual bool Init(gal::CRenderAPI* renderAPI, res::CResManager* resManager, CGameDataManager* dataManager);
    // The two operations the application connects to its scheduler.
    virtual void UpdateScheduled(unsigned int elapsed, vyn::time::CScheduler& scheduler);
    virtual void RenderScheduled(unsigned int elapsed, vyn::time::CScheduler& scheduler);
    // True when a control took the event.
    virtual bool OnInputEvent(const vyn::input::TInputEvent& event);
    // Shows a state's layouts: as a screen (popup false) they replace what
    // is shown; as a pop-up they go over it.
    virtual void LoadUI(const dtl::svector<vyn::io::CFileId>&, bool) {}
    // Reads the virtual-UI table through which LoadUI maps file ids.
    virtual void ParseVirtualGUIs(const res::CResLock&) {}
    // Every action a GUI control raises is handed to the listener.
    virtual void RegisterActionListener(const dtl::delegate<bool(const HStrNS&)>&) {}

    gal::CRenderAPI* mRenderAPI = nullptr;
    res::CResManager* mResManager = nullptr;
    CGameDataManager* mGameDataManager = nullptr;
};

} // namespace qor::gui
