/*
 * Answers the game module's requests by passing them on to the running application. Services are
 * looked up through mApp at the moment of the call and not cached, and a missing one gives a
 * neutral result, such as no action, 0, an empty name or the untranslated key. The mode queries
 * differ: they read the mModes pointer given at construction. MakeHUD is where the parts meet, as
 * it gathers the GUI, settings, translations, states and this object's own sound side into one
 * record for the HUD.
 */
#include "game/AppPlayServices.h"

#include "dtl/delegate.h"
#include "game/BrevinarGame.h"
#include "game/BrevinarHUD.h"
#include "game/PlayHUDAdapter.h"
#include "sound/SoundManager.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "gfx/visuals/LensFlareHelper.h"
#include "gui/game/Settings.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/scene/CSceneManager.h"
#include "gui/base/CContext.h"
#include "gui/base/GuiSystem.h"
#include "sal/display/CReferenceResolution.h"

namespace qor {

void CAppPlayServices::RaiseAction(const HStrNS& action)
{
    // The result is discarded, so callers get no sign whether the action was taken.
    if (CGameStates* states = mApp.GetService<CGameStates>()) (void)states->RaiseAction(action);
}

void CAppPlayServices::IncreaseAchievement(std::int32_t achievement)
{
    // A negative number is no achievement; the keeper ignores the rest.
    if (achievement < 0) return;
    if (CZFAchievements* keeper = mApp.GetService<CZFAchievements>())
        keeper->IncreaseProgress(static_cast<std::uint32_t>(achievement));
}

void CAppPlayServices::ShowFirstAchievement()
{
    if (CZFAchievements* keeper = mApp.GetService<CZFAchievements>()) (void)keeper->ShowFirst();
}

void CAppPlayServices::ClearCompletedAchievements()
{
    if (CZFAchievements* keeper = mApp.GetService<CZFAchievements>()) keeper->ClearCompletedList();
}

IPlayServices::HStrNS CAppPlayServices::GetCurrentStateName() const
{
    const CGameStates* states = mApp.GetService<CGameStates>();
    return states ? states->GetCurrentStateName() : HStrNS();
}

std::uint32_t CAppPlayServices::GetCurrentMode() const
{
    // WaveTest goes with the single life that GetCurrentModePlayerLifes gives without modes;
    // change both fallbacks together.
    return mModes ? mModes->GetCurrentMode() : ToNumber(EGameMode::WaveTest);
}

std::int32_t CAppPlayServices::GetCurrentModePlayerLifes() const
{
    if (!mModes) return 1;
    const std::uint32_t lives = mModes->GetCurrentModePlayerLifes();
    // A plain conversion would turn counts above 0x7FFFFFFF negative, 0xFFFFFFFF into -1 for
    // example, so they stop at the largest signed value.
    return lives > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(lives);
}

std::uint32_t CAppPlayServices::GetEnduranceTotalScore(std::uint32_t difficulty) const
{
    return mModes ? mModes->GetEnduranceTotalScore(difficulty) : 0u;
}

std::uint32_t CAppPlayServices::GetEnduranceAccumulatedScore() const
{
    return mModes ? mModes->mEndurance.mAccumulatedScore : 0u;
}

// The running wave of the endurance run, counted over every challenge.
std::uint32_t CAppPlayServices::GetEnduranceWaveIndex() const
{
    // Challenge 2 and wave 3 give 2 * kWavesPerChallenge + 3. The index is distinct across
    // challenges only while mCurrentWave stays below kWavesPerChallenge.
    return mModes ? mModes->mEndurance.mCurrentChallenge * CZFGameModes::kWavesPerChallenge +
                        mModes->mEndurance.mCurrentWave
                  : 0u;
}

const char* CAppPlayServices::Translate(const char* key)
{
    CTranslate* translate = mApp.GetService<CTranslate>();
    // Without a translation service the caller gets its own pointer back, so the result may live
    // no longer than the key passed in.
    return translate ? translate->Translate(key) : key;
}

void CAppPlayServices::PlaySequence(const char* name)
{
    if (CSceneManager* scenes = mApp.GetService<CSceneManager>()) (void)scenes->PlaySequence(HStrNS(name));
}

void CAppPlayServices::StopSequence(const char* name)
{
    if (CSceneManager* scenes = mApp.GetService<CSceneManager>()) (void)scenes->StopSequence(HStrNS(name));
}

void CAppPlayServices::SendTrigger(const char* name)
{
    if (CSceneManager* scenes = mApp.GetService<CSceneManager>()) (void)scenes->SendTrigger(HStrNS(name));
}

gfxScnGrp CAppPlayServices::GetSceneGroup(const char* name) const
{
    const CSceneManager* scenes = mApp.GetService<CSceneManager>();
    return scenes ? scenes->GetGroupByName(CSceneManager::HStr(name)) : gfxScnGrp();
}

void CAppPlayServices::SetLensFlaresEnabled(bool enabled)
{
    if (enabled)
        LensFlareHelper::EnableLensFlares();
    else
        LensFlareHelper::DisableLensFlares();
}

void CAppPlayServices::SetSceneCallbacks(bool registered)
{
    CEngine* engine = mApp.GetEngine();
    if (!engine) return;
    gfxScene& scene = engine->GetScene();
    // Both listeners are rebuilt on each call from the same methods and the same mGame, so the
    // pair taken out matches the pair registered earlier. They hold the game's address, so the
    // registration has to be undone before the game object goes away.
    const gfxScene::TListener pre = dtl::bind_method<&CBrevinarGame::OnScenePreUpdate>(&mGame);
    const gfxScene::TListener post = dtl::bind_method<&CBrevinarGame::OnScenePostUpdate>(&mGame);
    if (registered) {
        scene.RegisterPreUpdate(pre);
        scene.RegisterPostUpdate(post);
    } else {
        scene.UnRegisterPreUpdate(pre);
        scene.UnRegisterPostUpdate(post);
    }
}

void CAppPlayServices::PlayInGameSound(std::uint32_t number, float volume)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->PlayInGameSound(number, volume);
}

