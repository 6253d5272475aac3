/*
 * Wires the community outbox, the community controller, the analytics wrapper and the menus' press
 * metrics into the application at start-up. MakeOutbox builds the outbox and AddOutbox puts it
 * among the game modules; AddCommunity and AddAnalytics then look it up there, so called before
 * AddOutbox they would run without it and leave it unlinked. Small adapters give the outbox and
 * the screens their view of the game, looking up the keeper, controller or outbox at each call.
 * They live in file-level owners, because their users get plain pointers.
 */
#include "Startup/CommunityStartup.h"

#include <memory>
#include <string>

#include "ComunityTest/ComunityTestModule.h"
#include "analytics/LibAnalytics.h"
#include "Startup/FindModule.h"
#include "Startup/GameDataFile.h"
#include "Startup/GameStartup.h"
#include "dtl/delegate.h"
#include "game/ControlMetrics.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFAchievements.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameModes.h"
#include "game/menus/MenuLeaderboards.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "sal/app/ShellLog.h"
#include "sal/platform/DeviceQueries.h"
#include "sal/platform/Folders.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

using HStr = qor::CStuffToBeSentManager::HStrNS;

// The achievement keeper and the game-data save as the outbox's update
// uses them; a keeper not made reads as every achievement at 0, never
// downloaded.
class COutboxGame final : public qor::IOutboxGame {
public:
    explicit COutboxGame(qor::CGameApp& app) : mApp(app) {}
    [[nodiscard]] float GetProgress(std::uint32_t n) const override
    {
        return Keeper() ? Keeper()->GetProgress(n) : 0.0f;
    }
    [[nodiscard]] bool IsDownloaded() const override { return Keeper() && Keeper()->IsDownloaded(); }
    void Download(bool keepFlag) override
    {
        if (Keeper()) Keeper()->Download(keepFlag);
    }
    void SetPercentProgress(std::uint32_t n, float percent) override
    {
        if (Keeper()) Keeper()->SetPercentProgress(n, percent);
    }
    void SetPercentProgressWithoutSending(std::uint32_t n, float percent) override
    {
        if (Keeper()) Keeper()->SetPercentProgressWithoutSending(n, percent);
    }
    void SaveGameData() override { (void)SaveGameDataFile(mApp); }

private:
    // Asked of the application at each call, so a keeper registered after MakeOutbox is still
    // found.
    [[nodiscard]] qor::CZFAchievements* Keeper() const { return mApp.GetService<qor::CZFAchievements>(); }
    qor::CGameApp& mApp;
};

// What the outbox's update reads of the game, made with the outbox.
std::unique_ptr<COutboxGame> sOutboxGame;

qor::qortest::CComunityTestModule* FindController(const qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromType(qor::qortest::CComunityTestModule::GetClassType())
                           : qor::CGameModuleManager::kInvalidId;
    // A valid id can only have come from a module manager that exists, so modules needs no second
    // test. The cast rests on the id having been looked up by this class's own type.
    return id == qor::CGameModuleManager::kInvalidId
               ? nullptr
               : static_cast<qor::qortest::CComunityTestModule*>(modules->GetGameModule(id));
}

// Without a controller the screens read no communities: a count of 0, an empty type and no nick.
// mApp is public so that ScreenCommunities can compare it with the application it is asked for.
class CScreenCommunities final : public qor::ICommunityUsers {
public:
    explicit CScreenCommunities(qor::CGameApp& app) : mApp(app) {}
    [[nodiscard]] std::uint32_t GetCommunityCount() const override
    {
        const auto* controller = FindController(mApp);
        return controller ? controller->GetCommunityCount() : 0;
    }
    [[nodiscard]] HStrNS GetCommunityType(std::uint32_t index) const override
    {
        const auto* controller = FindController(mApp);
        return controller ? controller->GetCommunityType(index) : HStrNS();
    }
    [[nodiscard]] bool GetMyUserNick(std::uint32_t index, HStrNS& nick) const override
    {
        const auto* controller = FindController(mApp);
        // With no controller, nick is left as the caller passed it, so only the result tells
        // whether it was filled.
        return controller && controller->GetMyUserNick(index, nick);
    }
    qor::CGameApp& mApp;
};

