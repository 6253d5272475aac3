#include "Startup/MenuScreens.h"

#include <memory>

#include "Startup/CommunityStartup.h"
#include "game/PlayContext.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "game/menus/ZFAchievementsMenu.h"
#include "game/menus/ZFChallengeMenu.h"
#include "game/menus/ZFChallengePopUp.h"
#include "game/menus/ZFChallengeSkates.h"
#include "game/menus/ZFChallengeStats.h"
#include "game/menus/ZFContinueGameModes.h"
#include "game/menus/ZFDummyModule.h"
#include "game/menus/ZFFacebookModule.h"
#include "game/menus/ZFGameModesMenu.h"
#include "game/menus/ZFGamePreview.h"
#include "game/menus/ZFHelpMenu.h"
#include "game/menus/ZFMainMenu.h"
#include "game/menus/ZFOnlineMenu.h"
#include "game/menus/ZFPopUpModule.h"
#include "game/menus/ZFSettingsMenu.h"
#include "game/menus/ZFTitleMenu.h"
#include "game/menus/ZFWaveStats.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/Translate.h"
#include "sal/display/CReferenceResolution.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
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

template <class T, class... TArgs> bool Add(qor::CGameModuleManager& modules, TArgs&&... args)
{
    if (modules.AddGameModule(qor::vyn::mem::New<T>(*sMenuHost, args...)) != qor::CGameModuleManager::kInvalidId)
        return true;
    qor::sal::app::ShellLog("a front-end screen could not be made; its states show only their layouts");
    return false;
}

// The keeper, once the translations stand (its titles are translated when
// it is made); its reports go to the community outbox.
qor::CZFAchievements* AddAchievements(qor::CGameApp& app)
{
    const bool show = qor::ReadEnabledEntry(app.GetConfig()(qor::IMenuHost::HStrNS("ShowAchievements")), true);
    auto* keeper = qor::vyn::mem::New<qor::CZFAchievements>(*sMenuHost, FindOutbox(app), show);
    if (!keeper) {
        qor::sal::app::ShellLog("the achievement keeper could not be made; no achievement advances");
        return nullptr;
    }
    app.RegisterService(keeper);
    if (auto* modes = app.GetService<qor::CZFGameModes>()) modes->SetAchievements(keeper);
    return keeper;
}

} // namespace

bool AddMenuScreens(qor::CGameApp& app, qor::CPlayContext* play)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("the front-end screens cannot run: there is no module manager");
        return false;
    }
    sMenuHost = std::make_unique<CAppMenuHost>(app, play);
    qor::CZFAchievements* keeper = AddAchievements(app);
    // The order the module manager offers input in: the first enabled
    // screen takes the tilt.
    bool all = Add<qor::CZFGameModesMenu>(*modules);
    all = Add<qor::CZFMainMenu>(*modules) && all;
    all = Add<qor::CZFGamePreview>(*modules) && all;
    all = Add<qor::CZFTitleMenu>(*modules) && all;
    all = Add<qor::CZFHelpMenu>(*modules) && all;
    all = Add<qor::CZFContinueGameModes>(*modules) && all;
    all = Add<qor::CZFOnlineMenu>(*modules, ScreenCommunities(app)) && all;
    all = Add<qor::CZFDummyModule>(*modules) && all;
    all = Add<qor::CZFPopUpModule>(*modules) && all;
    all = Add<qor::CZFSettingsMenu>(*modules) && all;
    all = Add<qor::CZFChallengeMenu>(*modules, ScreenLeaderboards(app), ScreenCommunities(app)) && all;
    all = Add<qor::CZFFacebookModule>(*modules) && all;
    all = Add<qor::CZFAchievementsMenu>(*modules, keeper) && all;
    all = Add<qor::CZFWaveStats>(*modules, keeper) && all;
    all = Add<qor::CZFChallengeStats>(*modules, app.GetConfig()(qor::IMenuHost::HStrNS("Unlocks")),
                                      ScreenLeaderboards(app), ScreenCommunities(app)) &&
          all;
    all = Add<qor::CZFChallengeSkates>(*modules) && all;
    qor::gui::CGuiSystem* gui = app.GetGuiSystem();
    const bool wide = gui && gui->GetReferenceResolution().GetDisplayWidth() == 1024.0f;
    all = Add<qor::CZFChallengePopUp>(*modules, wide, ScreenCommunities(app)) && all;
    return all;
}

} // namespace qorhockey
