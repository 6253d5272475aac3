#pragma once
// The root of the engine GUI: it makes the numbered GUI layers on the
// graphics GUI, owns the GUI services (context, asset manager, font manager,
// text provider), keeps the stack of open layouts and the list of layouts
// that are leaving the screen, and drives them once per frame: a fixed 33 ms
// logic step (Update) and a render pass (PreRender, OnRender). It routes the
// input that nobody else took to the layouts and relays the actions they
// raise to its listeners.
//
// Main thread only. Not copyable. The entry points the application
// framework calls (input, UI loading, the virtual-UI table, listeners) are
// virtual so that the framework's tests can record what reaches the GUI.
//
// It is also the host of a GUI state machine (StateManager.h): it loads the
// states' UI files and virtual-UI tables, and hands on the frame's pointer
// and key events from the input reader the application installs.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "numeric/vector.h"
#include "gui/base/GuiInputEvent.h"
#include "gui/base/ILayout.h"
#include "gui/game/StateManagerHost.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {
class CRenderAPI;
}
namespace qor::res {
class CResManager;
class CResLock;
} // namespace qor::res
namespace qor::sal {
class CReferenceResolution;
}
namespace qor::vyn::time {
class CScheduler;
}

namespace qor::gui {

class CCanvas;
class CCanvasPool;
class CContext;
class CFontManager;
class CTextProvider;
class CAssetManager;
class CControl;
class CGameDataManager;
class CStateManager;
class IGameDataProvider;

class CGuiSystem : public IStateManagerHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TActionListener = dtl::delegate<bool(const HStrNS&)>;

    // Most virtual UIs and candidates per virtual UI a table may hold.
    static constexpr std::uint32_t kMaxVirtualUIs = 10;
    static constexpr std::uint32_t kMaxCandidates = 8;
    // The fixed logic step and the most backlog one Update works off.
    static constexpr std::uint32_t kStepMs = 33;
    static constexpr std::uint32_t kMaxBacklogMs = 6 * kStepMs;

    // UI files open as the layouts `layouts` makes; screens are laid out at
    // the layout size of `reference`. Both must outlive the GUI system.
    CGuiSystem(ILayoutCreator& layouts, const sal::CReferenceResolution& reference);
    ~CGuiSystem() override;
    CGuiSystem(const CGuiSystem&) = delete;
    CGuiSystem& operator=(const CGuiSystem&) = delete;

    // The reference resolution it lays its screens out at.
    const sal::CReferenceResolution& GetReferenceResolution() const { return *mReference; }

    // ---- Set-up -------------------------------------------------------------
    // Takes the graphics GUI and manager of `api`, makes the layers
    // "Background", "0", "HUD", "1" ... "16" on top of the GUI's existing
    // ones and the GUI services. Always true (an empty api gives empty
    // layers: nothing is drawn). A second call keeps what the first made.
    [[nodiscard]] bool Init(gfxAPI api, gal::CRenderAPI* renderAPI, res::CResManager* resManager,
                            CGameDataManager* dataManager);
    // The same on a graphics GUI and manager given apart (no graphics root
    // needed: tools and tests).
    [[nodiscard]] bool Init(gfxGui gui, gfxManager manager, gal::CRenderAPI* renderAPI, res::CResManager* resManager,
                            CGameDataManager* dataManager);

    // ---- Frame ----------------------------------------------------------------
    // Fixed-step ticks of the open layouts at the frame's clock reading
    // `nowMs` (milliseconds of the engine clock): the first call starts the
    // step clock; later calls tick once per 33 ms elapsed, at most 6 times.
    // The screens' state machine updates at the same time.
    void Update(std::uint32_t nowMs);
    // Fits every layout to `width` x `height`, the size the screens are laid
    // out at, and lets the screens' state machine queue its drawing.
    void PreRender(std::uint32_t width, std::uint32_t height);
    // The same at the reference (or display) size.
    void PreRender();
    // Draws the open layouts, then the leaving ones, their animations
    // advanced to the frame's clock reading `nowMs`; a leaving layout whose
    // animation has finished is destroyed after it was drawn. A UI file
    // loaded between frames is drawn at the last time Update or OnRender
    // was handed (before any, its animations start at the next OnRender).
    void OnRender(std::uint32_t nowMs);
    // Destroys every leaving layout at once.
    void KillLeaving();

    // ---- Layers and clearing ----------------------------------------------------
    void SetLayersGameMode();
    void SetLayersGuiMode();
    void SetClearActive(bool active, const gal::TColor& color);
    bool IsClearActive() const;
    const gal::TColor& GetClearColor() const;

