// The social library end to end against a recording HTTP server on
// loopback: downloads, the cross-sell count and news flags from served
// files, acknowledgements, offline runs, the overlay, the rate-me prompt
// and the social network's requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "RecordingHttpServer.h"
#include "SocialLib/NumberFile.h"
#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialNetwork.h"
#include "SocialLib/UrlDownloader.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/SysInfoLib.h"
#include "TempSaveFolder.h"
#include "sal/http/curl/CurlHttpClient.h"

namespace {

using qor::test::CRecordingHttpServer;
using namespace qor::social;
namespace http = qor::sal::http;

// Drives the social library through its public calls with a real curl client and checks three
// things: the state it reports, the files it leaves in the save folder and the requests the server
// recorded. The fixture's SetUp installs the probe, client, address opener and settings; Start
// then configures the library and Restart plays the next run on the same save folder. Requests
// finish only while Drain polls the client, so a test checks "in flight" before Drain and results
// after it. This flag is what the reachability probe answers; a test sets it before Start or
// Restart, which reset reachability first.
bool sOnline = true;

// Each test gets its own server, client, save folder and settings, while the library, the probe
// and sOnline are global to the process. That is why SetUp sets them all and TearDown takes the
// hooks out again.
class SocialLibE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mServer.IsUp());
        SI_SetReachabilityProbe([](void*) { return sOnline; }, nullptr);
        SI_ResetReachability();
        // A test that went offline leaves the flag false, so it is put back for the next one.
        sOnline = true;
        SL_SetHttpClient(&mClient);
        // Nothing is really opened: the address is appended to mOpened, which arrives as the
        // untyped context, and the opener reports success.
        SL_SetUrlOpener(
            [](const std::string& url, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(url);
                return true;
            },
            &mOpened);
        mSettings.mCrossSellList = mServer.Url("/crosssell.xml");
        mSettings.mNewsTriggers = mServer.Url("/news.txt");
        mSettings.mCrossSellPage = mServer.Url("/crosssell.html");
        mSettings.mNewsPage = mServer.Url("/news.html");
        // The .invalid domain is reserved and never resolves; these two addresses are only
        // compared with what the opener was given.
        mSettings.mRatingPhone = "https://store.invalid/rate-phone";
        mSettings.mRatingTablet = "https://store.invalid/rate-tablet";
        mSettings.mDisplayName = "Brevinar Hockey";
        // The seed comes from the source tree. The offline tests depend on its contents, such as
        // the three products counted and the text of its pages.
        mSettings.mSeedFolder = QOR_DATA_SOURCE "/crosssell";
        mSettings.mGraphRoot = mServer.Url("/graph/");
        mSettings.mMethodRoot = mServer.Url("/method/");
        mSettings.mDialogRoot = mServer.Url("/dialog/");
        mSettings.mAppId = "123456789012345";
    }
    void TearDown() override
    {
        // The library shuts down while its client and opener are still installed. Both point into
        // this fixture, so they are removed before its members are destroyed.
        SL_Shutdown();
        SL_SetHttpClient(nullptr);
        SL_SetUrlOpener(nullptr, nullptr);
        SI_SetReachabilityProbe(nullptr, nullptr);
        SI_ResetReachability();
    }
    void Start()
    {
        // Drops the earlier reachability answer, so that a change of sOnline made just before
        // counts for this start.
        SI_ResetReachability();
        SL_Configure(mSettings);
        SL_Init();
        // The downloads begun by the start are finished here, so a test can check their outcome on
        // its next line.
        Drain();
    }
    // Stands for quitting and launching again: what was stored in the save folder stays, and
    // mSettings is handed over anew, so a test can change an address in between.
    void Restart()
    {
        SL_Shutdown();
        Start();
    }
    // Polls until nothing is pending (bounded: a hang fails the test).
    void Drain()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mClient.GetPendingCount() && std::chrono::steady_clock::now() < end) {
            mClient.Wait(10);
            mClient.Poll();
        }
        // A fatal assertion leaves only this helper. The calling test is marked failed but carries
        // on with its next line.
        ASSERT_EQ(mClient.GetPendingCount(), 0u);
    }
    std::string Doc(const char* name) const { return mSave.Path() + "Documents/" + name; }

    // Members are destroyed in reverse order: the client goes before the server it talks to, and
    // the save folder goes last.
    qor::test::CTempSaveFolder mSave;
    CRecordingHttpServer mServer;
    http::CCurlHttpClient mClient;
    TSLSettings mSettings;
    std::vector<std::string> mOpened;
};

