/*
 * Connects the platform libraries to the game's module and state system. AddPlatformLibs reads the
 * settings, creates and enables the module and then makes the screens, handing them a function
 * that starts the libraries through the module. Each Update moves the social library on and, when
 * a library holds a screen open, enters the matching state. Configuration is split between the
 * constructor and StartLibraries, and the destructor shuts both libraries down.
 */
#include "SocialLib/PlatformLibsModule.h"

#include "ContactsLib/ContactsLib.h"
#include "SocialLib/PlatformScreens.h"
#include "gut/app/AppConfig.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "res/CResLock.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

using HStrNS = res::CResLock::HStrNS;

void ReadText(const res::CResLock& section, const char* key, std::string& value)
{
    const char* text = section(HStrNS(key)).AsChar(nullptr);
    // A missing or empty entry leaves the value as TPlatformLibsSettings was built with.
    if (text && *text) value = text;
}

} // namespace

TPlatformLibsSettings ReadPlatformLibsSettings(const res::CResLock& configRoot)
{
    TPlatformLibsSettings s;
    const res::CResLock section = configRoot(HStrNS("PlatformLibs"));
    const struct {
        const char* mKey;
        std::string* mValue;
    } entries[] = {
        {"CrossSellPage", &s.mSocial.mCrossSellPage},
        {"CrossSellList", &s.mSocial.mCrossSellList},
        {"NewsPage", &s.mSocial.mNewsPage},
        {"NewsTriggers", &s.mSocial.mNewsTriggers},
        {"RatingTablet", &s.mSocial.mRatingTablet},
        {"RatingPhone", &s.mSocial.mRatingPhone},
        {"DisplayName", &s.mSocial.mDisplayName},
        {"GraphRoot", &s.mSocial.mGraphRoot},
        {"MethodRoot", &s.mSocial.mMethodRoot},
        {"DialogRoot", &s.mSocial.mDialogRoot},
        {"AppId", &s.mSocial.mAppId},
        {"ContactsFile", &s.mContactsFile},
        {"PNSTestRoot", &s.mRoots.mPNSTest},
        {"PNSRoot", &s.mRoots.mPNSProduction},
        {"AsynchTestRoot", &s.mRoots.mAsynchTest},
        {"AsynchRoot", &s.mRoots.mAsynchProduction},
        {"LeaderboardTestRoot", &s.mRoots.mLeaderboardTest},
        {"LeaderboardRoot", &s.mRoots.mLeaderboardProduction},
    };
    for (const auto& entry : entries) ReadText(section, entry.mKey, *entry.mValue);
    return s;
}

CPlatformLibsModule::CPlatformLibsModule(TPlatformLibsSettings settings, CGameStates* states, void (*rated)())
    : mSettings(std::move(settings)), mStates(states)
{
    // Uses the member, as the parameter was moved from in the initialiser list.
    SI_Configure(mSettings.mRoots);
    SL_SetUserRatedGameCallback(rated);
}

CPlatformLibsModule::~CPlatformLibsModule()
{
    SL_Shutdown();
    CL_Shutdown();
    SL_SetUserRatedGameCallback(nullptr);
}

void CPlatformLibsModule::Update(const TStepRecord&)
{
    // The library moves on first, so the screen is chosen from its state after this frame's work.
    SL_Update();
    ShowOpenScreen();
}

void CPlatformLibsModule::ShowOpenScreen()
{
    if (!mStates) return;
    const char* screen = nullptr;
    // At most one screen is chosen a frame, in this order, so the web view and the rating dialog
    // come before contacts and mail.
    if (SL_IsWebViewOpen())
        screen = SL_GetWebViewPage() == 1 ? "NewsWebView" : "CrossSellWebView";
    else if (SL_IsRankMeDialogOpen())
        screen = "RankMe";
    else if (CL_GetTriggerOpenContactsResult() == kCLContactsOpen)
        screen = "ContactsPicker"; // before the composer: it opens over it
    else if (CL_GetTriggerComposeMailResult() == kCLComposeOpen)
        screen = "MailComposer";
    if (!screen) return;
    const HStrNS name(screen);
    // A table without the screen leaves it open and unseen, as a phone
    // without the view would.
    if (mStates->GetCurrentStateName() == name || mStates->FindState(name) < 0) return;
    (void)mStates->SetState(name);
}

void CPlatformLibsModule::StartLibraries()
{
    // Both libraries are started together, so the social library's flag stands for both and a call
    // after a successful start does nothing. Each library gets its settings before its init.
    if (SL_IsInitialised()) return;
    SL_Configure(mSettings.mSocial);
    SL_Init();
    CL_Configure(mSettings.mContactsFile);
    CL_Init();
}

bool AddPlatformLibs(CGameApp& app, CGameStates& states, void (*rated)())
{
    CGameModuleManager* modules = app.GetModuleManager();
    auto* module = modules
                       ? vyn::mem::New<CPlatformLibsModule>(ReadPlatformLibsSettings(app.GetConfig()), &states, rated)
                       : nullptr;
    const int id = module ? modules->AddGameModule(module) : CGameModuleManager::kInvalidId;
    if (id == CGameModuleManager::kInvalidId) {
        // A module that was made but not added still belongs to this function.
        if (module) vyn::mem::Delete(module);
        sal::app::ShellLog("the platform libraries could not be started; no cross-sell, news or mail");
        return false;
    }
    modules->EnableModule(id);
    // Captures nothing, so it converts to the plain function pointer the screens take; the module
    // comes back as the context and must still exist when a screen calls it.
    const auto start = [](void* context) { static_cast<CPlatformLibsModule*>(context)->StartLibraries(); };
    if (!AddPlatformScreens(app, start, module))
        sal::app::ShellLog("the platform libraries' screens could not all be made");
    // Missing screens are only logged: the module is already added and enabled, so the result
    // stays true.
    return true;
}

} // namespace qor
