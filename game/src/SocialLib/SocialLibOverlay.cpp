// The web overlay: the cached page's text under its "Back" toolbar, loaded
// first when the web is reachable and the page's address is set.
#include "SocialLib/PageText.h"
#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialLibState.h"
#include "SocialLib/UrlDownloader.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/SysInfoLib.h"

#include <cstdio>

using namespace qor::social;
using namespace qor::platformlibs;

namespace {

// The disk capacity of the page cache: a page larger than it is not kept.
constexpr std::size_t kPageCacheBytes = 1u << 20;

void GotPage(const std::string& data, std::int32_t size)
{
    TSLState& s = SLState();
    if (!s.mWebViewOpen) return;
    s.mWebViewRequest = 0;
    if (size >= 0) {
        (void)WriteFileAtomically(SLPageFile(s.mWebViewPage), data);
        std::printf("SL WebView finished load\n");
    } else {
        // The overlay stays open with what the cache holds.
        std::printf("SL WebView failed load\n");
    }
    s.mWebViewLoading = false;
}

} // namespace

void SL_LaunchWebView(int page)
{
    TSLState& s = SLState();
    if (!s.mInitialised || (page != 0 && page != 1)) return;
    if (s.mWebViewOpen) SL_CloseWebView();
    (void)MakeFolders(SavePath("Documents/CrossSellCache"));
    s.mWebViewOpen = true;
    s.mWebViewPage = page;
    const std::string& url = page == 0 ? s.mSettings.mCrossSellPage : s.mSettings.mNewsPage;
    if (SI_IsConnectedToWeb() && !url.empty() && SLClient()) {
        s.mWebViewLoading = true;
        s.mWebViewRequest = StartDownload(*SLClient(), url, WhileRunning(&GotPage), kPageCacheBytes);
    } else {
        // Offline the cache answers alone, and has answered already.
        s.mWebViewLoading = false;
        std::printf(FileExists(SLPageFile(page)) ? "SL WebView finished load\n" : "SL WebView failed load\n");
    }
}

void SL_CloseWebView()
{
    TSLState& s = SLState();
    if (s.mWebViewRequest && SLClient()) SLClient()->Cancel(s.mWebViewRequest);
    s.mWebViewRequest = 0;
    s.mWebViewOpen = false;
    s.mWebViewPage = -1;
    s.mWebViewLoading = false;
}

bool SL_IsWebViewOpen() { return SLState().mWebViewOpen; }
int SL_GetWebViewPage() { return SLState().mWebViewPage; }
bool SL_IsWebViewLoading() { return SLState().mWebViewLoading; }

std::vector<std::string> SL_GetWebViewText()
{
    const TSLState& s = SLState();
    if (!s.mWebViewOpen) return {};
    std::string html;
    if (!ReadWholeFile(SLPageFile(s.mWebViewPage), kPageCacheBytes, html)) return {};
    return ExtractPageText(html.data(), html.size());
}
