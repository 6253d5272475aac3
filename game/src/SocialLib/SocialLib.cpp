// The social library's start-up and shutdown, the cross-sell list and the
// news triggers.
#include "SocialLib/SocialLib.h"

#include <cstdio>

#include "SocialLib/CrossSellList.h"
#include "SocialLib/NewsTriggers.h"
#include "SocialLib/NumberFile.h"
#include "SocialLib/SocialLibState.h"
#include "SocialLib/SocialNetwork.h"
#include "SocialLib/UrlDownloader.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/SysInfoLib.h"
#include "sal/http/curl/CurlHttpClient.h"
#include "sal/platform/Folders.h"

using namespace qor::social;
using namespace qor::platformlibs;

namespace qor::social {

namespace {

// SL_Init copies this into the state, so settings given during a run wait for the next one.
TSLSettings sNextSettings;
sal::http::IHttpClient* sGivenClient = nullptr;

// The bundle's cross-sell list and the pages its cache lists, the first
// time the library runs.
void SeedCache()
{
    TSLState& s = SLState();
    std::string seed =
        s.mSettings.mSeedFolder.empty() ? std::string(sal::GetAppReadPath()) + "crosssell" : s.mSettings.mSeedFolder;
    // The paths below add their own slash, so "seed/" and "seed" name the same folder.
    if (!seed.empty() && seed.back() == '/') seed.pop_back();
    (void)MakeFolders(SLDocuments("CrossSellCache"));
    std::string list;
    if (ReadWholeFile(seed + "/cacheinfo.txt", 64 * 1024, list)) {
        (void)WriteFileAtomically(SLCache("cacheinfo.txt"), list);
        // One page file name a line; names that would leave the folder are
        // not copied.
        std::size_t at = 0;
        // With "a.html\nb.html" the first newline is at 6, so the first name is 0 to 6 and the
        // next search starts at 7. No newline follows, so the second name runs to 13 and at
        // becomes 14, which ends the loop.
        while (at < list.size()) {
            std::size_t end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            const std::string name = list.substr(at, end - at);
            at = end + 1;
            // The leading dot test covers "..", and the empty test passes over blank lines.
            if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') continue;
            std::string page;
            if (ReadWholeFile(seed + "/" + name, kMaxDownloadBytes, page))
                (void)WriteFileAtomically(SLCache(name.c_str()), page);
        }
    }
    std::string xml;
    // A missing list is still stored, as an empty file with a count of 0.
    if (!ReadWholeFile(seed + "/crosssell.xml", kMaxDownloadBytes, xml)) xml.clear();
    (void)WriteFileAtomically(SLDocuments("CrossSellCache.xml"), xml);
    s.mNewCrossSellCount = static_cast<std::int32_t>(ParseCrossSellList(xml.data(), xml.size()).size());
    (void)WriteNumberFile(SLDocuments("LastCrossSellCount"), s.mNewCrossSellCount);
    (void)WriteNumberFile(SLDocuments("LastMajorNewsNumber"), 0);
    (void)WriteNumberFile(SLDocuments("LastMinorNewsNumber"), 0);
    (void)WriteMarker(SLCache("Installed"));
}

void GotCrossSellData(const std::string& data, std::int32_t size)
{
    TSLState& s = SLState();
    if (size == -1) {
        std::printf("**SL: Cross Sell Data Grab Failed\n");
    } else {
        const std::string listPath = SLDocuments("CrossSellCache.xml");
        // After seeding, "Installed" exists but "Active" does not until SL_AcknowledgeCrossSell
        // writes it. Until then the stored list is only the seed, so it is not used as the list
        // the player has seen.
        const bool acknowledged =
            FileExists(listPath) && (!FileExists(SLCache("Installed")) || FileExists(SLCache("Active")));
        std::vector<TSLProduct> old;
        if (acknowledged) {
            std::string bytes;
            if (ReadWholeFile(listPath, kMaxDownloadBytes, bytes)) old = ParseCrossSellList(bytes.data(), bytes.size());
        }
        // The size is the number of bytes received, never more than held.
        const auto fresh = ParseCrossSellList(data.data(), std::min(data.size(), static_cast<std::size_t>(size)));
        s.mNewCrossSellCount = CountNewCrossSell(fresh, acknowledged ? &old : nullptr, s.mSettings.mDisplayName);
        std::printf("**SL: %d cross sell items\n", s.mNewCrossSellCount);
        (void)WriteNumberFile(SLDocuments("LastCrossSellCount"), s.mNewCrossSellCount);
        // The new list waits in memory and the stored one stays as it is. If the player never
        // acknowledges it, the next run compares with the same old list and counts the same
        // entries as new again.
        s.mNewCrossSellData = data.substr(0, static_cast<std::size_t>(size));
    }
    // Cleared on failure too, or SL_GrabbingCrossSellData would report a grab that never ends.
    s.mGrabbingCrossSell = false;
    s.mGrabbedCrossSell = true;
}

void GotNewsTriggers(const std::string& data, std::int32_t size)
{
    TSLState& s = SLState();
    if (size == -1) {
        std::fprintf(stderr, "Failed to grab news triggers\n");
    } else {
        const TNewsNumbers n = ReadNewsTriggers(data.data(), std::min(data.size(), static_cast<std::size_t>(size)));
        std::fprintf(stderr, "Grabbed Major News Number: %d\nGrabbed Minor News Number: %d\n", n.mMajor, n.mMinor);
        // Before the first SL_AcknowledgeNews both kinds count as unread, whatever their numbers.
        const bool neverAcknowledged = FileExists(SLCache("Installed")) && !FileExists(SLCache("NewsActive"));
        // With 3 stored, a trigger of 5 raises the flag and a trigger of 3 does not. The new
        // number is kept in memory only; SL_AcknowledgeNews writes it, so unread news is found
        // again in the next run.
        if (neverAcknowledged || s.mMajorNewsNumber < n.mMajor) {
            s.mMajorNewsNumber = n.mMajor;
            s.mHaveMajorNews = true;
            std::fprintf(stderr, "Have Major News\n");
        }
        if (neverAcknowledged || s.mMinorNewsNumber < n.mMinor) {
            s.mMinorNewsNumber = n.mMinor;
            s.mHaveMinorNews = true;
            std::fprintf(stderr, "Have Minor News\n");
        }
    }
    s.mGrabbingNews = false;
    s.mGrabbedNews = true;
}

} // namespace

TSLState& SLState()
{
    // Built on first use. SL_Init and SL_Shutdown assign over it and never replace the object, so
    // a reference to it stays valid.
    static TSLState state;
    return state;
}

// Null before SL_Init and after SL_Shutdown; callers test for it.
sal::http::IHttpClient* SLClient() { return SLState().mClient; }

std::string SLDocuments(const char* name) { return SavePath(std::string("Documents/") + name); }
std::string SLCache(const char* name) { return SavePath(std::string("Documents/CrossSellCache/") + name); }
std::string SLPageFile(int page) { return SLCache(page == 0 ? "crosssell.html" : "news.html"); }
// The markers are tested with FileExists alone, so the text does not matter here.
bool WriteMarker(const std::string& path) { return WriteFileAtomically(path, "YES"); }

TDownloadDone WhileRunning(void (*done)(const std::string& data, std::int32_t size))
{
    // The run number is copied when the download starts. A download from run 3 that answers after
    // a shutdown and a new SL_Init finds run 4 and is dropped.
    return [done, run = SLState().mRun](const std::string& data, std::int32_t size) {
        if (SLState().mInitialised && SLState().mRun == run) done(data, size);
    };
}

} // namespace qor::social

