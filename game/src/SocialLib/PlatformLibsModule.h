#pragma once
// The platform libraries in the running game: their settings read from the
// configuration's "PlatformLibs" section, what starts the social and the
// mail and contacts libraries (the game's trigger "SocialLibInit" asks for
// it), and a game module
// that moves the social library's downloads on every frame, shows the
// screen a library opened (the game's code opens them: the more-games,
// rating and challenge-mail triggers) by entering its state, and shuts both
// libraries down when the game ends.
//
// PlatformLibs { .CrossSellPage .CrossSellList .NewsPage .NewsTriggers
//   .RatingTablet .RatingPhone .DisplayName .GraphRoot .MethodRoot
//   .DialogRoot .AppId .ContactsFile .PNSTestRoot .PNSRoot .AsynchTestRoot
//   .AsynchRoot .LeaderboardTestRoot .LeaderboardRoot }
// Every entry is a text; a missing or empty one is a feature that is off.
#include <string>

#include "SocialLib/SocialLib.h"
#include "SysInfoLib/SysInfoLib.h"
#include "gut/app/GameModule.h"
#include "res/CResLock.h"

namespace qor {

class CGameApp;
class CGameStates;

struct TPlatformLibsSettings {
    TSLSettings mSocial;
    TSIServiceRoots mRoots;
    std::string mContactsFile;
};
[[nodiscard]] TPlatformLibsSettings ReadPlatformLibsSettings(const res::CResLock& configRoot);

class CPlatformLibsModule final : public CGameModule<CPlatformLibsModule> {
public:
    // `states` (may be null) shows the libraries' screens; `rated` is what
    // the rate answer "Sure" calls (may be null), set for the module's life.
    CPlatformLibsModule(TPlatformLibsSettings settings, CGameStates* states, void (*rated)());
    ~CPlatformLibsModule() override;
    CPlatformLibsModule(const CPlatformLibsModule&) = delete;
    CPlatformLibsModule& operator=(const CPlatformLibsModule&) = delete;

    // What "SocialLibInit" does: SL_Init and CL_Init with the settings.
    void StartLibraries();

    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("CPlatformLibsModule"); }

private:
    // Enters the state of the screen a library holds open, when another is
    // current: "CrossSellWebView" or "NewsWebView", "RankMe",
    // "ContactsPicker", "MailComposer".
    void ShowOpenScreen();

    TPlatformLibsSettings mSettings;
    CGameStates* mStates;
};

// Makes the module (enabled), adds it to the application's modules and
// makes the libraries' screens; `rated` as the module's. False, logged, when
// it could not be made.
bool AddPlatformLibs(CGameApp& app, CGameStates& states, void (*rated)() = nullptr);

} // namespace qor