TEST_F(SocialLibE2E, DownloadOutcomes)
{
    mServer.SetAnswer("/ok", {200, "hello"});
    // The third field makes the server send the body in chunks without stating its length, so the
    // size has to come from counting the bytes received.
    mServer.SetAnswer("/chunked", {200, std::string(10000, 'c'), true});
    mServer.SetAnswer("/missing", {404, "nope"});
    mServer.SetAnswer("/big", {200, std::string(5000, 'b')});
    // A port nobody listens on: a refused connection.
    std::string refused;
    {
        // This server exists only to obtain an address. It is destroyed at the end of the block,
        // and nothing listens on its port when the case runs.
        CRecordingHttpServer closed;
        refused = closed.Url("/x");
    }
    // mCap is the largest body accepted and mSize the size the callback must report, with -1 for
    // every kind of failure. The capped case sets 1000 against a body of 5000 bytes.
    const struct {
        const char* mName;
        std::string mUrl;
        std::size_t mCap;
        std::int32_t mSize;
    } cases[] = {
        {"stated length", mServer.Url("/ok"), kMaxDownloadBytes, 5},
        {"no stated length: the bytes received", mServer.Url("/chunked"), kMaxDownloadBytes, 10000},
        {"status 404", mServer.Url("/missing"), kMaxDownloadBytes, -1},
        {"over the cap", mServer.Url("/big"), 1000, -1},
        {"refused connection", refused, kMaxDownloadBytes, -1},
        {"no address set", "", kMaxDownloadBytes, -1},
    };
    for (const auto& c : cases) {
        // Each outcome must reach the callback, even when there is no address to ask. The starting
        // size of 0 matches no expected value, so a callback that never ran cannot pass for a
        // result.
        bool called = false;
        std::int32_t size = 0;
        std::string data;
        (void)StartDownload(
            mClient, c.mUrl,
            [&](const std::string& d, std::int32_t s) {
                called = true;
                size = s;
                data = d;
            },
            c.mCap);
        // The callback writes to this iteration's locals by reference, so it has to have run
        // before the iteration ends.
        Drain();
        EXPECT_TRUE(called) << c.mName;
        EXPECT_EQ(size, c.mSize) << c.mName;
        // A failure hands over no partial data: the refused 5000 bytes must arrive as an empty
        // string.
        EXPECT_EQ(data.size(), size < 0 ? 0u : static_cast<std::size_t>(size)) << c.mName;
    }
}