void SL_Configure(const TSLSettings& settings) { sNextSettings = settings; }
void SL_SetHttpClient(qor::sal::http::IHttpClient* client) { sGivenClient = client; }
bool SL_IsInitialised() { return SLState().mInitialised; }

void SL_Init()
{
    TSLState& s = SLState();
    if (s.mInitialised) return;
    // Carried around the reset below; starting again from 0 would let an old callback match a new
    // run.
    const std::uint32_t run = s.mRun + 1;
    s = TSLState{};
    s.mRun = run;
    s.mSettings = sNextSettings;
    s.mClient = sGivenClient;
    // mClient is what the library uses in both cases; mOwnClient is set only when the client is
    // the library's own to destroy.
    if (!s.mClient) {
        auto own = std::make_unique<qor::sal::http::CCurlHttpClient>();
        s.mClient = own.get();
        s.mOwnClient = std::move(own);
    }
    // Set before the downloads start, because WhileRunning drops an answer that comes while this
    // is false.
    s.mInitialised = true;
    (void)MakeFolders(SavePath("Documents"));
    SLNetworkInit();

    // SeedCache writes "Installed" last, so a first run that was cut short seeds again.
    if (!FileExists(SLCache("Installed"))) SeedCache();

    const bool online = SI_IsConnectedToWeb();
    if (online && !s.mGrabbedCrossSell) {
        // Set before StartDownload, so that a callback run from inside that call still has the
        // last word on the flag.
        s.mGrabbingCrossSell = true;
        (void)StartDownload(*s.mClient, s.mSettings.mCrossSellList, WhileRunning(&GotCrossSellData));
    } else if (!online) {
        // Offline, the count stored by the last run stands in for a fresh one.
        s.mNewCrossSellCount = ReadNumberFile(SLDocuments("LastCrossSellCount"));
        s.mGrabbingCrossSell = false;
        s.mGrabbedCrossSell = true;
        std::printf("**SL: %d cross sell items\n", s.mNewCrossSellCount);
    }
    // Read before the news download starts, as GotNewsTriggers compares the fetched numbers with
    // these.
    s.mMajorNewsNumber = ReadNumberFile(SLDocuments("LastMajorNewsNumber"));
    s.mMinorNewsNumber = ReadNumberFile(SLDocuments("LastMinorNewsNumber"));
    if (online && !s.mGrabbedNews) {
        s.mGrabbingNews = true;
        (void)StartDownload(*s.mClient, s.mSettings.mNewsTriggers, WhileRunning(&GotNewsTriggers));
    } else {
        s.mHaveMajorNews = ReadNumberFile(SLDocuments("LastMajorNewsFlag")) != 0;
        s.mHaveMinorNews = ReadNumberFile(SLDocuments("LastMinorNewsFlag")) != 0;
        s.mGrabbingNews = false;
        s.mGrabbedNews = true;
        std::printf("**SL: Have Unread Major News %d\n", s.mHaveMajorNews ? 1 : 0);
        std::printf("**SL: Have Unread Minor News %d\n", s.mHaveMinorNews ? 1 : 0);
    }
    s.mRankMeShownCount = ReadNumberFile(SLDocuments("RankQuestion"));
}

