/*
 * Passes the front-end screens' requests on to the application's services. Each call looks its
 * service up afresh and keeps no pointer to it; sound, state and translation calls fall back to
 * doing nothing or to a plain answer when the service is absent. One host is held at file scope,
 * and MakeMenuHost must set it before screens or the achievement keeper are made, since both are
 * built over it.
 */
#include "Startup/MenuScreens.h"

#include <memory>

#include "game/PlayContext.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/Translate.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "res/CResLock.h"
#include "sal/app/ShellLog.h"
#include "sound/SoundManager.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

qor::gui::CControl* CAppMenuHost::FindControl(const HStrNS& name) const
{
    qor::gui::CGuiSystem* gui = mApp->GetGuiSystem();
    return gui ? gui->FindControl(name) : nullptr;
}

qor::gui::CSettings* CAppMenuHost::GetSettings() const { return mApp->GetService<qor::CSettings>(); }

qor::CZFGameModes* CAppMenuHost::GetGameModes() const { return mApp->GetService<qor::CZFGameModes>(); }

qor::res::CResManager* CAppMenuHost::GetResources() const { return mApp->GetResManager(); }

void CAppMenuHost::PlaySound(const HStrNS& name, float volume)
{
    if (auto* sound = mApp->GetService<qor::CSoundManager>()) sound->PlaySound(name, volume);
}

void CAppMenuHost::PlayInGameSound(unsigned int number, float volume)
{
    if (auto* sound = mApp->GetService<qor::CSoundManager>()) sound->PlayInGameSound(number, volume);
}

void CAppMenuHost::SetMainVolume(float volume)
{
    if (auto* sound = mApp->GetService<qor::CSoundManager>()) sound->SetMainVolume(volume);
}

qor::IMenuHost::HStrNS CAppMenuHost::GetCurrentStateName() const
{
    const auto* states = mApp->GetService<qor::CGameStates>();
    return states ? states->GetCurrentStateName() : HStrNS();
}

void CAppMenuHost::RaiseAction(const HStrNS& name)
{
    if (auto* states = mApp->GetService<qor::CGameStates>()) (void)states->RaiseAction(name);
}

void CAppMenuHost::SetState(const HStrNS& name)
{
    if (auto* states = mApp->GetService<qor::CGameStates>()) (void)states->SetState(name);
}

// Without a translation service the caller gets its own key pointer back, so the text shown is the
// raw key and not null.
const char* CAppMenuHost::Translate(const char* key)
{
    auto* translate = mApp->GetService<qor::CTranslate>();
    return translate ? translate->Translate(HStrNS(key)) : key;
}

int CAppMenuHost::Draw() { return mPlay ? mPlay->Draw() : 0; }

namespace {

// The screens' host: one application per program, which ends its modules
// before this goes.
std::unique_ptr<CAppMenuHost> sMenuHost;

} // namespace

namespace detail {

// The host pointer is private to this file, so the AddMenuScreen template in the header reaches it
// through here. Null before the first MakeMenuHost.
CAppMenuHost* MenuHost() { return sMenuHost.get(); }

void LogScreenNotMade()
{
    qor::sal::app::ShellLog("a front-end screen could not be made; its states show only their layouts");
}

} // namespace detail

// Destroys any previous host once the new one is built, so a reference from an earlier call is
// dead afterwards: whatever still uses the old host must be gone first.
CAppMenuHost& MakeMenuHost(qor::CGameApp& app, qor::CPlayContext* play)
{
    sMenuHost = std::make_unique<CAppMenuHost>(app, play);
    return *sMenuHost;
}

qor::CZFAchievements* MakeAchievements(qor::CGameApp& app, qor::IModeOutbox* outbox)
{
    // There is nothing to build the keeper over until MakeMenuHost has run.
    if (!sMenuHost) return nullptr;
    const bool show = qor::ReadEnabledEntry(app.GetConfig()(qor::IMenuHost::HStrNS("ShowAchievements")), true);
    auto* keeper = qor::vyn::mem::New<qor::CZFAchievements>(*sMenuHost, outbox, show);
    if (!keeper) qor::sal::app::ShellLog("the achievement keeper could not be made; no achievement advances");
    return keeper;
}

} // namespace qorhockey
