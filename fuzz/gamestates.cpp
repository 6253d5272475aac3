// libFuzzer target: "game.states" documents read by the game-state machine.
// Bytes that start like a binary document are loaded as one (twice: as they
// are, and with the digest made right so that mutations reach the structure
// checks); anything else is read as a text document. Whatever loads is read
// into a machine with registered modules and the game's triggers (over
// settings and the game modes, their answers raised on the same machine),
// and every state is then entered, the usual actions, the triggers' answers
// and every action of its rows raised and the clock run, so that a table
// that loads always runs in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/GameTriggerHost.h"
#include "game/GameTriggers.h"
#include "game/PlatformLibs.h"
#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"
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

class CNoPlatform final : public IPlatformLibs {
public:
    void SocialInit() override {}
    void ContactsInit() override {}
    bool CanLaunchCrossSell() const override { return true; }
    void LaunchCrossSell() override {}
    std::int32_t GetRankMeDialogShowCount() const override { return 0; }
    void ShowRankMeDialog() override {}
    bool IsComposeMailSupported() const override { return true; }
    bool CanComposeMail() const override { return true; }
    void TriggerComposeMail(const char*, const char*, bool) override {}
    std::int32_t GetPlatform() const override { return 6; }
};

// The triggers' world: real settings and game modes, answers raised on the
// machine under test, the rest doing nothing.
class CFuzzTriggerHost final : public IGameTriggerHost {
public:
    explicit CFuzzTriggerHost(CGameStates& states) : mStates(states) { mModes.SetSettings(&mSettings); }
    void RaiseAction(const char* action) override { (void)mStates.RaiseAction(HStrNS(action)); }
    void SetState(const char* state) override { (void)mStates.SetState(HStrNS(state)); }
    gui::CSettings* GetSettings() override { return &mSettings; }
    CZFGameModes* GetGameModes() override { return &mModes; }
    CZFGameModes* GetGameModesProvider() override { return &mModes; }
    IPlatformLibs& GetPlatform() override { return mPlatform; }
    bool IsInternetReachable() const override { return true; }
    gui::CControl* FindControl(const char*) override { return nullptr; }
    bool HasGame() const override { return true; }
    void SetGamePaused(bool) override {}
    void StoreGamePlayTime() override {}
    void SetGameLives(std::uint32_t) override {}
    void LoadGameWave(const res::CResLock&, std::uint32_t) override {}
    void ResetRinkScoreDisplay() override {}
    void SkipGameReplay() override {}
    void EnableModule(EModule, bool) override {}
    void QueueStartLogin() override {}
    void QueueAchievementRequest(bool) override {}
    void IncreaseAchievement(std::uint32_t) override {}
    void PlayMusic(const char*, std::uint32_t, bool) override {}
    void StopMusic(std::uint32_t) override {}
    void PauseAllMusic() override {}
    void ResumeAllMusic() override {}
    void UpdatePlayerModel() override {}
    void CloseTextInput() override {}
    const char* GetStoreAddress() const override { return ""; }
    const char* GetMailPictureAddress() const override { return ""; }

private:
    CGameStates& mStates;
    gui::CSettings mSettings{HStrNS("Option")};
    CZFGameModes mModes{res::CResLock(), nullptr};
    CNoPlatform mPlatform;
};

// What the triggers answer, and the actions every screen knows.
constexpr const char* kActions[] = {
    "OK",
    "ESC",
    "FINISH",
    "ANYKEY",
    "clock",
    "SLINITDONE",
    "SAVED",
    "RESUMED",
    "PLAYTIMESTORED",
    "DIFFICULTYSET",
    "CHALLENGESTARTED",
    "CHALLENGECONTINUED",
    "ENDURANCESTARTED",
    "ENDURANCECONTINUED",
    "TIMEATTACKSTARTED",
    "TIMEATTACKCONTINUED",
    "WAVETESTSTARTED",
    "WAVECOMPLETEDONE",
    "NEXTWAVE",
    "CHALLENGECOMPLETE",
    "ENDURANCECOMPLETE",
    "TIMEATTACKCOMPLETE",
    "LOADNEXTWAVEDONE",
    "MAINMENU",
    "RETRYASKENDURANCE",
    "RESTARTED",
    "SCORENOZERO",
    "SCOREZERO",
    "RESETDONE",
    "RATEAPPDONE",
    "RATEAPP",
    "NORATEAPP",
    "NOMAILACCOUNT",
    "MUSICPLAYED",
    "MUSICSTOPPED",
    "GAMESTARTED",
    "GAMESTOPPED",
    "PLAY",
    "GAMESTOPPEDFORCHALLENGEMENU",
    "Done",
    "SENDPENDINGSTUFFMODULESTARTED",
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
        CFuzzTriggerHost host(states);
        SetGameTriggerHost(&host);
        RegisterGameTriggers(&states);
        states.Load(root);
        states.Load(root); // a second document adds to the first
        const std::uint32_t count = states.GetStateCount() < 256 ? states.GetStateCount() : 256;
        for (std::uint32_t i = 0; i < count; ++i) {
            const HStrNS name = states.GetStateAt(i).mName;
            states.SetState(name);
            for (const char* action : kActions) states.RaiseAction(action);
            // The rows' own actions, read first: raising them changes the table's current entry.
            std::vector<HStrNS> rows;
            const int at = states.FindState(name);
            if (at >= 0)
                for (const CGameStates::TAction& row : states.GetStateAt(static_cast<std::uint32_t>(at)).mActions)
                    if (rows.size() < 64) rows.push_back(row.mAction);
            for (const HStrNS& action : rows) states.RaiseAction(action);
            states.Update(MakeStepRecord(2500));
        }
        SetGameTriggerHost(nullptr);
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
