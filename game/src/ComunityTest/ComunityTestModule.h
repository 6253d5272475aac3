#pragma once
// The community controller: the game module between the game-state machine
// and the community layer. It makes the community module, registers the
// community configuration steps as game-state triggers and runs them for the
// community outbox, turns the communities' error notifications into actions
// that move the menus on, and fills the leaderboard table the table views
// named "CommunityProvider" show from the outbox's held results.
//
// It is also what the rest of the game reads of the communities: their
// list and logged-in players (outbox, set-up screen, menus) and the
// progress lists they last returned (achievement keeper).
//
// Every step finishes at once and raises its answer action before it
// returns. Main thread only.
#include <cstdint>
#include <string>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "game/CommunityUsers.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFAchievements.h"
#include "gui/TableView.h"
#include "gui/game/IGameDataProvider.h"
#include "gut/app/GameModule.h"
#include "res/CResLock.h"
#include "vyn/time/CQueueManager.h"

namespace qor {
class CGameApp;
class CGameStates;
class CGameModuleManager;
namespace gut {
class CCommunityModule;
} // namespace gut
} // namespace qor

namespace qor::qortest {

// What the controller uses, handed to it when it is made. Any pointer may
// be null: without the module manager no community module is made (every
// step then answers as for a missing community); without settings nothing
// is written or read; without the application no network status service is
// made; without the outbox the tables stay empty.
struct TComunityTestDeps {
    CGameStates* mGameStates = nullptr;
    gui::CSettings* mSettings = nullptr;
    CGameModuleManager* mModules = nullptr;
    CGameApp* mApp = nullptr;
    const CStuffToBeSentManager* mOutbox = nullptr;
    // For the community module: the configuration's root, the writable
    // folder of its offline stores, the queues that run its requests.
    res::CResLock mConfig;
    const char* mFolder = "";
    vynQueueManager mQueues;
    // The platform game service's seed document in the data folder.
    std::string mGameSvcSeed;
};

class CComunityTestModule final : public CGameModule<CComunityTestModule>,
                                  public gui::IGameDataProvider,
                                  public gui::ITableProvider,
                                  public IOutboxSteps,
                                  public IOutboxCommunities,
                                  public ICommunityUsers,
                                  public IAchievementCommunities {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using EChallangeType = CStuffToBeSentManager::EChallangeType;

    static constexpr const char* kTableProvider = "CommunityProvider";

    explicit CComunityTestModule(const TComunityTestDeps& deps);
    ~CComunityTestModule() override;
    CComunityTestModule(const CComunityTestModule&) = delete;
    CComunityTestModule& operator=(const CComunityTestModule&) = delete;

    // ---- Game module --------------------------------------------------------------------
    // Makes the community module once (it stays registered across leaves),
    // registers the triggers and the table provider, resets the table and
    // the selection, makes the network status service once.
    void OnEnter() override;
    // Unregisters the provider and removes every trigger it added.
    void OnLeave() override;
    // Keeps the player's rank, score and nick for the selected leaderboard.
    void Update(const TStepRecord& step) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    // "ComunityTestModule".
    [[nodiscard]] IGameModule::HStrNS GetName() const override;

    // ---- Game-data provider "Community": holds no data ---------------------------------------
    [[nodiscard]] gui::IGameDataProvider::HStrNS GetId() const override;
    void CreateQuery(gui::CGameDataQuery*, const res::CResLock&) override {}

    // ---- Configuration steps (also the triggers of the same name without "On") --------------
    void OnDoVrelStartCommnity() override;
    void OnDoIsAvailable_GCenter() override;
    void OnDoIsAvailable_Wyndell() override;
    void OnDoVrelLoginConfig_GCenter() override;
    void OnDoVrelLoginConfig_Wyndell() override;
    void OnDoVrelCreateAccountConfig_Wyndell() override;
    void OnDoVrelRequestArchievementProgressConfig() override;
    void OnDoVrelRequestFriendsConfig_GCenter();
    void OnDoVrelRequestLeaderboardConfig_Wyndell();
    void OnDoComLeaderBoards_Wyndell();
    void OnDoVrelRequestLeaderboardConfig_GCenter();
    void OnDoComLeaderBoards_GCenter();
    // An error notification of the community module becomes the action
    // that moves the current screen on.
    void OnVrelCommunityNotification();

    // "mm:ss.hh", every part truncated.
    [[nodiscard]] static HStrNS ConvertTimeToStrId(float seconds);
    void AddTrigger(const HStrNS& name, const dtl::delegate<void()>& trigger);
    void RaiseAction(const HStrNS& action);

    // ---- The outbox's community actions and reads ---------------------------------------------
    void StartCommunityAction(EAction action) override;
    [[nodiscard]] int GetGameCenterIndex() const override { return mGameCenterIndex; }
    [[nodiscard]] int GetWyndellIndex() const override { return mWyndellIndex; }
    [[nodiscard]] bool GetLeaderboardAnswer(int index,
                                            CStuffToBeSentManager::TLeaderboardAnswer& answer) const override;

    // ---- The communities as the game reads them -----------------------------------------------
    [[nodiscard]] std::uint32_t GetCommunityCount() const override;
    [[nodiscard]] HStrNS GetCommunityType(std::uint32_t index) const override;
    [[nodiscard]] bool IsPlayerBound(std::uint32_t index) const override;
    [[nodiscard]] HStrNS GetPlayerID(std::uint32_t index) const override;
    [[nodiscard]] bool GetMyUserNick(std::uint32_t index, HStrNS& nick) const override;
    [[nodiscard]] int GetOwnBackEndIndex() const override { return mWyndellIndex; }
    [[nodiscard]] bool GetLastAchievements(std::uint32_t index,
                                           std::vector<TDownloadedAchievement>& list) const override;

    // ---- State, for tests ----------------------------------------------------------------------
    [[nodiscard]] gut::CCommunityModule* GetCommunityModule() const { return mCommunity; }
    [[nodiscard]] std::uint32_t GetTriggerCount() const { return mTriggers.size(); }
    [[nodiscard]] EChallangeType GetChallengeType() const { return mChallengeType; }
    [[nodiscard]] std::uint32_t GetChallengeNumber() const { return mChallengeNumber; }
    [[nodiscard]] std::uint32_t GetDifficulty() const { return mDifficulty; }
    [[nodiscard]] bool IsWyndellTable() const { return mWyndellTable; }
    [[nodiscard]] std::uint32_t GetPlayerRankCache() const { return mPlayerRankCache; }
    [[nodiscard]] std::int64_t GetPlayerScoreCache() const { return mPlayerScoreCache; }
    [[nodiscard]] const HStrNS& GetPlayerNickCache() const { return mPlayerNickCache; }
    // Sets the selection the table is filled for, as the settings would.
    void SetSelection(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty);

private:
    void ReadSelection();
    void FillTable(bool ownBackEnd);
    void WriteIndex(int index);
    void SetText(const char* key, const char* text);
    [[nodiscard]] HStrNS GetText(const char* key) const;

    TComunityTestDeps mDeps;
    gut::CCommunityModule* mCommunity = nullptr;
    dtl::vector<HStrNS> mTriggers;
    EChallangeType mChallengeType = CStuffToBeSentManager::kChallenge;
    std::uint32_t mChallengeNumber = 0;
    std::uint32_t mDifficulty = 0;
    int mGameCenterIndex = -1;
    int mWyndellIndex = -1;
    std::uint32_t mPlayerRankCache = ~0u;
    std::int64_t mPlayerScoreCache = 0;
    HStrNS mPlayerNickCache{" "};
    bool mWyndellTable = false;
    bool mEntered = false;
};

} // namespace qor::qortest
