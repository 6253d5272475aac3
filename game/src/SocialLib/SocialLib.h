#pragma once
// The social library: the cross-sell list with its count of new entries, the
// news page with its unread flags, the web overlay that shows either page,
// the rate-me prompt, and the social network (SocialNetwork.h).
//
// A flat interface over process-wide state, main thread only. Nothing leaves
// the machine until SL_Configure names an address: each address is a
// setting, empty by default, and an empty one is a feature that is off (its
// download fails at once, as when offline). Downloads go through the
// engine's HTTP client, moved on by SL_Update once a frame. Files live in
// the save folder: "Documents/..." as the names below say. Every text
// returned is a new heap copy the caller frees with std::free.
#include <cstdint>
#include <string>
#include <vector>

namespace qor::sal::http {
class IHttpClient;
}

struct TSLSettings {
    // The cross-sell page (HTML), the cross-sell list (XML), the news page
    // (HTML) and the news-trigger file (text).
    std::string mCrossSellPage, mCrossSellList, mNewsPage, mNewsTriggers;
    // The store's rating pages of the tablet and phone editions: the only
    // addresses the library ever opens outside the game.
    std::string mRatingTablet, mRatingPhone;
    // The game's own title in the cross-sell list.
    std::string mDisplayName = "Brevinar Hockey";
    // The first run's seed (crosssell.xml, cacheinfo.txt and the pages it
    // lists); empty: "crosssell/" of the data folder.
    std::string mSeedFolder;
    // The social network: graph server, method server and dialog address
    // (each ending in '/'), and the game's application id there.
    std::string mGraphRoot, mMethodRoot, mDialogRoot, mAppId;
};

// Settings for the next SL_Init.
void SL_Configure(const TSLSettings& settings);
// The client SL_Init uses (null: one of its own over libcurl). Not owned;
// it outlives the library.
void SL_SetHttpClient(qor::sal::http::IHttpClient* client);
// How an address outside the game is opened (null: xdg-open, started
// without a shell). Returns whether it was started. For tests.
using TSLUrlOpener = bool (*)(const std::string& url, void* context);
void SL_SetUrlOpener(TSLUrlOpener opener, void* context);
// What the rate answer "Sure" calls after storing the count (null: nothing):
// the game's achievement advance.
void SL_SetUserRatedGameCallback(void (*callback)());

void SL_Init();
void SL_Shutdown();
// Moves the downloads on and runs their callbacks.
void SL_Update();
[[nodiscard]] bool SL_IsInitialised();

int SL_GetNewCrossSellCount();
bool SL_CanLaunchCrossSell();
bool SL_CanLaunchNews();
void SL_LaunchCrossSell();
void SL_LaunchNews();
bool SL_GrabbingCrossSellData();
bool SL_GrabbingNews();
bool SL_HaveMajorNews();
bool SL_HaveMinorNews();
void SL_AcknowledgeCrossSell();
void SL_AcknowledgeNews();
void SL_ShowRankMeDialog();
int SL_GetRankMeDialogShowCount();

// The web overlay: page 0 the cross-sell page, 1 the news page. It shows the
// cached page's text; with the web reachable and the page's address set it
// loads the page first (1 MiB at most) and keeps it in the cache.
void SL_LaunchWebView(int page);
// The overlay's "Back" button.
void SL_CloseWebView();
bool SL_IsWebViewOpen();
// The page shown (0 or 1; -1 closed), whether it is still loading (the
// indicator shows), and its text lines.
int SL_GetWebViewPage();
bool SL_IsWebViewLoading();
[[nodiscard]] std::vector<std::string> SL_GetWebViewText();
// The overlay's toolbar button title.
inline constexpr const char* kSLWebViewBackTitle = "Back to Brevinar";

// The rate-me prompt.
inline constexpr const char* kSLRankMeMessage =
    "Would you like to rate this game and unlock the Brevinar Fan Achievement?";
inline constexpr const char* kSLRankMeNo = "No Thanks";
inline constexpr const char* kSLRankMeYes = "Sure";
inline constexpr int kSLRankMeRated = 5;
bool SL_IsRankMeDialogOpen();
// The prompt's answer: button 0 "No Thanks", 1 "Sure". Ignored while no
// prompt is shown.
void SL_AnswerRankMeDialog(int button);
