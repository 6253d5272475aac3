#pragma once
// The social library's process-wide state, shared by its sources (not part
// of its interface).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SocialLib/SocialLib.h"
#include "SocialLib/UrlDownloader.h"
#include "sal/http/HttpClient.h"

namespace qor::social {

struct TSLState {
    bool mInitialised = false;
    // Counts the runs of the library.
    std::uint32_t mRun = 0;
    TSLSettings mSettings;
    sal::http::IHttpClient* mClient = nullptr;
    std::unique_ptr<sal::http::IHttpClient> mOwnClient;

    bool mGrabbingCrossSell = false, mGrabbedCrossSell = false;
    std::int32_t mNewCrossSellCount = 0;
    std::optional<std::string> mNewCrossSellData;
    bool mGrabbingNews = false, mGrabbedNews = false;
    std::int32_t mMajorNewsNumber = 0, mMinorNewsNumber = 0;
    bool mHaveMajorNews = false, mHaveMinorNews = false;

    bool mWebViewOpen = false;
    int mWebViewPage = -1;
    bool mWebViewLoading = false;
    sal::http::TRequestId mWebViewRequest = 0;

    std::int32_t mRankMeShownCount = 0;
    bool mRankMeOpen = false;
};

TSLState& SLState();
// The client the library sends through (SL_Init made or was given one).
sal::http::IHttpClient* SLClient();

// The save folder's paths of the library.
std::string SLDocuments(const char* name);
// "Documents/CrossSellCache/<name>".
std::string SLCache(const char* name);
// The cached page file of overlay page 0 or 1.
std::string SLPageFile(int page);
bool WriteMarker(const std::string& path);

// A download callback that only runs while the run of the library that
// started it lasts: an answer that arrives after SL_Shutdown (or in a later
// run, through a client the caller keeps) is dropped.
TDownloadDone WhileRunning(void (*done)(const std::string& data, std::int32_t size));

// Opens `url` outside the game through the installed opener.
bool SLOpenUrl(const std::string& url);
// Reaps the openers that have ended.
void SLReapOpeners();

} // namespace qor::social
