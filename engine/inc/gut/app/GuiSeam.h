#pragma once
// What the application framework uses of the GUI core and of the GUI
// application layer, which are not built yet: the GUI system it creates and
// feeds with input, the game-data manager, and the three game-data providers
// (settings, translation, formats) that the application services extend.
//
// Each class here is the interface the GUI subsystems will fill, with a
// do-nothing default: the GUI system takes no event and draws nothing, the
// game-data manager keeps its list of providers and saves nothing, and the
// providers answer every query with nothing. They move to the GUI modules
// when those are built.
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

// A source of game data that GUI queries reach by its id.
class IGameDataProvider {
public:
    virtual ~IGameDataProvider() = default;
    virtual HStrNS GetId() const = 0;
    virtual void SetGameDataManager(CGameDataManager* manager) { mManager = manager; }
    virtual void OnUnregister() {}

    CGameDataManager* GetGameDataManager() const { return mManager; }

protected:
    CGameDataManager* mManager = nullptr;
};

// Registry of game-data providers, kept sorted by provider id.
class CGameDataManager {
public:
    CGameDataManager() = default;
    // Providers are not owned.
    ~CGameDataManager() = default;
    CGameDataManager(const CGameDataManager&) = delete;
    CGameDataManager& operator=(const CGameDataManager&) = delete;

    // Adds `provider` (null or already added: nothing), in order of id.
    void AddProvider(IGameDataProvider* provider);
    // The provider of that id, or null.
    IGameDataProvider* FindProvider(const HStrNS& id) const;
    unsigned int GetProviderCount() const { return mProviders.size(); }
    // Writing the game data belongs to the GUI application layer; answers
    // false (nothing written) until it exists.
    [[nodiscard]] bool Save(const vyn::io::CFileId& file);

    // Its first member, set by the application right after construction.
    res::CResManager* mResManager = nullptr;
    dtl::svector<IGameDataProvider*> mProviders;
};

// The settings provider: named integers, reals and texts.
class CSettings : public IGameDataProvider {
public:
    explicit CSettings(const HStrNS& id) : mId(id) {}
    HStrNS GetId() const override { return mId; }
    // Writes the settings to the log; nothing in this configuration.
    void DoDump() {}

private:
    HStrNS mId;
};

// The translation provider ("translate").
class CTranslate : public IGameDataProvider {
public:
    explicit CTranslate(CGameDataManager* manager) { mManager = manager; }
    HStrNS GetId() const override { return HStrNS("translate"); }
};

// The formatted-text provider ("format").
class CFormat : public IGameDataProvider {
public:
    CFormat() = default;
    HStrNS GetId() const override { return HStrNS("format"); }
};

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
