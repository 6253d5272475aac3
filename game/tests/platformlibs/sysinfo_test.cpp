// The device information library: platform rules, the digest, the caches
// and their copies, reachability on a driven clock, service roots and the
// screenshot file.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "GLTestContext.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/Sha1.h"
#include "SysInfoLib/SysInfoLib.h"
#include "TempSaveFolder.h"
#include "vyn/time/ManualTimeSource.h"

namespace {

using qor::test::CTempSaveFolder;

// A returned text, freed at the end of its scope.
struct TText {
    // Takes ownership of the text, which must come from malloc because the destructor hands it to
    // free.
    explicit TText(char* text) : mText(text) {}
    ~TText() { std::free(mText); }
    // A copy would hold the same pointer and free it a second time.
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;
    // Returns a copy, so TText(f()).Str() stays valid after the temporary has freed its text. The
    // pointer must not be null.
    std::string Str() const { return mText; }
    char* mText;
};

TEST(SysInfoPlatform, MachineNamesGiveTheirPlatformNumbers)
{
    // Unlisted models fall to a number of their family: "iPod5,1" gives 2, "iPhone3,3" 8 and
    // "iPad2,1" 9. The family name is matched with its case and anywhere in the text, iPod before
    // iPad, so "xiPadiPod" gives 2. Null and unknown names give 0, the same number as "iPod1,1",
    // so 0 alone does not tell them apart.
    const struct {
        const char* mMachine;
        int mPlatform;
    } cases[] = {
        {"iPod1,1", 0},   {"iPod2,1", 1},   {"iPod3,1", 2},   {"iPod4,1", 3},   {"i386", 4},
        {"iPhone1,1", 5}, {"iPhone1,2", 6}, {"iPhone2,1", 7}, {"iPhone3,1", 8}, {"iPad1,1", 9},
        {"iPhone3,3", 8}, {"iPod5,1", 2},   {"iPad2,1", 9},   {"x86_64", 0},    {"aarch64", 0},
        {"ipad1,1", 0},   {"", 0},          {"xiPadiPod", 2}, {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SI_PlatformFromMachineName(c.mMachine), c.mPlatform) << (c.mMachine ? c.mMachine : "(null)");
}

TEST(SysInfoPlatform, TheDeviceNameFollowsTheKeptPlatformAndIsUnknownBeforeIt)
{
    // Drops a platform kept by an earlier test. The name must be asked for before SI_GetPlatform,
    // which is the call that fills the cache.
    SI_ResetCaches();
    EXPECT_EQ(TText(SI_GetHardwareTypeString()).Str(), "UNKNOWN");
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    const int platform = SI_GetPlatform();
    EXPECT_EQ(platform, SI_PlatformFromMachineName(name.machine));
    // Indexed by platform number, so the order must follow the numbers 0 to 9. A host named
    // "x86_64" has number 0 and therefore reads as "IPOD_1ST".
    const char* names[] = {"IPOD_1ST",   "IPOD_2ND",  "IPOD_3RD",   "IPOD_4TH", "IPHONE_SIMULATOR",
                           "IPHONE_1ST", "IPHONE_3G", "IPHONE_3GS", "IPHONE_4", "IPAD_1ST"};
    // Keeps the index below inside the ten names.
    ASSERT_LT(platform, 10);
    EXPECT_EQ(TText(SI_GetHardwareTypeString()).Str(), names[platform]);
}

TEST(SysInfoDigest, KnownTextsGiveTheirDigests)
{
    // SHA-1 works on blocks of 64 bytes, and its padding adds at least one byte and an 8-byte
    // length. 55 + 1 + 8 = 64 still fits one block, while 56 needs a second; 119 and 120 are the
    // same edge one block later.
    const struct {
        std::string mText;
        const char* mDigest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // Lengths on both sides of where the padding needs a second block.
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
        // Two-byte UTF-8: the digest is of the bytes, not of the characters.
        {"\xc3\xa9", "bf15be717ac1b080b4f1c456692825891ff5073d"},
    };
    // The portable rounds and, where the processor has them, its SHA
    // instructions give the same digests.
    for (bool extensions : {false, true}) {
        // The switch is static, so it holds for every digest computed afterwards, whichever object
        // or function computes it.
        qor::sysinfo::CSha1::AllowShaExtensions(extensions);
        // A failure names the case by its index, because one of the texts is a million bytes long.
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(SI_SHA1HashDigest(cases[i].mText), cases[i].mDigest) << i << " " << extensions;
        // Bytes given in pieces of every size give the digest of the whole.
        const std::string text(300, 'q');
        // Computed again under each setting, then checked against a fixed digest, so the pieces
        // below are not merely compared with an equally wrong whole.
        const auto whole = qor::sysinfo::CSha1::Of(text.data(), text.size());
        EXPECT_EQ(SI_SHA1HashDigest(text), "fa0f2d7fcff7dafc1de61bbdca95de40d451f28f");
        // The sizes lie around the block edge, so Update has to carry a part-filled block from
        // call to call. With 65, for example, the first call fills one block and leaves a byte
        // over; with 200 the second call brings the last 100.
        for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
            qor::sysinfo::CSha1 sha;
            for (std::size_t at = 0; at < text.size(); at += piece)
                sha.Update(text.data() + at, std::min(piece, text.size() - at));
            EXPECT_EQ(sha.Finish(), whole) << piece;
        }
    }
    // Puts the static switch back on for the tests that follow.
    qor::sysinfo::CSha1::AllowShaExtensions(true);
}

TEST(SysInfoDigest, TheDevicesDigestIsFortyLowerCaseHexDigitsOfItsIdentifier)
{
    CTempSaveFolder save;
    // With the caches empty, the identifier and its digest are both made anew here and not taken
    // from an earlier test.
    SI_ResetCaches();
    const std::string id = TText(SI_GetHardwareID()).Str();
    const std::string digest = TText(SI_GetHardwareIDSHA1HashDigest()).Str();
    // A SHA-1 digest has 20 bytes, each written as two digits.
    ASSERT_EQ(digest.size(), 40u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(digest, SI_SHA1HashDigest(id));
}

TEST(SysInfoCaches, EachTextIsAFreshCopyAndFreeingItLeavesTheCache)
{
    CTempSaveFolder save;
    // After the reset the platform is asked for once, so that the hardware type reads as a real
    // name and not as "UNKNOWN" in the loop.
    SI_ResetCaches();
    (void)SI_GetPlatform();
    using TGetter = char* (*)();
    // These getters share one signature and one ownership rule: the caller frees the text.
    const TGetter getters[] = {&SI_GetHardwareTypeString, &SI_GetHardwareID, &SI_GetHardwareIDSHA1HashDigest,
                               &SI_GetAppVersion,         &SI_GetBuildDate,  &SI_GetBuildTime};
    for (TGetter get : getters) {
        char* first = get();
        // The text is copied before the buffer is overwritten, to compare the later results with.
        const std::string kept = first;
        // Spoils the returned buffer. Had the getter handed out its cached text, the next two
        // calls would return x's or freed memory.
        std::memset(first, 'x', std::strlen(first));
        std::free(first);
        TText second(get());
        TText third(get());
        // Both texts are alive at this point, so the allocator cannot have reused an address, and
        // different pointers mean separate copies.
        EXPECT_NE(second.mText, third.mText);
        EXPECT_EQ(second.Str(), kept);
        EXPECT_EQ(third.Str(), kept);
    }
    EXPECT_EQ(TText(SI_GetAppVersion()).Str(), "1.0.0");
    EXPECT_EQ(SI_GetAppType(), 0);
    // "Jul 18 2011" and "13:00:43".
    EXPECT_EQ(TText(SI_GetBuildDate()).Str().size(), 11u);
    EXPECT_EQ(TText(SI_GetBuildTime()).Str().size(), 8u);
}

TEST(SysInfoRoots, TheTestRootAnswersOneAndTheProductionRootAnyOtherValue)
{
    SI_Configure(
        {"http://t.pns/push/", "http://pns/", "http://t.asynch/", "http://asynch/", "http://t.lb/", "http://lb/"});
    using TRoot = char* (*)(int);
    const struct {
        TRoot mRoot;
        const char* mTest;
        const char* mProduction;
    } cases[] = {
        {&SI_GetPNSHostRoot, "http://t.pns/push/", "http://pns/"},
        {&SI_GetAsynchHostRoot, "http://t.asynch/", "http://asynch/"},
        {&SI_GetLeaderboardHostRoot, "http://t.lb/", "http://lb/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TText(c.mRoot(1)).Str(), c.mTest);
        EXPECT_EQ(TText(c.mRoot(0)).Str(), c.mProduction);
        // The argument is not a plain flag: 2 selects the production root just as 0 does, and only
        // 1 selects the test root.
        EXPECT_EQ(TText(c.mRoot(2)).Str(), c.mProduction);
    }
    // Unset roots are empty: the features are off.
    SI_Configure({});
    EXPECT_EQ(TText(SI_GetPNSHostRoot(1)).Str(), "");
}

TEST(SysInfoReachability, OneCheckAPeriodOnTheDrivenClock)
{
    qor::vyn::time::CManualTimeSource clock;
    // Library time comes from this clock until the end of the scope, and it moves only when the
    // test sets it.
    qor::vyn::time::CScopedTimeSource scoped(clock);
    // Counts the checks and holds the answer the next one will get. It lives on this test's stack,
    // so the probe has to be taken out before the test returns.
    struct TProbe {
        int mChecks = 0;
        bool mAnswer = true;
    } probe;
    // The lambda captures nothing, so that it converts to a plain function pointer; its state
    // arrives through the context pointer instead.
    SI_SetReachabilityProbe(
        [](void* context) {
            auto* p = static_cast<TProbe*>(context);
            ++p->mChecks;
            return p->mAnswer;
        },
        &probe);
    // Forgets any kept answer and check time, so the step at 0 ms really checks.
    SI_ResetReachability();
    // The period runs from the last check, not from the start. The check at 20000 ms keeps its
    // answer at 39999, 19999 ms later, although the probe would now say true; 40000 checks again.
    // The 60 seconds up to 100000 bring one check, not three.
    const struct {
        unsigned long long mAtMs;
        bool mAnswerNow;
        int mChecks;
        bool mReachable;
    } steps[] = {
        {0, true, 1, true},       // the first call always checks
        {19999, false, 1, true},  // inside the period: the kept answer
        {20000, false, 2, false}, // exactly 20.0 s later: a new check
        {39999, true, 2, false},  {40000, true, 3, true}, {100000, false, 4, false},
    };
    for (const auto& step : steps) {
        // Milliseconds to nanoseconds: 20000 becomes 20000000000, which needs the 64-bit type.
        clock.SetNanoseconds(step.mAtMs * 1000000ull);
        // Set before the call, so a kept answer and a new one differ wherever the step must tell
        // them apart.
        probe.mAnswer = step.mAnswerNow;
        EXPECT_EQ(SI_IsConnectedToWeb(), step.mReachable) << step.mAtMs;
        EXPECT_EQ(probe.mChecks, step.mChecks) << step.mAtMs;
    }
    // Removes the pointer to the local probe before it goes out of scope.
    SI_SetReachabilityProbe(nullptr, nullptr);
    // The last step left false as the kept answer. Without this reset the check below would get
    // that and say nothing about the case without a host.
    SI_ResetReachability();
    // Without a watched host the web is not reachable: nothing is probed.
    EXPECT_FALSE(SI_IsConnectedToWeb());
    SI_ResetReachability();
}

TEST(SysInfoScreenshot, TheFileNameFollowsTheFolder)
{
    CTempSaveFolder save;
    // Null and an empty folder both choose Documents in the save folder. Each follows a case with
    // a folder set, so they also show that the earlier setting is replaced.
    const struct {
        const char* mFolder;
        std::string mName;
    } cases[] = {
        {"a/b", "a/b/LastScreenGrab.jpg"},
        {nullptr, save.Path() + "Documents/LastScreenGrab.jpg"},
        {"/x", "/x/LastScreenGrab.jpg"},
        {"", save.Path() + "Documents/LastScreenGrab.jpg"},
    };
    for (const auto& c : cases) {
        SI_SetScreenshotPath(c.mFolder);
        EXPECT_EQ(TText(SI_GetLastScreenshotFilename()).Str(), c.mName);
    }
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F to share a suite name, and
// the file name test above needs no fixture.
class SysInfoScreenshotGL : public qortest::CGLTest {};

TEST_F(SysInfoScreenshotGL, TheFrameIsWrittenTopDownOnlyWhileRequested)
{
    CTempSaveFolder save;
    SI_SetScreenshotPath(save.Path().c_str());
    const std::string file = save.Path() + "/LastScreenGrab.jpg";
    const auto& gl = qor::sal::gles::GL();
    // Red in the top half of the picture (the upper rows of GL), blue below.
    gl.Enable(GL_SCISSOR_TEST);
    // Clearing obeys the scissor box, so each clear colours just its half. GL counts rows from the
    // bottom, which makes y = kSize / 2 the start of the upper half.
    gl.Scissor(0, kSize / 2, kSize, kSize / 2);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Scissor(0, 0, kSize, kSize / 2);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);

    // Without a request SI_GetScreenshot must return false and write no file. A request left by an
    // earlier test would break both checks.
    SI_ClearScreenshotRequest();
    EXPECT_FALSE(SI_GetScreenshot());
    EXPECT_FALSE(SI_HaveLastScreenshot());

    SI_RequestScreenshot();
    ASSERT_TRUE(SI_GetScreenshot());
    EXPECT_TRUE(SI_ScreenshotRequested()); // stays until cleared
    ASSERT_TRUE(SI_HaveLastScreenshot());
    std::string jpeg;
    // Reads at most 1 << 20 bytes, one mebibyte.
    ASSERT_TRUE(qor::platformlibs::ReadWholeFile(file, 1 << 20, jpeg));
    tjhandle decoder = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &w, &h,
                                  &sub, &space),
              0);
    // The size has to match before the rows near the edges are indexed below.
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
    // Three bytes a pixel, matching TJPF_RGB; the pitch of 0 given to the decoder means rows
    // packed without gaps.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    ASSERT_EQ(tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgb.data(), w, 0,
                            h, TJPF_RGB, 0),
              0);
    tjDestroy(decoder);
    // The middle pixel of the fifth row, well away from the colour border where JPEG smears. Rows
    // in the file run from the top, while GL reads from the bottom, so red here shows that the
    // picture was turned over.
    const unsigned char* top = &rgb[(4 * w + w / 2) * 3];
    const unsigned char* bottom = &rgb[((h - 4) * w + w / 2) * 3];
    // JPEG is lossy, so pure red need not come back as exactly 255, 0, 0; the limits leave room
    // for that.
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);

    SI_RemoveLastScreenshot();
    EXPECT_FALSE(SI_HaveLastScreenshot());
    SI_RemoveLastScreenshot(); // no file: nothing to do
    SI_ClearScreenshotRequest();
    // Null brings the default folder back, so later tests do not use this test's folder.
    SI_SetScreenshotPath(nullptr);
}

} // namespace
