/*
 * Carries out the game-state triggers' requests by passing each to the service, module or GUI
 * control that handles it. The target is looked up anew on every call, and a request whose target
 * is absent does nothing or answers null. Only the two mail addresses are read ahead, in the
 * constructor, and the reachability test and the text input call go to the platform layer without
 * the application object.
 */
#include "Startup/AppTriggerHost.h"

#include "Startup/CommunityStartup.h"
#include "Startup/FindModule.h"
#include "game/BrevinarGame.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFAchievements.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameModes.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "sal/net/CNetReachability.h"
#include "sal/textinput/TextQuery.h"
#include "sound/SoundManager.h"

namespace qorhockey {

namespace {

using HStrNS = qor::CGameApp::HStrNS;

std::string ConfigText(const qor::CGameApp& app, const char* key)
{
    return app.GetConfig()(HStrNS("Mail"))(HStrNS(key)).AsChar("");
}

} // namespace

// The application is held by reference and must outlive this host. Both addresses are copied here,
// so a later change of the configuration does not reach them.
CAppTriggerHost::CAppTriggerHost(qor::CGameApp& app)
    : mApp(app), mPlatform(app), mStoreAddress(ConfigText(app, "StoreAddress")),
      mPictureAddress(ConfigText(app, "PictureAddress"))
{}

void CAppTriggerHost::RaiseAction(const char* action)
{
    if (auto* states = mApp.GetService<qor::CGameStates>()) (void)states->RaiseAction(HStrNS(action));
}

void CAppTriggerHost::SetState(const char* state)
{
    if (auto* states = mApp.GetService<qor::CGameStates>()) (void)states->SetState(HStrNS(state));
}

qor::gui::CSettings* CAppTriggerHost::GetSettings() { return mApp.GetService<qor::CSettings>(); }

qor::CZFGameModes* CAppTriggerHost::GetGameModes() { return mApp.GetService<qor::CZFGameModes>(); }

// Answers the game modes service only when the provider registered as "GameModes" is that same
// object. Without a data manager, without the service, or with another object under that name, the
// answer is null.
qor::CZFGameModes* CAppTriggerHost::GetGameModesProvider()
{
    qor::gui::CGameDataManager* data = mApp.GetGameDataManager();
    qor::CZFGameModes* modes = GetGameModes();
    return data && modes && data->FindProvider(HStrNS("GameModes")) == modes ? modes : nullptr;
}

bool CAppTriggerHost::IsInternetReachable() const
{
    // Any status other than these two, including one not yet determined, counts as offline.
    const auto status = qor::sal::CNetReachability::mInternetStatus;
    return status == qor::sal::CNetReachability::eNetStatus_ReachableViaWWAN ||
           status == qor::sal::CNetReachability::eNetStatus_ReachableViaWiFi;
}

qor::gui::CControl* CAppTriggerHost::FindControl(const char* name)
{
    qor::gui::CGuiSystem* gui = mApp.GetGuiSystem();
    return gui ? gui->FindControl(HStrNS(name)) : nullptr;
}

// Null while the application has no such module; HasGame and the game requests below rely on that,
// so each tests the pointer first.
qor::CBrevinarGame* CAppTriggerHost::Game() const { return FindModule<qor::CBrevinarGame>(mApp); }

void CAppTriggerHost::SetGamePaused(bool paused)
{
    if (qor::CBrevinarGame* game = Game()) game->SetPaused(paused);
}

void CAppTriggerHost::StoreGamePlayTime()
{
    // Adds the wave clock's full reading and does not reset the clock here, so a second call in
    // the same wave hands over the time already counted again.
    if (qor::CBrevinarGame* game = Game()) game->IncreaseGameplayMillis(game->GetWaveClock());
}

void CAppTriggerHost::SetGameLives(std::uint32_t lives)
{
    // The limit is applied while the number is still unsigned: 5000 becomes 1000, and 4294967295
    // also becomes 1000 instead of turning into -1 in the cast.
    if (qor::CBrevinarGame* game = Game()) game->SetLives(static_cast<std::int32_t>(lives > 1000u ? 1000u : lives));
}

void CAppTriggerHost::LoadGameWave(const qor::res::CResLock& wave, std::uint32_t waveNumber)
{
    if (qor::CBrevinarGame* game = Game()) game->LoadNextWaveFromRes(wave, waveNumber);
}

void CAppTriggerHost::ResetRinkScoreDisplay()
{
    if (qor::CBrevinarGame* game = Game()) game->ResetRinkScoreDisplayTexture();
}

void CAppTriggerHost::SkipGameReplay()
{
    if (qor::CBrevinarGame* game = Game()) game->RequestSkip();
}

void CAppTriggerHost::EnableModule(EModule module, bool enabled)
{
    qor::CGameModuleManager* modules = mApp.GetModuleManager();
    if (!modules) return;
    // Every value other than EModule::Game selects the CStuffToBeSentManager module.
    const int id = module == EModule::Game
                       ? modules->GetGameModuleIDFromType(qor::CBrevinarGame::GetClassType())
                       : modules->GetGameModuleIDFromType(qor::CStuffToBeSentManager::GetClassType());
    // The module's type may not be registered; its id must not reach the manager then.
    if (id == qor::CGameModuleManager::kInvalidId) return;
    if (enabled)
        modules->EnableModule(id);
    else
        (void)modules->DisableModule(id);
}

void CAppTriggerHost::QueueStartLogin()
{
    // The login is only queued with the outbox here; without an outbox the request is dropped, not
    // kept for later.
    if (auto* outbox = FindOutbox(mApp)) outbox->QueueStartLogin();
}

void CAppTriggerHost::QueueAchievementRequest(bool flag)
{
    if (auto* outbox = FindOutbox(mApp)) outbox->QueueAchievementRequest(flag);
}

void CAppTriggerHost::IncreaseAchievement(std::uint32_t achievement)
{
    if (auto* keeper = mApp.GetService<qor::CZFAchievements>()) keeper->IncreaseProgress(achievement);
}

void CAppTriggerHost::PlayMusic(const char* name, std::uint32_t slot, bool loop)
{
    if (auto* sound = mApp.GetService<qor::CSoundManager>()) sound->PlayMusic(HStrNS(name), slot, loop);
}

void CAppTriggerHost::StopMusic(std::uint32_t slot)
{
    if (auto* sound = mApp.GetService<qor::CSoundManager>()) sound->StopMusic(slot);
}

void CAppTriggerHost::PauseAllMusic()
{
    if (auto* sound = mApp.GetService<qor::CSoundManager>()) sound->PauseAllMusic();
}

void CAppTriggerHost::ResumeAllMusic()
{
    if (auto* sound = mApp.GetService<qor::CSoundManager>()) sound->ResumeAllMusic();
}

void CAppTriggerHost::UpdatePlayerModel()
{
    if (auto* customizer = FindModule<qor::CZFCustomizer>(mApp)) (void)customizer->UpdatePlayerModel();
}

// A free function of the input layer, so it needs no service or module lookup.
void CAppTriggerHost::CloseTextInput() { qor::sal::input::RemoveTextInputView(); }

} // namespace qorhockey
