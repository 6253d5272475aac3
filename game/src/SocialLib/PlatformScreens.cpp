/*
 * Gives each library screen a game module that follows its state: OnEnter starts the libraries if
 * needed and opens the screen, Update copies changing texts into the CSettings strings, and
 * OnLeave reports the outcome back to the library. One template serves the four kinds, with if
 * constexpr choosing the branch at compile time. OnAction links the steps by storing the latest
 * action in mAnswer, which OnLeave reads. AddPlatformScreens makes one module for each kind.
 */
#include "SocialLib/PlatformScreens.h"

#include <cstdlib>
#include <string>

#include "ContactsLib/ContactsLib.h"
#include "SocialLib/PageText.h"
#include "SocialLib/SocialLib.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

// The challenge mail the composer opens when the game has not composed one.
constexpr const char* kChallengeSubject = "Try and beat this!";
constexpr const char* kChallengeBody =
    "<html><body><p>I just set a score in Brevinar Hockey.</p><p>Try and beat this!</p></body></html>";

bool InState(CGameApp& app, const char* name)
{
    auto* states = app.GetService<CGameStates>();
    return states && states->GetCurrentStateName() == IGameModule::HStrNS(name);
}

} // namespace

template <EPlatformScreen K> void CPlatformScreen<K>::Show(const char* key, const char* text)
{
    if (auto* settings = mApp.GetService<CSettings>()) settings->SetString(HStrNS(key), text);
}

template <EPlatformScreen K> bool CPlatformScreen<K>::OnAction(const HStrNS& action)
{
    // Each action overwrites the one before, so the last one received before the screen is left is
    // the answer.
    mAnswer = action;
    return false;
}

template <EPlatformScreen K> void CPlatformScreen<K>::OnEnter()
{
    if (mStart && !SL_IsInitialised()) mStart(mContext);
    // An answer from the previous visit must not count for this one.
    mAnswer = HStrNS();
    if (auto* states = mApp.GetService<CGameStates>())
        states->RegisterActionListener(
            CGameStates::TActionListener::template from_method<&CPlatformScreen<K>::OnAction>(this));
    // A screen the game's code opened (a trigger) is shown as it is; a
    // state entered by name opens its screen first.
    if constexpr (K == EPlatformScreen::eWebView) {
        // Both web pages share this module, so the current state's name decides: NewsWebView is
        // page 1, any other state page 0. A view already open on the other page is launched again.
        const int page = InState(mApp, "NewsWebView") ? 1 : 0;
        if (!SL_IsWebViewOpen() || SL_GetWebViewPage() != page) SL_LaunchWebView(page);
    } else if constexpr (K == EPlatformScreen::eRankMe) {
        if (!SL_IsRankMeDialogOpen()) SL_ShowRankMeDialog();
        Show("rankme_message", kSLRankMeMessage);
    } else if constexpr (K == EPlatformScreen::eMailComposer) {
        // A mail already composed is kept; the challenge mail is only a fallback and needs both
        // support checks to pass.
        if (!CL_GetComposedMail() && CL_IsComposeMailSupported() && CL_CanComposeMail())
            CL_TriggerComposeMail(nullptr, nullptr, nullptr, kChallengeSubject, kChallengeBody, true, nullptr, nullptr,
                                  nullptr);
    } else {
        if (CL_GetTriggerOpenContactsResult() != kCLContactsOpen) CL_TriggerOpenContacts();
    }
    // Fills the texts at once, so the screen need not wait for the next frame to replace those of
    // an earlier visit.
    Update(TStepRecord{});
}

template <EPlatformScreen K> void CPlatformScreen<K>::OnLeave()
{
    // Has to name the same method and object as the registration in OnEnter.
    if (auto* states = mApp.GetService<CGameStates>())
        states->UnregisterActionListener(
            CGameStates::TActionListener::template from_method<&CPlatformScreen<K>::OnAction>(this));
    if constexpr (K == EPlatformScreen::eWebView) {
        // The player has seen the page: the count of new games and the
        // news flags are cleared as the page is left.
        const int page = SL_GetWebViewPage();
        // The page number is read before the close, since it decides below what is acknowledged.
        SL_CloseWebView();
        if (page == 0) SL_AcknowledgeCrossSell();
        if (page == 1) SL_AcknowledgeNews();
    } else if constexpr (K == EPlatformScreen::eRankMe) {
        // Anything but YES, including leaving without an action, is answered 0.
        SL_AnswerRankMeDialog(mAnswer == HStrNS("YES") ? 1 : 0);
    } else if constexpr (K == EPlatformScreen::eMailComposer) {
        CL_FinishComposeMail(mAnswer == HStrNS("SEND")   ? ECLComposeOutcome::eSend
                             : mAnswer == HStrNS("SAVE") ? ECLComposeOutcome::eSave
                                                         : ECLComposeOutcome::eCancel);
    } else {
        // Row 0 answers to the action PICK0, row 1 to PICK1 and so on; an action of another name
        // picks nothing and the call below then cancels.
        for (std::size_t row = 0; row < kContactRows; ++row)
            if (mAnswer == HStrNS(("PICK" + std::to_string(row)).c_str())) CL_PickContact(static_cast<int>(row));
        CL_CancelContacts(); // nothing when a row was picked
    }
}