TEST_F(SocialLibE2E, CrossSellCountsAndNewsFlagsFollowTheServedFilesAndTheAcknowledgements)
{
    // Four products, the first of them titled like mDisplayName. The count expected below is 3,
    // the other three.
    const std::string fresh = "<l><product><title>Brevinar Hockey</title><version>1</version></product>"
                              "<product><title>Tundra Curling Club</title><version>1.3</version></product>"
                              "<product><title>Glacier Pinball</title><version>2.0</version></product>"
                              "<product><title>Frost Racer</title><version>1</version></product></l>";
    mServer.SetAnswer("/crosssell.xml", {200, fresh, true});
    // The first number is the major news and the second the minor: acknowledging them stores 3 and
    // 5.
    mServer.SetAnswer("/news.txt", {200, "0003 0005"});

    // First run: seeded, then counted against no acknowledged list.
    Start();
    EXPECT_TRUE(qor::platformlibs::FileExists(Doc("CrossSellCache/Installed")));
    EXPECT_FALSE(SL_GrabbingCrossSellData());
    EXPECT_EQ(SL_GetNewCrossSellCount(), 3);
    EXPECT_EQ(ReadNumberFile(Doc("LastCrossSellCount")), 3);
    EXPECT_TRUE(SL_HaveMajorNews());
    EXPECT_TRUE(SL_HaveMinorNews());

    // Acknowledging sets the count to 0 in memory and on disk and makes this list the one later
    // lists are compared with. For the news it stores the numbers seen, which lowers the flags.
    SL_AcknowledgeCrossSell();
    SL_AcknowledgeNews();
    EXPECT_EQ(SL_GetNewCrossSellCount(), 0);
    EXPECT_EQ(ReadNumberFile(Doc("LastCrossSellCount")), 0);
    EXPECT_EQ(ReadNumberFile(Doc("LastMajorNewsNumber")), 3);
    EXPECT_EQ(ReadNumberFile(Doc("LastMinorNewsNumber")), 5);
    EXPECT_FALSE(SL_HaveMajorNews());

    // Against the acknowledged list only a new version or a new game counts;
    // only the higher news number raises its flag.
    mServer.SetAnswer("/crosssell.xml",
                      {200, "<l><product><title>Tundra Curling Club</title><version>1.4</version></product>"
                            "<product><title>Frost Racer</title><version>1</version></product>"
                            "<product><title>Ice Ferry</title><version>1</version></product></l>"});
    // Against the stored 3 and 5, major 3 is not higher and stays quiet, while minor 7 raises its
    // flag. The character between the numbers need not be a space.
    mServer.SetAnswer("/news.txt", {200, "0003x0007"});
    Restart();
    // Tundra Curling Club went from 1.3 to 1.4 and Ice Ferry is new, which makes 2. Frost Racer is
    // unchanged, and Glacier Pinball's absence adds nothing.
    EXPECT_EQ(SL_GetNewCrossSellCount(), 2);
    EXPECT_FALSE(SL_HaveMajorNews());
    EXPECT_TRUE(SL_HaveMinorNews());

    // A failed download leaves what is stored and ends the grabbing state.
    mServer.SetAnswer("/crosssell.xml", {404, ""});
    mServer.SetAnswer("/news.txt", {500, ""});
    Restart();
    EXPECT_FALSE(SL_GrabbingCrossSellData());
    EXPECT_FALSE(SL_GrabbingNews());
    // The count in memory and the stored one part here: after a failed download the call reports 0
    // while the file keeps the 2 of the run before.
    EXPECT_EQ(SL_GetNewCrossSellCount(), 0);
    EXPECT_EQ(ReadNumberFile(Doc("LastCrossSellCount")), 2);

    // A refused connection is a failed download too.
    {
        // As in the download test, the server is gone once the block ends. The changed settings
        // reach the library only with the Restart that follows.
        CRecordingHttpServer closed;
        mSettings.mCrossSellList = closed.Url("/crosssell.xml");
        mSettings.mNewsTriggers = closed.Url("/news.txt");
    }
    Restart();
    EXPECT_FALSE(SL_GrabbingCrossSellData());
    EXPECT_FALSE(SL_GrabbingNews());
    EXPECT_EQ(ReadNumberFile(Doc("LastCrossSellCount")), 2);

    // Offline: the stored count and flags, nothing requested.
    const std::size_t before = mServer.GetRecords().size();
    sOnline = false;
    Restart();
    // This 2 is read back from the stored file; the online start whose download failed reported 0
    // with the same file in place.
    EXPECT_EQ(SL_GetNewCrossSellCount(), 2);
    EXPECT_FALSE(SL_HaveMajorNews());
    EXPECT_EQ(mServer.GetRecords().size(), before);
}

TEST_F(SocialLibE2E, AFirstRunOfflineCountsEveryProductOfTheSeed)
{
    // The save folder is new and no list can be fetched, so the 3 comes from the seed alone.
    sOnline = false;
    Start();
    EXPECT_EQ(SL_GetNewCrossSellCount(), 3);
    EXPECT_TRUE(mServer.GetRecords().empty());
}