// The screens name a board's side by the game service; the outbox by the
// own back end.
class CScreenLeaderboards final : public qor::IMenuLeaderboards {
public:
    using Outbox = qor::CStuffToBeSentManager;
    explicit CScreenLeaderboards(qor::CGameApp& app) : mApp(app) {}
    [[nodiscard]] bool ExistsLeaderboard(const qor::TLeaderboardKey& key, bool gameService) const override
    {
        const Outbox* outbox = FindOutbox(mApp);
        // The flag is turned round on the way: a screen asking with gameService true reaches the
        // outbox with false, its last argument naming the own back end. The other board queries do
        // the same.
        return outbox && outbox->ExistsLeaderboard(Type(key), key.mChallenge, key.mDifficulty, !gameService);
    }
    [[nodiscard]] std::uint32_t GetLeaderboardRowsCount(const qor::TLeaderboardKey& key,
                                                        bool gameService) const override
    {
        const Outbox* outbox = FindOutbox(mApp);
        return outbox ? outbox->GetLeaderboardRowsCount(Type(key), key.mChallenge, key.mDifficulty, !gameService) : 0;
    }
    [[nodiscard]] bool IsLeaderboardBeingLoaded(const qor::TLeaderboardKey& key, bool gameService) const override
    {
        const Outbox* outbox = FindOutbox(mApp);
        return outbox && outbox->IsLeaderboardBeingLoaded(Type(key), key.mChallenge, key.mDifficulty, !gameService);
    }
    [[nodiscard]] std::uint32_t GetPlayerRank(const qor::TLeaderboardKey& key, bool gameService) const override
    {
        const Outbox* outbox = FindOutbox(mApp);
        return outbox ? outbox->GetPlayerRank(Type(key), key.mChallenge, key.mDifficulty, !gameService) : 0;
    }
    void QueueLeaderboardRequest(const qor::TLeaderboardKey& key) override
    {
        if (Outbox* outbox = FindOutbox(mApp))
            outbox->QueueLeaderboardRequest(Type(key), key.mChallenge, key.mDifficulty);
    }

private:
    // A plain cast, so the modes' numbers and those of EChallangeType must agree. Reordering
    // either enumeration would send a key to another mode's board and still compile.
    static Outbox::EChallangeType Type(const qor::TLeaderboardKey& key)
    {
        // Modes past endurance name no board: the outbox holds none for them.
        return static_cast<Outbox::EChallangeType>(key.mMode);
    }

public:
    qor::CGameApp& mApp;
};

std::unique_ptr<CScreenCommunities> sScreenCommunities;
std::unique_ptr<CScreenLeaderboards> sScreenLeaderboards;

} // namespace

void AddAnalytics(qor::CGameApp& app)
{
    qor::CStuffToBeSentManager* outbox = FindOutbox(app);
    qor::CGameModuleManager* modules = app.GetModuleManager();
    auto* analytics =
        modules ? qor::vyn::mem::New<qor::CLibAnalytics>(app.GetConfig(), qor::sal::app::iPhone::IsIPadDevice())
                : nullptr;
    const int id = analytics ? modules->AddGameModule(analytics) : qor::CGameModuleManager::kInvalidId;
    // One test covers three failures: no module manager, no memory, or a manager that refused the
    // module. Only in the last is analytics set, and since the manager did not take it, it is
    // destroyed here.
    if (id == qor::CGameModuleManager::kInvalidId) {
        if (analytics) qor::vyn::mem::Delete(analytics);
        qor::sal::app::ShellLog("the analytics wrapper could not be made; no usage metrics are sent");
        return;
    }
    modules->EnableModule(id);
    if (outbox) {
        outbox->SetAnalytics(analytics);
        // Its answers reach the game states from here on.
        outbox->RegisterTriggers();
    }
}

namespace {

// Presses on the menus' controls reach the control metrics through the
// GUI's press hook, named by the current game state; their usage metrics go
// to the outbox. A new run starts a new path of presses.
void AddControlMetrics(qor::CGameApp& app, const qor::CGameStates& states, qor::CStuffToBeSentManager* outbox)
{
    // End comes before GetInstance, since settings made on the earlier instance would be lost with
    // it.
    qor::CControlMetrics::End();
    qor::CControlMetrics* metrics = qor::CControlMetrics::GetInstance();
    metrics->SetGameStates(&states);
    metrics->SetOutbox(outbox);
    metrics->SetReferenceResolution(app.GetReferenceResolution());
    // Hooked up last, so that the first press to arrive finds the states, the outbox and the
    // resolution already set.
    qor::gui::_ControlMetrics = &qor::ControlMetrics2;
}

} // namespace

qor::ICommunityUsers* ScreenCommunities(qor::CGameApp& app)
{
    // The adapter holds a reference to its application, so one made for another application is
    // replaced; repeated calls for the same one return the same pointer.
    if (!sScreenCommunities || &sScreenCommunities->mApp != &app)
        sScreenCommunities = std::make_unique<CScreenCommunities>(app);
    return sScreenCommunities.get();
}

qor::IMenuLeaderboards* ScreenLeaderboards(qor::CGameApp& app)
{
    if (!sScreenLeaderboards || &sScreenLeaderboards->mApp != &app)
        sScreenLeaderboards = std::make_unique<CScreenLeaderboards>(app);
    return sScreenLeaderboards.get();
}

