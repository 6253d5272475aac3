// libFuzzer target: UI state descriptions read by the GUI state machine.
// The input is read as a text document when it opens with '{' past any comments, else as a
// binary document with its digest appended. A description is either refused
// whole (the table keeps the one state added before) or added; every state
// of a table that loads is then entered, the usual actions raised and the
// clock run over a few frames, so that a table that loads always runs in
// bounds and ends.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "gui/game/IGameModule.h"
#include "gui/game/StateManager.h"
#include "res/CResLock.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/ManualTimeSource.h"

using namespace qor;
using HStrNS = gui::CStateManager::HStrNS;

namespace {

class CModule : public gui::IGameModule {
public:
    CModule(const char* name, const char* dependency) : mName(name), mDependency(dependency) {}
    void OnEnter() override {}
    void Render() override {}
    void Update(std::uint32_t) override {}
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    void OnLeave() override {}
    void Shutdown() override {}
    std::uint32_t GetDependencyCount() override { return 1; }
    HStrNS GetDependency(std::uint32_t) override { return mDependency; }
    const HStrNS& GetName() override { return mName; }

private:
    HStrNS mName;
    HStrNS mDependency;
};

struct TTrigger {
    gui::CStateManager* mStates;
    void Call() { mStates->RaiseAction(HStrNS("resetclock")); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    // Names, and the GUI ids among them, resolve once the string manager runs.
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;

    vyn::time::CManualTimeSource clock(1000000000ull);
    vyn::time::CScopedTimeSource scope(clock);
    CModule a("a", "b"), b("b", "menu"), game("game", "a"), menu("menu", "none");
    gui::CStateManager states(nullptr);
    for (CModule* module : {&a, &b, &game, &menu}) states.AddModule(module);
    TTrigger trigger{&states};
    states.AddTrigger(HStrNS("reset"), gui::CStateManager::TTrigger(&trigger, &TTrigger::Call));

    if (!states.Load(res::CResLock(&doc), "fuzz input")) {
        qorfuzz::Check(states.GetStateCount() == 1);
        return 0;
    }
    const std::uint32_t count = states.GetStateCount() < 64 ? states.GetStateCount() : 64;
    for (std::uint32_t i = 0; i < count && i < states.GetStateCount(); ++i) {
        const HStrNS name = states.GetStateAt(i).mName;
        states.SetState(name);
        for (const char* action : {"OK", "ESC", "START", "ANYKEY", "clock"}) states.RaiseAction(HStrNS(action));
        states.QueueAction(HStrNS("LEFT"));
        for (int frame = 0; frame < 3; ++frame) {
            clock.AdvanceMili(1500);
            states.PreUpdate(0);
            states.PostUpdate(0);
            states.Render();
        }
    }
    return 0;
}