TEST_F(SocialLibE2E, TheOverlayShowsTheCachedPageAndLoadsItWhenOnline)
{
    sOnline = false;
    Start();
    SL_LaunchCrossSell();
    EXPECT_TRUE(SL_IsWebViewOpen());
    // Offline there is nothing to wait for: the page's text is available at once, without a Drain.
    EXPECT_FALSE(SL_IsWebViewLoading());
    auto text = SL_GetWebViewText();
    // Fatal, because the next lines index the second and third entries.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[1], "More games from the Brevinar studio");
    EXPECT_EQ(text[2], "Tundra Curling Club & friends: sweep the ice.");
    // The news page while the cross-sell page is open replaces it.
    SL_LaunchNews();
    // Page 1 is the news and page 0 the cross-sell page, the same numbers SL_LaunchWebView takes.
    EXPECT_EQ(SL_GetWebViewPage(), 1);
    EXPECT_EQ(SL_GetWebViewText().back(), "New challenges arrive with the next update.");
    SL_CloseWebView();
    EXPECT_FALSE(SL_IsWebViewOpen());

    mServer.SetAnswer("/crosssell.html", {200, "<p>Fresh from the server</p>"});
    sOnline = true;
    // Going online needs the restart, since that is where reachability is asked again.
    Restart();
    SL_LaunchWebView(0);
    // The load has only been started; the flag falls once Drain has delivered the answer.
    EXPECT_TRUE(SL_IsWebViewLoading());
    Drain();
    EXPECT_FALSE(SL_IsWebViewLoading());
    // The tags are stripped and the paragraph becomes a single line of text.
    EXPECT_EQ(SL_GetWebViewText(), std::vector<std::string>{"Fresh from the server"});
    // A failed load keeps the overlay open with the cache.
    mServer.SetAnswer("/crosssell.html", {500, ""});
    SL_LaunchWebView(0);
    Drain();
    EXPECT_TRUE(SL_IsWebViewOpen());
    // The server now answers 500, so this text is the copy kept from the load before: a successful
    // load replaces the cached page.
    EXPECT_EQ(SL_GetWebViewText(), std::vector<std::string>{"Fresh from the server"});
}

TEST_F(SocialLibE2E, TheRateMeCountAndItsAnswers)
{
    sOnline = false;
    Start();
    EXPECT_EQ(SL_GetRankMeDialogShowCount(), 0);
    SL_ShowRankMeDialog();
    // Answer 0 declines. Each showing adds one to the count, so two rounds make 2, and no address
    // is opened.
    SL_AnswerRankMeDialog(0);
    SL_ShowRankMeDialog();
    SL_AnswerRankMeDialog(0);
    EXPECT_EQ(SL_GetRankMeDialogShowCount(), 2);
    EXPECT_EQ(ReadNumberFile(Doc("RankQuestion")), 2);
    EXPECT_TRUE(mOpened.empty());
    SL_AnswerRankMeDialog(1); // no prompt shown: ignored
    EXPECT_EQ(SL_GetRankMeDialogShowCount(), 2);
    // Static, so the lambda can reach it without a capture. It is zeroed separately because a
    // static keeps its value if the test is repeated in one process.
    static int sRated = 0;
    sRated = 0;
    SL_SetUserRatedGameCallback([] { ++sRated; });
    SL_ShowRankMeDialog();
    EXPECT_TRUE(SL_IsRankMeDialogOpen());
    SL_AnswerRankMeDialog(1);
    SL_SetUserRatedGameCallback(nullptr);
    // Rating sets the count to 5 outright; the third showing alone would have made it 3.
    EXPECT_EQ(SL_GetRankMeDialogShowCount(), 5);
    EXPECT_EQ(sRated, 1);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(mOpened.size(), 1u);
    EXPECT_EQ(mOpened[0], SI_GetPlatform() == kSIPlatformTablet ? mSettings.mRatingTablet : mSettings.mRatingPhone);
    Restart();
    EXPECT_EQ(SL_GetRankMeDialogShowCount(), 5);
}