qor::CStuffToBeSentManager* FindOutbox(const qor::CGameApp& app) { return FindModule<qor::CStuffToBeSentManager>(app); }

// The outbox comes back as a plain pointer that no module manager holds yet: FindOutbox does not
// see it until AddOutbox has run, so the caller must keep it and pass it on.
qor::CStuffToBeSentManager* MakeOutbox(qor::CGameApp& app)
{
    auto* outbox = qor::vyn::mem::New<qor::CStuffToBeSentManager>(qor::sal::app::iPhone::IsIPadDevice());
    if (!outbox) {
        qor::sal::app::ShellLog("the community outbox could not be made; nothing is sent to the communities");
        return nullptr;
    }
    // The configuration's community switches: "Enabled" of its "Community"
    // entries (1, or none, is on), for the feature and for each community.
    outbox->ReadCommunitySwitches(app.GetConfig());
    // The outbox is given a plain pointer, so this adapter has to outlive it; the file-level owner
    // keeps it until the next MakeOutbox or the program's end.
    sOutboxGame = std::make_unique<COutboxGame>(app);
    outbox->SetGame(sOutboxGame.get());
    return outbox;
}

// The result speaks for the module alone: a refused provider is logged and the outbox is added all
// the same. Nothing enables the module here, unlike the controller and the analytics wrapper.
bool AddOutbox(qor::CGameApp& app, qor::CStuffToBeSentManager* outbox)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    // Null means that MakeOutbox failed, which it has already logged.
    if (!outbox) return false;
    // The provider before the module: the saved file's pending reports reach
    // it whatever becomes of the module.
    if (qor::gui::CGameDataManager* data = app.GetGameDataManager())
        if (!data->AddProvider(outbox))
            qor::sal::app::ShellLog("the community outbox's pending reports will not be saved");
    // Only a table that cannot grow refuses it; the game modes and the
    // keeper already hold it, so it stays made rather than destroyed under
    // them, and is never stepped.
    if (!modules || modules->AddGameModule(outbox) == qor::CGameModuleManager::kInvalidId) {
        qor::sal::app::ShellLog("the community outbox could not be added; nothing is sent to the communities");
        return false;
    }
    return true;
}

// Needs the outbox and the set-up screen to be modules already; a link whose other end is not
// found is left out, and the result stays true. Only a controller that could not be made or added
// gives false, and then no link has been set.
bool AddCommunity(qor::CGameApp& app, qor::CGameStates& states)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    qor::CStuffToBeSentManager* outbox = FindOutbox(app);
    qor::qortest::TComunityTestDeps deps;
    deps.mGameStates = &states;
    deps.mSettings = app.GetService<qor::CSettings>();
    deps.mModules = modules;
    deps.mApp = &app;
    deps.mOutbox = outbox;
    deps.mConfig = app.GetConfig();
    deps.mFolder = qor::sal::GetAppWritePath();
    // Where the data build puts the stand-in's seed, with its picture beside it.
    deps.mGameSvcSeed = std::string(qor::sal::GetAppReadPath()) + "gamesvc/seed.txt";
    deps.mQueues = qor::vynQueueManager::GetDefault();
    auto* controller = modules ? qor::vyn::mem::New<qor::qortest::CComunityTestModule>(deps) : nullptr;
    const int id = controller ? modules->AddGameModule(controller) : qor::CGameModuleManager::kInvalidId;
    if (id == qor::CGameModuleManager::kInvalidId) {
        qor::sal::app::ShellLog("the community controller could not be made; the game stays offline");
        return false;
    }
    modules->EnableModule(id);
    if (qor::gui::CGameDataManager* data = app.GetGameDataManager()) (void)data->AddProvider(controller);
    if (outbox) {
        // The controller serves the outbox in two roles, as its communities and as its steps, so
        // both calls take the same object.
        outbox->SetCommunities(controller);
        outbox->SetSteps(controller);
        outbox->SetGameStates(&states);
    }
    if (auto* keeper = app.GetService<qor::CZFAchievements>()) keeper->SetCommunities(controller);
    AddControlMetrics(app, states, outbox);
    const int customizer = modules->GetGameModuleIDFromType(qor::CZFCustomizer::GetClassType());
    if (customizer != qor::CGameModuleManager::kInvalidId) {
        auto* screen = static_cast<qor::CZFCustomizer*>(modules->GetGameModule(customizer));
        screen->SetCommunity(controller);
        // The outbox may be null here, as it may be for the control metrics above.
        screen->SetNickOutbox(outbox);
    }
    return true;
}

} // namespace qorhockey
