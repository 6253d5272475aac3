// Platform queries: the language from the environment, the device id kept in
// the save folder, and the autorotation rule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/ShellLog.h"
#include "sal/display/Display.h"
#include "sal/display/ScreenInfo.h"
#include "sal/textinput/TextQuery.h"
#include "sal/platform/DeviceQueries.h"
#include "sal/platform/Folders.h"
#include "vyn/vyn.h"
#include "quiet_log.h"

namespace {

namespace iPhone = qor::sal::app::iPhone;

// Sets (or with null unsets) an environment variable for one test.
class CEnv {
public:
    explicit CEnv(const char* name) : mName(name)
    {
        // The old value is copied into mOld, since a later setenv may invalidate the pointer that
        // getenv returned. mHad tells a variable that was unset from one that was set but empty,
        // so the destructor can restore either state.
        const char* v = std::getenv(name);
        mHad = v != nullptr;
        if (v) mOld = v;
    }
    ~CEnv() { mHad ? setenv(mName, mOld.c_str(), 1) : unsetenv(mName); }
    void Set(const char* v) { v ? setenv(mName, v, 1) : unsetenv(mName); }

private:
    // The pointer is kept, not the text, so the name must outlive the object. The callers pass
    // literals.
    const char* mName;
    std::string mOld;
    bool mHad = false;
};

TEST(PlatformQueries, TheLanguageComesFromTheFirstLocaleVariableSet)
{
    CEnv all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
    struct TCase {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // The columns stand in order of precedence. An empty variable counts as unset: with LC_ALL ""
    // the answer "ja" comes from LC_MESSAGES. The language is the part before the separator and
    // not simply two letters, so "fil_PH" gives "fil". "C", "POSIX", "12_34" and no variable at
    // all give "en".
    const TCase cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "fr"}, {"de_DE@euro", nullptr, "fr_FR", "de"},
        {"", "ja_JP.UTF-8", "fr_FR", "ja"},      {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},       {nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, "EN_us", "en"},       {nullptr, nullptr, "fil_PH", "fil"},
        {nullptr, nullptr, "english", "en"},     {nullptr, nullptr, "12_34", "en"},
    };
    for (const TCase& c : cases) {
        // The three are set anew for each row, nulls included, or a value from the row before
        // would still be there.
        all.Set(c.all);
        messages.Set(c.messages);
        lang.Set(c.lang);
        EXPECT_STREQ(iPhone::GetDefaultDisplayLanguage(), c.expected) << (c.lang ? c.lang : "(unset)");
    }
}

// Points the write path at a "save/" folder inside a new temporary folder. That folder is not
// created here: tests that need it beforehand make it with the mode they want, and the others
// leave it to the code under test.
class DeviceId : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qor_deviceid_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        // Ends with a slash because the tests append file names to it directly, as in mFolder +
        // "device.id".
        mFolder = std::string(name) + "/save/";
        ASSERT_TRUE(qor::sal::SetAppWritePath(mFolder.c_str()));
        // Drops the id held in memory, so that the next GetDeviceId has to go to the folder just
        // set.
        qor::sal::ResetDeviceId();
        qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
        mRoot = name;
    }
    void TearDown() override
    {
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
        qor::sal::ResetDeviceId();
        qor::sal::app::SetShellLogSink(nullptr);
        // One test makes the save folder read-only, and rm cannot delete entries from a folder
        // without write permission, so that is given back first. The semicolon lets rm run even if
        // chmod fails.
        const std::string cmd = "chmod -R u+w '" + mRoot + "'; rm -rf '" + mRoot + "'";
        (void)std::system(cmd.c_str());
    }
    std::string FileText()
    {
        // Reads the first line. A file that cannot be opened gives an empty string, which is no
        // valid id and so fails the comparisons.
        std::ifstream in(mFolder + "device.id");
        std::string s;
        std::getline(in, s);
        return s;
    }
    static bool IsHexId(const std::string& s)
    {
        // Upper-case digits do not count: the id must be 32 characters of 0-9 and a-f.
        return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    }
    std::string mRoot, mFolder;
};

TEST_F(DeviceId, ARandomIdIsMadeOnceAndKeptInTheSaveFolder)
{
    const std::string first = qor::sal::GetDeviceId();
    EXPECT_TRUE(IsHexId(first)) << first;
    EXPECT_EQ(FileText(), first);
    // No temporary file may be left beside the finished one.
    EXPECT_EQ(access((mFolder + "device.id.tmp").c_str(), F_OK), -1);

    qor::sal::ResetDeviceId(); // as a new run
    EXPECT_EQ(std::string(qor::sal::GetDeviceId()), first);

    // Another installation (another save folder) has another id.
    ASSERT_TRUE(qor::sal::SetAppWritePath((mRoot + "/other/").c_str()));
    // Without this reset the id already held in memory would answer for the new folder too.
    qor::sal::ResetDeviceId();
    EXPECT_NE(std::string(qor::sal::GetDeviceId()), first);
}