TEST_F(SocialLibE2E, TheSocialNetworksRequestsArriveAsRecorded)
{
    // An offline start makes no downloads of its own, which leaves the social network's requests
    // in the records. Those are sent whatever the probe says: the flag stays false throughout this
    // test.
    sOnline = false;
    Start();
    EXPECT_FALSE(SL_IsLoggedIntoFacebook());
    // A redirect nobody asked for signs nobody in.
    EXPECT_FALSE(SL_HandleFacebookOpenURL("fb://authorize#access_token=stranger"));
    // The login call is what makes the library accept a redirect; the same kind of address was
    // turned down just before.
    SL_LoginToFacebook();
    ASSERT_TRUE(SL_HandleFacebookOpenURL("fb://authorize#access_token=TOKEN123&expires_in=3600"));
    EXPECT_TRUE(SL_IsLoggedIntoFacebook());
    // The token is kept in the owner-only defaults, so the next run starts
    // logged in.
    std::string defaults;
    ASSERT_TRUE(qor::platformlibs::ReadWholeFile(mSave.Path() + "userdefaults", 4096, defaults));
    // The token ends at the ampersand, so the expiry is not part of the stored value.
    EXPECT_NE(defaults.find("AccessToken=TOKEN123"), std::string::npos);
    Restart();
    EXPECT_TRUE(SL_IsLoggedIntoFacebook());

    mServer.SetAnswer("/graph/me", {200, R"({"name":"Ann","id":"42","email":"ann@example.org"})"});
    // The middle friend's id is not a plain number and is dropped, since ids become part of
    // request paths. Two friends remain, and index 1 is Cy with id 8.
    mServer.SetAnswer(
        "/graph/me/friends",
        {200, R"({"data":[{"name":"Bo","id":"7"},{"name":"Bad","id":"7/../../x"},{"name":"Cy","id":"8"}]})"});
    // The length 24 is given because the literal contains zero bytes and would otherwise be cut at
    // the first. It covers the PNG signature, the IHDR length and name, and the width 16 and
    // height 32 checked below; with "rest" the file has 28 bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x20", 24) + "rest";
    mServer.SetAnswer("/graph/7/picture", {200, png});
    mServer.SetAnswer("/method/photos.upload", {200, R"({"src_big":"http://photos.invalid/1.jpg"})"});
    SL_RequestFacebookDetails();
    SL_RequestFacebookDetails(); // in flight: nothing more
    SL_RequestFacebookFriends();
    EXPECT_TRUE(SL_RequestingFacebookDetails());
    Drain();
    ASSERT_TRUE(SL_HaveFacebookDetails());
    // The text getters return memory that the caller owns and must release with free.
    char* name = SL_GetFacebookName();
    EXPECT_STREQ(name, "Ann");
    std::free(name);
    ASSERT_TRUE(SL_HaveFacebookFriends());
    ASSERT_EQ(SL_GetFacebookFriendCount(), 2);
    char* second = SL_GetFacebookFriendID(1);
    EXPECT_STREQ(second, "8");
    std::free(second);
    // An index past the two friends gives an empty string, not null, and it has to be freed like
    // the others.
    char* outOfRange = SL_GetFacebookFriendName(5);
    EXPECT_STREQ(outOfRange, "");
    std::free(outOfRange);

    // The picture: downloaded once, then read from the cache.
    SL_RequestFacebookFriendProfilePic(0);
    EXPECT_TRUE(SL_RequestingFacebookFriendProfilePic(0));
    Drain();
    ASSERT_TRUE(SL_HaveFacebookFriendProfilePic(0));
    EXPECT_EQ(SL_GetFacebookFriendProfilePicPNGByteSize(0), static_cast<int>(png.size()));
    EXPECT_EQ(SL_GetFacebookFriendProfilePicPNGWidth(0), 16);
    EXPECT_EQ(SL_GetFacebookFriendProfilePicPNGHeight(0), 32);
    std::string copy(png.size(), '\0');
    // A buffer of 3 bytes cannot hold the 28, so the call refuses; the size passed is the room
    // available.
    EXPECT_FALSE(SL_GetFacebookFriendProfilePicPNG(0, reinterpret_cast<unsigned char*>(copy.data()), 3));
    ASSERT_TRUE(SL_GetFacebookFriendProfilePicPNG(0, reinterpret_cast<unsigned char*>(copy.data()), copy.size()));
    EXPECT_EQ(copy, png);
    // Clearing drops the loaded picture but not its cached file, which is why the next request is
    // answered without a Drain and the server sees a single download.
    SL_ClearFacebookFriendProfilePic(0);
    EXPECT_FALSE(SL_HaveFacebookFriendProfilePic(0));
    SL_RequestFacebookFriendProfilePic(0);
    EXPECT_TRUE(SL_HaveFacebookFriendProfilePic(0)); // at once, from the cache
    EXPECT_FALSE(SL_HaveFacebookFriendProfilePic(9));

    SL_PostToUsersFacebook("42", "Beat this & more", "Brevinar", nullptr, nullptr);
    SL_PostToUsersFacebook("../42", "x", nullptr, nullptr, nullptr); // not an id: nothing sent
    const std::string photo = mSave.Path() + "photo.jpg";
    ASSERT_TRUE(qor::platformlibs::WriteFileAtomically(photo, "JPEGBYTES"));
    SL_PublishImageToFacebook(photo.c_str());
    EXPECT_TRUE(SL_IsPublishingImageToFacebook());
    // True here means the post was started; whether it was published is known after Drain.
    EXPECT_TRUE(SL_PostToFacebook("Title", "http://l.invalid/", nullptr, nullptr, "http://i.invalid/p.png", nullptr));
    Drain();
    EXPECT_TRUE(SL_DidPublishToFacebook());
    char* link = SL_GetLastPublishedImageFacebookLink();
    ASSERT_NE(link, nullptr);
    // The link is the src_big value of the upload's answer.
    EXPECT_STREQ(link, "http://photos.invalid/1.jpg");
    std::free(link);

    std::vector<std::string> seen;
    // The body checks below run only for a matching path, so these flags make a request that never
    // arrived fail the test.
    bool feed = false, upload = false, dialog = false;
    for (const auto& r : mServer.GetRecords()) {
        seen.push_back(r.mMethod + " " + r.mPath);
        const auto auth = r.mHeaders.find("Authorization");
        // Pictures are plain downloads: they carry no token.
        const bool picture = r.mPath.find("/picture") != std::string::npos;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (!picture && (r.mPath.rfind("/graph/", 0) == 0 || r.mPath.rfind("/method/", 0) == 0)) {
            ASSERT_NE(auth, r.mHeaders.end()) << r.mPath;
            EXPECT_EQ(auth->second, "Bearer TOKEN123");
        }
        if (r.mPath == "/graph/42/feed") {
            feed = true;
            // Spaces and the ampersand inside the message are percent-encoded, so the ampersand
            // left over separates the fields. The two null arguments leave no field.
            EXPECT_EQ(r.mBody, "message=Beat%20this%20%26%20more&name=Brevinar");
        }
        if (r.mPath == "/method/photos.upload") {
            upload = true;
            // The server takes the form apart: its one part is the picture.
            EXPECT_EQ(r.mContentType.rfind("multipart/form-data; boundary=", 0), 0u);
        }
        if (r.mPath == "/dialog/stream.publish") {
            dialog = true;
            // The attachment is percent-encoded JSON with the keys href, media and name in that
            // order, and null arguments add no key. The comparison is exact, so a change of key
            // order or escaping shows up here.
            EXPECT_EQ(r.mBody,
                      "api_key=123456789012345&user_message_prompt=Share%20on%20Facebook&attachment=" +
                          std::string("%7B%22href%22%3A%22http%3A%2F%2Fl.invalid%2F%22%2C%22media%22%3A%5B%7B%22"
                                      "src%22%3A%22http%3A%2F%2Fi.invalid%2Fp.png%22%2C%22type%22%3A%22image%22%"
                                      "7D%5D%2C%22name%22%3A%22Title%22%7D"));
        }
    }
    EXPECT_TRUE(feed);
    EXPECT_TRUE(upload);
    EXPECT_TRUE(dialog);
    // The details were requested twice while in flight, yet one request arrived.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /graph/me"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /graph/7/picture"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "POST /graph/../42/feed"), 0);

    SL_LogoutOfFacebook();
    EXPECT_FALSE(SL_IsLoggedIntoFacebook());
    EXPECT_FALSE(SL_HaveFacebookFriends());
    ASSERT_TRUE(qor::platformlibs::ReadWholeFile(mSave.Path() + "userdefaults", 4096, defaults));
    // Logging out removes the token from disk as well; otherwise the next start would be logged in
    // again.
    EXPECT_EQ(defaults.find("AccessToken"), std::string::npos);
}

TEST_F(SocialLibE2E, AnAnswerArrivingWhileLoggedOutClearsItsInFlightBit)
{
    sOnline = false;
    Start();
    mServer.SetAnswer("/graph/me/friends", {200, R"({"data":[{"name":"Bo","id":"7"}]})"});
    SL_RequestFacebookFriends();
    // Nobody is logged in, but the request is still sent and marked as in flight.
    ASSERT_TRUE(SL_RequestingFacebookFriends());
    Drain();
    // The answer is valid but is not kept without a login. The mark has to go all the same,
    // because a request made while one is in flight is ignored and a stuck mark would block later
    // ones.
    EXPECT_FALSE(SL_RequestingFacebookFriends());
    EXPECT_FALSE(SL_HaveFacebookFriends());
    // A failed answer clears its kind's bits.
    mServer.SetAnswer("/graph/me", {500, ""});
    SL_RequestFacebookDetails();
    Drain();
    EXPECT_FALSE(SL_RequestingFacebookDetails());
    EXPECT_FALSE(SL_HaveFacebookDetails());
}

} // namespace