void SL_Shutdown()
{
    TSLState& s = SLState();
    if (!s.mInitialised) return;
    // The network and the overlay cancel their requests through SLClient, so both must end while
    // the client still exists.
    SLNetworkShutdown();
    if (s.mWebViewOpen) SL_CloseWebView();
    // The client goes before the state: its pending callbacks never run.
    s.mOwnClient.reset();
    // Kept across the reset so that the next SL_Init counts on from it. A client given by the
    // caller outlives this call, and its late answers are told apart by this number.
    const std::uint32_t run = s.mRun;
    s = TSLState{};
    s.mRun = run;
}

void SL_Update()
{
    if (auto* client = SLClient()) client->Poll();
    SLReapOpeners();
}

int SL_GetNewCrossSellCount() { return SLState().mNewCrossSellCount; }
bool SL_CanLaunchCrossSell() { return true; }
bool SL_CanLaunchNews() { return true; }
void SL_LaunchCrossSell() { SL_LaunchWebView(0); }
void SL_LaunchNews() { SL_LaunchWebView(1); }
bool SL_GrabbingCrossSellData() { return SLState().mGrabbingCrossSell; }
bool SL_GrabbingNews() { return SLState().mGrabbingNews; }
bool SL_HaveMajorNews() { return SLState().mHaveMajorNews; }
bool SL_HaveMinorNews() { return SLState().mHaveMinorNews; }

// Makes the downloaded list the one later downloads are compared with. Without a waiting download
// it still zeroes the count and writes "Active".
void SL_AcknowledgeCrossSell()
{
    TSLState& s = SLState();
    if (!s.mInitialised) return;
    if (s.mNewCrossSellData) {
        (void)WriteFileAtomically(SLDocuments("CrossSellCache.xml"), *s.mNewCrossSellData);
        s.mNewCrossSellData.reset();
    }
    s.mNewCrossSellCount = 0;
    (void)WriteNumberFile(SLDocuments("LastCrossSellCount"), 0);
    (void)WriteMarker(SLCache("Active"));
}

// Stores the numbers as seen, so that only higher ones raise a flag in later runs, and writes
// "NewsActive", which ends the rule that all news is unread.
void SL_AcknowledgeNews()
{
    TSLState& s = SLState();
    if (!s.mInitialised) return;
    (void)WriteNumberFile(SLDocuments("LastMajorNewsNumber"), s.mMajorNewsNumber);
    (void)WriteNumberFile(SLDocuments("LastMinorNewsNumber"), s.mMinorNewsNumber);
    s.mHaveMajorNews = s.mHaveMinorNews = false;
    (void)WriteNumberFile(SLDocuments("LastMajorNewsFlag"), 0);
    (void)WriteNumberFile(SLDocuments("LastMinorNewsFlag"), 0);
    (void)WriteMarker(SLCache("NewsActive"));
}
