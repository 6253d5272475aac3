// The social-network post: its steps, its texts per mode, the stars and the
// device, and "PUBLISHED" once a visit.
#include "game/menus/ZFFacebookModule.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Records what the module asks of the social library. SignIn counts its calls and, while
// mCompletesSignIn holds, signs in at once, so the next look at IsSignedIn succeeds.
class CFakeSocial final : public ISocialLibrary {
public:
    std::int32_t GetNewCrossSellCount() const override { return 0; }
    bool IsSignedIn() const override { return mSignedIn; }
    void SignIn() override
    {
        ++mSignIns;
        mSignedIn = mCompletesSignIn;
    }
    bool Post(const TSocialPost& post) override
    {
        // The texts are kept in a fixed order, which the tests index: 0 name, 1 link, 2 caption, 3
        // description, 4 picture, 5 picture link.
        mPosts.push_back({post.mName, post.mLink, post.mCaption, post.mDescription, post.mPicture, post.mPictureLink});
        return true;
    }
    bool mSignedIn = false;
    bool mCompletesSignIn = true;
    int mSignIns = 0;
    std::vector<std::vector<std::string>> mPosts;
};

class CFakeDevice final : public IDeviceInfo {
public:
    explicit CFakeDevice(std::int32_t platform) : mPlatform(platform) {}
    std::int32_t GetPlatform() const override { return mPlatform; }
    std::int32_t mPlatform;
};

class FacebookTest : public MenuTest {
protected:
    CFakeSocial mSocial;
    // Platform 6 gives the device text iPhone that the caption test expects in the post's name.
    CFakeDevice mDevice{6};
};

TEST_F(FacebookTest, SignedInTheDialogOpensOnTheThirdUpdateAndPublishedIsRaisedOnceOnTheFifth)
{
    mSocial.mSignedIn = true;
    CZFFacebookModule post(mHost, &mSocial, &mDevice);
    post.SetStoreLinks("https://example.invalid/store", "https://example.invalid/icon.png");
    // The second visit reuses the same module, so it passes only if OnEnter starts the steps over
    // and lets the post and the action happen again.
    for (int visit = 0; visit < 2; ++visit) {
        mHost.mLog.clear();
        mSocial.mPosts.clear();
        post.OnEnter();
        // Updates one and two do not post, the third does, the fourth logs nothing and the fifth
        // logs the action; twenty more must add nothing.
        Step(post, 2);
        EXPECT_TRUE(mSocial.mPosts.empty());
        Step(post);
        ASSERT_EQ(mSocial.mPosts.size(), 1u);
        Step(post);
        EXPECT_TRUE(mHost.mLog.empty());
        Step(post);
        EXPECT_EQ(mHost.mLog, std::vector<std::string>{"action published"});
        Step(post, 20);
        EXPECT_EQ(mHost.mLog.size(), 1u) << "once a visit";
    }
    EXPECT_EQ(mSocial.mSignIns, 0);
    const std::vector<std::string>& sent = mSocial.mPosts[0];
    EXPECT_EQ(sent[1], "https://example.invalid/store");
    EXPECT_EQ(sent[3], "");
    EXPECT_EQ(sent[4], "https://example.invalid/icon.png");
    EXPECT_EQ(sent[5], sent[1]);
}

TEST_F(FacebookTest, ASignInThatNeverCompletesWaitsWithoutPostingOrPublishing)
{
    CZFFacebookModule seamed(mHost); // the stand-ins: nobody ever signs in
    seamed.OnEnter();
    // Fifty updates are far beyond the five a signed-in visit needs, so the module is really held
    // at the sign-in step.
    Step(seamed, 50);
    EXPECT_EQ(seamed.GetStep(), CZFFacebookModule::EStep::WaitSignIn);
    EXPECT_TRUE(mHost.mLog.empty());

    mSocial.mCompletesSignIn = true;
    CZFFacebookModule post(mHost, &mSocial, &mDevice);
    post.OnEnter();
    // The first update calls SignIn, which completes inside the call, so two more are enough to
    // post on the third update, just as when already signed in.
    Step(post);
    EXPECT_EQ(mSocial.mSignIns, 1);
    Step(post, 2);
    EXPECT_EQ(mSocial.mPosts.size(), 1u);
}

TEST_F(FacebookTest, TheCaptionTellsTheModeScoreAndStarsAndTheNameTheDevice)
{
    struct TCase {
        EGameMode mMode;
        const char* mCaption;
    };
    mModes.mChallenge.mCurrentChallenge = 0;
    mModes.mChallenge.mAccumulatedScore = 950;
    mModes.mEndurance.mAccumulatedScore = 12;
    mModes.mTimeAttack.mCurrentChallenge = 2;
    // Stored in milliseconds: 83450 is the 83.45 s converted below for the expected text.
    mModes.mTimeAttack.mAccumulatedTime = 83450;
    const std::string time = CZFGameModes::ConvertTimeToStrId(83.45f).c_str();
    const TCase cases[] = {
        {EGameMode::Challenge, "I just got a score of 950 points in Challenge 1 - 0/3 Stars!"},
        {EGameMode::Endurance, "I just got a score of 12 points in Endurance - 0/3 Stars!"},
        {EGameMode::WaveTest, "I just got a score of [unknown score] in [unknown mode] - 1/3 Stars!"},
    };
    CZFFacebookModule post(mHost, &mSocial, &mDevice);
    for (const TCase& c : cases) {
        mModes.mMode = c.mMode;
        EXPECT_EQ(post.MakePost().mCaption, c.mCaption);
    }
    mModes.mMode = EGameMode::TimeAttack;
    // Challenges count from 0 inside and from 1 in the text, so index 2 reads Challenge 3.
    EXPECT_EQ(post.MakePost().mCaption, "I just got a score of " + time + " in Challenge 3 (Time Attack) - 0/3 Stars!");
    EXPECT_EQ(post.MakePost().mName, "I'm a fan of Brevinar on iPhone");

    // The stars are three minus the skate level, but not below zero: level 0 gives 3, level 3
    // gives 0 and level 4 still gives 0.
    const std::pair<std::uint32_t, int> stars[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}};
    for (const auto& [skate, count] : stars) EXPECT_EQ(CZFFacebookModule::StarsOf(skate), count) << skate;
    const std::pair<int, const char*> devices[] = {
        {4, "iPod Touch"}, {5, "iPhone"}, {8, "iPhone"}, {9, "iPad"}, {-3, "iPod Touch"}};
    for (const auto& [platform, text] : devices)
        EXPECT_STREQ(CZFFacebookModule::DeviceText(platform), text) << platform;
}

} // namespace
} // namespace menutest