template <EPlatformScreen K> void CPlatformScreen<K>::Update(const TStepRecord&)
{
    if constexpr (K == EPlatformScreen::eWebView) {
        const auto lines = SL_GetWebViewText();
        // Every row is written, with an empty text past the end, so a shorter page leaves no old
        // lines behind.
        for (std::size_t i = 0; i < kWebViewLines; ++i)
            Show(("webview_line" + std::to_string(i)).c_str(), i < lines.size() ? lines[i].c_str() : "");
        Show("webview_loading", SL_IsWebViewLoading() ? "Loading..." : "");
    } else if constexpr (K == EPlatformScreen::eMailComposer) {
        // The people picker opened over the composer fills its recipient.
        if (CL_GetTriggerOpenContactsResult() == kCLContactsPicked) {
            // The returned text belongs to the caller, so it is released with free once the
            // composer has been given it.
            char* picked = CL_GetTriggerOpenContactsValue();
            CL_SetComposedMailTo(picked);
            std::free(picked);
        }
        // Covers a pick as well as results of higher value, after the picked address has been
        // taken.
        if (CL_GetTriggerOpenContactsResult() >= kCLContactsPicked) CL_AcknowledgeTriggerOpenContactsResult();
        const TCLComposedMail* mail = CL_GetComposedMail();
        Show("mail_to", mail ? mail->mTo.c_str() : "");
        Show("mail_subject", mail ? mail->mSubject.c_str() : "");
        // An HTML body shows as its text.
        std::string body = mail ? mail->mBody : std::string();
        if (mail && mail->mHtml) {
            std::string text;
            // Lines are joined with one space: the challenge body's two paragraphs become a single
            // line of two sentences.
            for (const auto& line : social::ExtractPageText(body.data(), body.size()))
                text += (text.empty() ? "" : " ") + line;
            body = std::move(text);
        }
        Show("mail_body", body.c_str());
    } else if constexpr (K == EPlatformScreen::eContactsPicker) {
        auto rows = CL_GetContactsRows();
        if (rows.empty()) rows.push_back("No e-mail addresses");
        for (std::size_t i = 0; i < kContactRows; ++i)
            Show(("contact_row" + std::to_string(i)).c_str(), i < rows.size() ? rows[i].c_str() : "");
    }
}

template <EPlatformScreen K> IGameModule::HStrNS CPlatformScreen<K>::GetName() const
{
    switch (K) {
    case EPlatformScreen::eWebView: return HStrNS("WebViewModule");
    case EPlatformScreen::eRankMe: return HStrNS("RankMeModule");
    case EPlatformScreen::eMailComposer: return HStrNS("MailComposerModule");
    case EPlatformScreen::eContactsPicker: break;
    }
    return HStrNS("ContactsPickerModule");
}

// The member functions are defined in this source, so each kind used elsewhere needs its
// instantiation here.
template class CPlatformScreen<EPlatformScreen::eWebView>;
template class CPlatformScreen<EPlatformScreen::eRankMe>;
template class CPlatformScreen<EPlatformScreen::eMailComposer>;
template class CPlatformScreen<EPlatformScreen::eContactsPicker>;

namespace {

template <EPlatformScreen K> bool AddScreen(CGameApp& app, void (*start)(void*), void* context)
{
    CGameModuleManager* modules = app.GetModuleManager();
    auto* screen = modules ? vyn::mem::New<CPlatformScreen<K>>(app, start, context) : nullptr;
    if (screen && modules->AddGameModule(screen) != CGameModuleManager::kInvalidId) return true;
    if (screen) vyn::mem::Delete(screen);
    return false;
}

} // namespace

bool AddPlatformScreens(CGameApp& app, void (*start)(void*), void* context)
{
    bool all = AddScreen<EPlatformScreen::eWebView>(app, start, context);
    // The call stands left of && so that it runs even when an earlier screen failed.
    all = AddScreen<EPlatformScreen::eRankMe>(app, start, context) && all;
    all = AddScreen<EPlatformScreen::eMailComposer>(app, start, context) && all;
    all = AddScreen<EPlatformScreen::eContactsPicker>(app, start, context) && all;
    return all;
}

} // namespace qor