    // ---- Canvases -------------------------------------------------------------------
    // A canvas from the GUI system's pool, set up on `layer` with the context
    // (CCanvas::Init); null before Init.
    CCanvas* GetNewCanvas(gfxGuiLayer layer, GVec2<float> origin, GVec2<float> clipMin, GVec2<float> clipMax);
    // A canvas on the layer of that name (an empty layer handle when there is
    // none) covering the display.
    CCanvas* CreateCanvas(const HStrNS& layerName);
    // Gives the canvas back to the pool; nothing for null. Always leaves the
    // pointer null.
    void FreeCanvas(CCanvas*& canvas);
    CCanvasPool* GetCanvasPool() const;

    // ---- UI files -----------------------------------------------------------------
    // Makes the layout stack show `files` (real files after the virtual-UI
    // table), as a screen or as a popup over what is shown. False as soon as
    // a file cannot be opened (what was done before stays), or when the list
    // names the same real file twice (nothing done).
    [[nodiscard]] virtual bool LoadUI(const dtl::svector<vyn::io::CFileId>& files, bool popup);
    [[nodiscard]] bool LoadUI(const vyn::io::CFileId* files, std::uint32_t count, bool popup) override;
    [[nodiscard]] bool LoadUI(const vyn::io::CFileId& file);
    // Appends the virtual UIs of a "VirtualUIs" table. The whole table is
    // checked first; a malformed one (odd count, a candidate list that is not
    // an array of file ids ending in a query, more than 10 virtual UIs in all
    // or more than 8 candidates) is refused with a logged reason, false, and
    // the table left unchanged.
    [[nodiscard]] bool ParseVirtualGUIs(const res::CResLock& table) override;
    // The real file of `file`: the candidate that its virtual UI's query
    // selects, or `file` itself. A selection outside the candidates (or a
    // query without provider answering nothing usable) gives candidate 0.
    vyn::io::CFileId GetRealGUIFile(const vyn::io::CFileId& file) const;
    std::uint32_t GetVirtualUICount() const;
    void Reconfigure(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names);

    // ---- Input, focus and actions ----------------------------------------------------
    // True when a layout took the event; a taken key event gets its handled
    // flag set.
    virtual bool OnInputEvent(TGuiInputEvent& event);
    void LayoutFocusNext();
    void LayoutFocusBack();
    // -1 only while no layout is open.
    std::int32_t GetFocusedLayout() const;
    // The control of that name in the topmost open layout that has one.
    CControl* FindControl(const HStrNS& name) const;
    gfxGuiLayer GetLayer(const HStrNS& name) const;
    void RaiseAction(const HStrNS& name);
    virtual void RegisterActionListener(const TActionListener& listener);
    void UnregisterActionListener(const TActionListener& listener);

    // ---- The frame's input, for a state machine --------------------------------------
    // The input devices live above the GUI: the application installs a
    // reader of them (not owned). Until then, and after null, there are no
    // events.
    void SetFrameInput(IFrameInput* input);
    std::uint32_t GetPointerEventCount() override;
    const vyn::input::TMouseEvent* GetPointerEvent(std::uint32_t index, std::uint32_t& action) override;
    std::uint32_t GetKeyEventCount() override;
    const vyn::input::TKeyboardEvent* GetKeyEvent(std::uint32_t index, TStateKey& key) override;
    void SetKeyHandled(std::uint32_t index) override;

    // ---- Accessors ----------------------------------------------------------------------
    std::uint32_t GetScreenWidth() const;
    std::uint32_t GetScreenHeight() const;
    std::uint32_t GetLayoutCount() const;
    // index must be below GetLayoutCount().
    ILayout* GetLayout(std::uint32_t index) const;
    std::uint32_t GetLeavingCount() const;
    // The file the open layout at index was loaded from.
    const vyn::io::CFileId& GetLayoutFile(std::uint32_t index) const;
    res::CResManager* GetResManager() const;
    gfxGui* GetGfxGui() const;
    CGameDataManager* GetGameDataManager() const;
    CContext* GetContext() const;
    CFontManager* GetFontManager() const;
    CTextProvider* GetTextProvider() const;
    // The game data's provider "translate", or null while there is none.
    IGameDataProvider* GetTranslations() const;
    void SetStateManager(CStateManager* manager);

    struct Impl;

private:
    Impl* mImpl = nullptr;
    const sal::CReferenceResolution* mReference = nullptr; // not owned
};

// Called for presses that no layout took (empty name) when set.
using TControlMetrics = void (*)(const vyn::HashString<vyn::CHStrMgrNS>& name, const GVec2<float>& position,
                                 bool taken);
extern TControlMetrics _ControlMetrics;

} // namespace qor::gui
