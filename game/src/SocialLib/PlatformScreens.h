#pragma once
// The platform libraries' screens as game modules: the web overlay (the
// cached page's text under its "Back" toolbar), the rate-me prompt, the
// mail composer and the people picker. Each starts the libraries when the
// game has not yet (the trigger "SocialLibInit" does the same), opens its
// library's screen as its state is entered and writes what it shows into
// the settings its layout reads ("webview_line0".., "rankme_message",
// "mail_subject", "mail_body", "contact_row0"..). The action that leaves
// the screen is its answer: "YES" rates the game; "SEND" and "SAVE" write
// the mail; "PICK0".. pick a row; anything else is the back or cancel
// answer.
#include <cstddef>

#include "gut/app/GameModule.h"

namespace qor {

class CGameApp;

enum class EPlatformScreen { eWebView, eRankMe, eMailComposer, eContactsPicker };

inline constexpr std::size_t kWebViewLines = 10;
inline constexpr std::size_t kContactRows = 6;

template <EPlatformScreen K> class CPlatformScreen final : public CGameModule<CPlatformScreen<K>> {
public:
    using HStrNS = IGameModule::HStrNS;
    // `start` starts the libraries (null: they are started elsewhere).
    CPlatformScreen(CGameApp& app, void (*start)(void*), void* context) : mApp(app), mStart(start), mContext(context) {}

    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord&) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override;

private:
    void Show(const char* key, const char* text);
    // Notes the action that leaves the screen (its answer); never takes it.
    bool OnAction(const HStrNS& action);

    CGameApp& mApp;
    void (*mStart)(void*);
    void* mContext;
    HStrNS mAnswer;
};

// Adds the four screens to the application's modules. False when one could
// not be added.
bool AddPlatformScreens(CGameApp& app, void (*start)(void*), void* context);

} // namespace qor