TEST_F(DeviceId, ADamagedFileIsReplacedByANewId)
{
    // Each text breaks the form in its own way: nothing at all, too short, the right length but
    // with upper-case letters, and 33 digits instead of 32.
    for (const char* damage : {"", "xyz", "0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789abcdef0"}) {
        // The result is ignored on purpose: from the second turn on the folder is already there.
        mkdir(mFolder.c_str(), 0700);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // GetDeviceId looks. Opening it also cuts off the id written in the turn before.
        std::ofstream(mFolder + "device.id") << damage;
        qor::sal::ResetDeviceId();
        const std::string id = qor::sal::GetDeviceId();
        EXPECT_TRUE(IsHexId(id)) << "'" << damage << "'";
        EXPECT_EQ(FileText(), id);
    }
}

TEST_F(DeviceId, APipeInPlaceOfTheFileIsNeitherReadNorWaitedFor)
{
    ASSERT_EQ(mkdir(mFolder.c_str(), 0700), 0);
    // A plain open of a pipe for reading blocks until someone opens it for writing, and nobody
    // does here. Code that treated it as a file would hang this test rather than fail it.
    ASSERT_EQ(mkfifo((mFolder + "device.id").c_str(), 0600), 0);
    const std::string id = qor::sal::GetDeviceId();
    EXPECT_TRUE(IsHexId(id));
    // FileText opens the path in the ordinary way, so it can return only because the pipe has been
    // replaced.
    EXPECT_EQ(FileText(), id) << "replaced by a file holding the new id";
}

TEST_F(DeviceId, AnUnwritableSaveFolderStillGivesOneIdForTheRun)
{
    ASSERT_EQ(mkdir(mFolder.c_str(), 0500), 0);
    // Root can write in spite of mode 0500, and the case would then not arise.
    if (access(mFolder.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore folder permissions";
    const std::string id = qor::sal::GetDeviceId();
    EXPECT_TRUE(IsHexId(id));
    // With no file to read back, the second answer must come from memory.
    EXPECT_EQ(std::string(qor::sal::GetDeviceId()), id);
    EXPECT_EQ(access((mFolder + "device.id").c_str(), F_OK), -1);
}

TEST_F(DeviceId, TheInstallSecretIsKeptOwnerOnlyApartFromTheId)
{
    // The fixture resets the device id but not the secret, so this test does so at its start and
    // again at its end.
    qor::sal::ResetInstallSecret();
    const std::string secret = qor::sal::GetInstallSecret();
    EXPECT_TRUE(IsHexId(secret)) << secret;
    EXPECT_NE(secret, std::string(qor::sal::GetDeviceId()));
    struct stat info {};
    ASSERT_EQ(stat((mFolder + "install.secret").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries. 0600
    // is read and write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    qor::sal::ResetInstallSecret(); // as a new run
    EXPECT_EQ(std::string(qor::sal::GetInstallSecret()), secret);

    // A secret others could read has leaked: it is replaced, owner-only again.
    ASSERT_EQ(chmod((mFolder + "install.secret").c_str(), 0644), 0);
    // Forces the file to be looked at again, now with mode 0644, which lets group and others read
    // it.
    qor::sal::ResetInstallSecret();
    const std::string fresh = qor::sal::GetInstallSecret();
    EXPECT_TRUE(IsHexId(fresh));
    EXPECT_NE(fresh, secret);
    ASSERT_EQ(stat((mFolder + "install.secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    qor::sal::ResetInstallSecret();
}

TEST(PlatformQueries, TheOldestHandheldModelsAreNotThisMachine)
{
    EXPECT_FALSE(qor::sal::IsIPhone3GOrLower());
    EXPECT_TRUE(qor::sal::GetBlueToohSupport());
    EXPECT_FALSE(qor::sal::InSilentProfile());
    EXPECT_FALSE(iPhone::IsIPodPlayingMusic());
}

class Autorotation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::Init(nullptr));
        qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
        // The screen must be described before the device kind is reset and the display is created,
        // since phone or tablet is decided from it.
        qor::sal::SetScreenInfo(qor::sal::TScreenInfo()); // a phone in landscape left
        iPhone::ResetDeviceKind();
        mDisplay = qor::sal::CreateDisplay();
        ASSERT_NE(mDisplay, nullptr);
        qor::sal::app::SetAppObjects(nullptr, &mView, nullptr);
        // Bound to the fixture: the hook reaches the object it was given.
        qor::sal::iPhone::OnDeviceReoriented = qor::dtl::bind_method<&Autorotation::Reoriented>(this);
    }
    void TearDown() override
    {
        // The hook is bound to this fixture object and the app objects point to mView. Both are
        // cleared here because the fixture is destroyed after the test.
        qor::sal::iPhone::OnDeviceReoriented = {};
        qor::sal::app::SetAppObjects(nullptr, nullptr, nullptr);
        qor::sal::DestroyDisplay(mDisplay);
        qor::sal::SetScreenInfo(qor::sal::TScreenInfo());
        iPhone::ResetDeviceKind();
        qor::sal::app::SetShellLogSink(nullptr);
        qor::vyn::End();
    }
    // Appends a word per call, so the string shows how often the hook ran and in which order.
    void Reoriented(bool right) { mReoriented += right ? "right " : "left "; }
    std::string mReoriented;
    qor::sal::IDisplay* mDisplay = nullptr;
    qor::sal::app::CGLView mView;
};

TEST_F(Autorotation, APhoneTurnsItsOwnFrameAndAlwaysAnswersNo)
{
    ASSERT_TRUE(iPhone::IsLandscapeLeft());
    ASSERT_FALSE(mDisplay->GetVerticalFlip());
    // The answer is no even though the phone turns: it flips its own picture, and the checks below
    // look at what that changes.
    EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, iPhone::kLandscapeRight));
    EXPECT_TRUE(mDisplay->GetVerticalFlip());
    EXPECT_FALSE(iPhone::IsLandscapeLeft()) << "the status bar turns";
    // A quarter turn, pi/2. The other landscape below is 3*pi/2 = 4.712389, half a turn away.
    EXPECT_FLOAT_EQ(mView.GetOverlayRotation(), 1.5707964f);
    EXPECT_EQ(mReoriented, "right ");

    EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, iPhone::kLandscapeLeft));
    EXPECT_FALSE(mDisplay->GetVerticalFlip());
    EXPECT_TRUE(iPhone::IsLandscapeLeft());
    EXPECT_FLOAT_EQ(mView.GetOverlayRotation(), 4.712389f);
    EXPECT_EQ(mReoriented, "right left ");

    EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, 1)); // portrait: nothing changes
    EXPECT_EQ(mReoriented, "right left ");

    qor::sal::iPhone::OnDeviceReoriented = {}; // no one to tell: the phone still turns
    EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, iPhone::kLandscapeRight));
    EXPECT_TRUE(mDisplay->GetVerticalFlip());
    EXPECT_EQ(mReoriented, "right left ");
}

