// libFuzzer target: "game.states" documents read by the game-state machine.
// Bytes that start like a binary document are loaded as one (twice: as they
// are, and with the digest made right so that mutations reach the structure
// checks); anything else is read as a text document. Whatever loads is read
// into a machine with registered modules, and every state is then entered,
// the usual actions raised and the clock run, so that a table that loads
// always runs in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gut/app/GameModule.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/CMD5.h"
#include "vyn/time/CScheduler.h"

namespace {

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

class CFuzzRes : public res::CBinRes {
public:
    ~CFuzzRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

class CFuzzModule : public CGameModule<CFuzzModule> {
public:
    explicit CFuzzModule(const char* name) : mName(name) {}
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override {}
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return mName; }

private:
    HStrNS mName;
};

void Run(const res::CResLock& root)
{
    vyn::time::CScheduler scheduler;
    if (!scheduler.Init()) return;
    int engineStandIn = 0;
    {
        CGameModuleManager modules;
        if (!modules.Init(reinterpret_cast<CEngine*>(&engineStandIn), &scheduler)) return;
        for (const char* name : {"a", "b", "game", "menu"}) modules.AddGameModule(vyn::mem::New<CFuzzModule>(name));

        CGameStates states(nullptr, &modules);
        states.Load(root);
        states.Load(root); // a second document adds to the first
        const std::uint32_t count = states.GetStateCount() < 256 ? states.GetStateCount() : 256;
        for (std::uint32_t i = 0; i < count; ++i) {
            const HStrNS name = states.GetStateAt(i).mName;
            states.SetState(name);
            for (const char* action : {"OK", "ESC", "FINISH", "ANYKEY", "clock"}) states.RaiseAction(action);
            states.Update(MakeStepRecord(2500));
        }
        modules.End();
    }
    scheduler.End();
}

void LoadBinary(const std::uint8_t* data, std::size_t size)
{
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    CFuzzRes res;
    if (!res::LoadRes(&in, res)) return;
    Run(res::CResLock(&res));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    if (size >= 4 && (std::memcmp(data, "QDF", 3) == 0 || std::memcmp(data, "1FDQ", 4) == 0)) {
        LoadBinary(data, size);
        if (size >= 16) {
            std::vector<std::uint8_t> fixed(data, data + size);
            vyn::CMD5 md5;
            md5.AddData(fixed.data(), static_cast<unsigned int>(size - 16));
            md5.GetHash(fixed.data() + size - 16);
            LoadBinary(fixed.data(), size);
        }
        return 0;
    }
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    CFuzzRes res;
    if (res::CTextParser::Load(&in, res)) Run(res::CResLock(&res));
    return 0;
}