void CAppPlayServices::PlayMusic(const HStrNS& name, std::uint32_t slot, bool loop)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->PlayMusic(name, slot, loop);
}

void CAppPlayServices::StartLoadedMusic(std::uint32_t slot, bool loop)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->StartLoadedMusic(slot, loop);
}

void CAppPlayServices::StopMusic(std::uint32_t slot)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->StopMusic(slot);
}

float CAppPlayServices::GetMusicVolume(std::uint32_t slot) const
{
    const CSoundManager* sound = mApp.GetService<CSoundManager>();
    return sound ? sound->GetMusicVolume(slot) : 0.0f;
}

void CAppPlayServices::SetMusicVolume(std::uint32_t slot, float volume)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->SetMusicVolume(slot, volume);
}

bool CAppPlayServices::IsSystemPlayingMusic() const
{
    const CSoundManager* sound = mApp.GetService<CSoundManager>();
    return sound && sound->IsSystemPlayingMusic();
}

gui::CAssetManager* CAppPlayServices::GetAssetManager() const
{
    gui::CGuiSystem* gui = mApp.GetGuiSystem();
    // A missing GUI system or context ends in null, the same answer as a context that has no asset
    // manager.
    gui::CContext* context = gui ? gui->GetContext() : nullptr;
    return context ? context->mAssetManager : nullptr;
}

float CAppPlayServices::GetLayoutWidth() const
{
    gui::CGuiSystem* gui = mApp.GetGuiSystem();
    return gui ? static_cast<float>(gui->GetReferenceResolution().GetLayoutWidth()) : 0.0f;
}

IPlayHUD* CAppPlayServices::MakeHUD(CInputManager* input, const CPlayContext& context)
{
    CEngine* engine = context.mEngine;
    gui::CGuiSystem* gui = mApp.GetGuiSystem();
    // Without an engine, a GUI system and a valid GUI interface there is no HUD, and the caller
    // must expect null. The items gathered below are not required in this way: context,
    // translations and states may be passed on as null.
    if (!engine || !gui || !engine->GetAPI().GetGui().IsOk()) return nullptr;
    THUDServices services;
    services.mGui = engine->GetAPI().GetGui();
    services.mContext = gui->GetContext();
    services.mSettings = context.mSettings;
    services.mTranslate = mApp.GetService<CTranslate>();
    services.mStates = mApp.GetService<CGameStates>();
    // The HUD's sounds come back through this object's IHUDSound side, so it has to outlive the
    // HUD that uses it.
    services.mSound = this;
    // The HUD is laid out in the GUI's reference units and scaled with it, so
    // its sizes follow the reference's width, not the display's pixels (a
    // 1024 or 1920 wide display took the half-size texts of a small screen
    // and cut the score's digits).
    const sal::CReferenceResolution& reference = gui->GetReferenceResolution();
    // With the reference enabled, a reference width of 480 gives 480 whatever the display
    // measures; otherwise the display's own width is used.
    services.mDisplayWidth =
        reference.mEnabled ? static_cast<float>(reference.mReferenceWidth) : reference.GetDisplayWidth();
    services.mLayoutWidth = static_cast<float>(reference.GetLayoutWidth());
    // The caller receives only the adapter; from here on the HUD inside can be reached through it
    // alone.
    return new CPlayHUDAdapter(new CBrevinarHUD(input, services, mApp.GetResManager()));
}

} // namespace qor