TEST_F(Autorotation, AnOpenTextQueryKeepsThePhoneAsItIs)
{
    char out[8];
    qor::sal::input::TQueryParams p;
    p.mOutput = out;
    p.mOutputSize = sizeof(out);
    ASSERT_TRUE(qor::sal::input::RequestString(&p));
    // A phone answers false in either case, so this line alone proves little. The unchanged flip
    // and the empty mReoriented show that nothing turned.
    EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, iPhone::kLandscapeRight));
    EXPECT_FALSE(mDisplay->GetVerticalFlip());
    EXPECT_TRUE(iPhone::IsLandscapeLeft());
    EXPECT_EQ(mReoriented, "");
    EXPECT_FALSE(qor::sal::input::IsQueryFinished());
}

TEST_F(Autorotation, ATabletLetsEitherLandscapeThroughUnlessAutoRotationIsOff)
{
    qor::sal::TScreenInfo tablet;
    tablet.mTablet = true;
    qor::sal::SetScreenInfo(tablet);
    // The device kind is remembered, so new screen information has no effect on it until this
    // reset.
    iPhone::ResetDeviceKind();
    // 1 and 2 are refused and 3 and 4, the two landscapes, are let through.
    for (int o : {1, 2, 3, 4}) EXPECT_EQ(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, o), o >= 3) << o;

    mDisplay->SetAutoRotate(false);
    for (int o : {1, 2, 3, 4}) EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, o)) << o;
    qor::sal::SetScreenInfo(qor::sal::TScreenInfo());
    iPhone::ResetDeviceKind();
    // A phone again, with autorotation still off on the same display. False is its usual answer,
    // so the empty mReoriented below is what shows that it did not turn itself either.
    for (int o : {3, 4}) EXPECT_FALSE(iPhone::shouldAutorotateToInterfaceOrientation(mDisplay, o)) << o;
    EXPECT_EQ(mReoriented, "");
}

} // namespace
