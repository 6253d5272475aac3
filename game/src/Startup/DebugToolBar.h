#pragma once
// The game's "Debug" tool bar on the engine's debug desktop (--debug-tools):
// "Pause", "Resume" and "Step" drive the scheduler as the inspection
// actions of the same names do; "Draw layers" opens a tree view of the
// debug layers, each with "on" and "off" buttons, and "all off" at its foot;
// "Stats" opens a statistics panel over the engine's statistics groups (a
// group per statistics group, a row per int or float statistic), copied from
// the groups at every desktop update and sampled under the update's number;
// "Tunables" opens a tweak panel over the render hints (the statistics
// group "RenderService_Hints", read by the render phases every frame): a
// row per bool, int or float hint, a change written into the hint at the
// next desktop update. A service of the application, so that the buttons'
// handlers live as long as the desktop may call them.
#include "dtl/vector.h"
#include "gut/app/GameApp.h"
#include "vyn/app/AppService.h"
#include "vyn/dbg/DebugDesktop.h"

namespace qor {
class CPlayContext;
}

namespace qorhockey {

class CDebugToolBar : public qor::CAppService<CDebugToolBar> {
public:
    // play may be null (no layers to switch).
    CDebugToolBar(qor::CGameApp& app, qor::CPlayContext* play) : mApp(app), mPlay(play) {}
    HStrNS GetName() const override { return HStrNS("DebugToolBar"); }

    // Puts the tool bar on the desktop; false on an empty desktop handle.
    bool Build(qor::vynDebugDesktop desktop);

    void OnPause(void*);
    void OnResume(void*);
    void OnStep(void*);
    // Opens the layers' tree view, once: a second press brings nothing new.
    void OnDrawLayers(void*);
    // userData: the layer's entry (DebugLayerInfo).
    void OnLayerOn(void* layer);
    void OnLayerOff(void* layer);
    // The foot button: every layer off.
    void OnAllOff(void*);
    // Opens the statistics panel, once while it is open.
    void OnStats(void*);
    // Opens the render hints' tweak panel, once while it is open.
    void OnTunables(void*);

    const qor::vynDebugWidgetToolBar& GetToolBar() const { return mBar; }
    const qor::vynDebugWidgetTreeView& GetLayers() const { return mLayers; }
    const qor::vynDebugWidgetStatsPanel& GetStats() const { return mStats; }
    const qor::vynDebugWidgetTweakPanel& GetTunables() const { return mTunables; }

private:
    void SetLayer(void* layer, bool on);
    void OnLayersClosed(qor::vynDebugWidget);
    void OnStatsClosed(qor::vynDebugWidget);
    // Copies the statistics into the panel's table; the update's number.
    double RefreshStats(qor::CPropTable& table);
    void OnTunablesClosed(qor::vynDebugWidget);
    // Writes the changed entries into their hints, then copies every hint
    // back (a hint may change elsewhere too).
    bool ApplyTunables(qor::CPropTable& table);

    // Where a panel entry's value comes from: a statistics group and entry.
    struct TStatSource {
        std::uint32_t mEntry, mGroup, mStat;
    };

    qor::CGameApp& mApp;
    qor::CPlayContext* mPlay;
    qor::vynDebugWidgetToolBar mBar;
    qor::vynDebugWidgetTreeView mLayers;
    qor::vynDebugWidgetStatsPanel mStats;
    qor::dtl::svector<TStatSource> mStatSources;
    qor::vynDebugWidgetTweakPanel mTunables;
    qor::dtl::svector<TStatSource> mTunableSources;
    double mStatsUpdates = 0.0;
};

// With the engine's desktop: registers the tool bar service and builds it.
bool AddDebugToolBar(qor::CGameApp& app, qor::CPlayContext* play);

} // namespace qorhockey
