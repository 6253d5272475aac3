// Fade controllers and fade players: weights over a cross-fade, output
// written oldest first with the newer animation blended over it.
#include <memory>

#include "player_fixture.h"

#include "anm/api/CFadePlayer.h"
#include "anm/api/CFadeQueue.h"
#include "anm/api/CFadeController.h"

namespace {
namespace fade_test {

using namespace playertest;
using qor::anmTransitionInfo;
using qor::anm::CFadeController;
using qor::anm::CFadeQueue;

TEST(FadeControllerTest, WeightRisesLinearlyToExactlyOne)
{
    CFadeController fade(0.2f, 0, 100);
    EXPECT_FLOAT_EQ(fade.GetWeight(), 0.2f);
    EXPECT_EQ(fade.Update(50, 1.0f), 0);
    EXPECT_FLOAT_EQ(fade.GetWeight(), 0.6f);
    EXPECT_EQ(fade.Update(60, -1.0f), 10); // the sign of the speed does not matter
    EXPECT_EQ(fade.GetWeight(), 1.0f);
    EXPECT_TRUE(fade.IsComplete());
    EXPECT_EQ(fade.Update(-500, 1.0f), 400);
    EXPECT_EQ(fade.mTime, 0);

    CFadeController delayed(0.5f, 40, 100);
    delayed.Update(30, 1.0f);
    EXPECT_FLOAT_EQ(delayed.GetWeight(), 0.5f);
    delayed.Update(0, 0.0f); // speed 0 changes nothing
    EXPECT_EQ(delayed.mTime, 30);

    // At speed 3 the end is 140 / 3 = 46 ms; the linear value misses 1 there.
    CFadeController fast(0.0f, 40, 100);
    fast.Update(46, 3.0f);
    EXPECT_EQ(fast.mEndTime, 46);
    EXPECT_EQ(fast.GetWeight(), 1.0f);

    CFadeController none(0.3f, 0, 0);
    EXPECT_TRUE(none.IsComplete());
    EXPECT_EQ(none.mSlope, 0.0f);
}

TEST(FadeControllerTest, FromTransitionOfNoAnimationIsEmpty)
{
    anmTransitionInfo info;
    info.mStartWeight = 0.4f;
    info.mFade = 0.5f;
    CFadeController fade(info, qor::res::CResRef());
    EXPECT_EQ(fade.mFadeTime, 0);
    EXPECT_EQ(fade.mSlope, 0.0f);
}

class FadeTest : public CodecTest {
protected:
    void SetUp() override
    {
        CodecTest::SetUp();
        TAnimSpec b;
        b.base = 100.0f;
        ASSERT_TRUE(LoadAnim(HipsDoc({}), *mA, Parts(), FileOf("a")));
        ASSERT_TRUE(LoadAnim(HipsDoc(b), *mB, Parts(), FileOf("b")));
        mQueue = qor::anmQueue(CFadeQueue::Create(*Parts()));
        ASSERT_NE(Q(), nullptr);
    }
    void TearDown() override
    {
        mQueue = qor::anmQueue();
        mTable = qor::CPropTable();
        // The animations' codec managers go while the codec layer is installed.
        mA.reset();
        mB.reset();
        CodecTest::TearDown();
    }
    CFadeQueue* Q() { return mQueue.Get(); }
    Vec3 Hips() { return *Entry<Vec3>(Q()->mOutput, "Positions"); }

    std::unique_ptr<CTestAnim> mA = std::make_unique<CTestAnim>();
    std::unique_ptr<CTestAnim> mB = std::make_unique<CTestAnim>();
    qor::CPropTable mTable;
    qor::anmQueue mQueue;
};

anmTransitionInfo Trans(float at, float weight, float fade)
{
    anmTransitionInfo t;
    t.mTransition = at;
    t.mStartWeight = weight;
    t.mFade = fade;
    return t;
}

Vec3 Mix(const Vec3& a, const Vec3& b, float w)
{
    return {(1 - w) * a.x + w * b.x, (1 - w) * a.y + w * b.y, (1 - w) * a.z + w * b.z};
}

TEST_F(FadeTest, CrossFadeBlendsOldestFirstThenDropsTheOlder)
{
    ASSERT_NE(Q()->Add(RefOf(*mA), Info(1.0f, false), Trans(-1.0f, 0.0f, 0.0f)), 0);
    ASSERT_NE(Q()->Add(RefOf(*mB), Info(1.0f, false), Trans(0.5f, 0.0f, 0.2f)), 0);

    Q()->Update(100); // a starts at once, alone
    EXPECT_EQ(Q()->GetNumActive(), 1u);
    EXPECT_VEC3_NEAR(Hips(), HipsPos(0.8f), 1e-4f);

    Q()->Update(200); // b starts at a's 250 ms and fades in over 100 ms
    ASSERT_EQ(Q()->GetNumActive(), 2u);
    EXPECT_FLOAT_EQ(Q()->GetActive()->GetFade().GetWeight(), 0.5f);
    EXPECT_VEC3_NEAR(Hips(), Mix(HipsPos(2.4f), HipsPos(0.4f, 100.0f), 0.5f), 1e-3f);

    Q()->Update(60); // the fade completes: a is dropped
    EXPECT_EQ(Q()->GetNumActive(), 1u);
    EXPECT_VEC3_NEAR(Hips(), HipsPos(0.88f, 100.0f), 1e-3f);
}

TEST_F(FadeTest, ZeroFadeSwitchesAtOnce)
{
    Q()->Add(RefOf(*mA), Info(), Trans(-1.0f, 0.0f, 0.0f));
    Q()->Update(100);
    Q()->Add(RefOf(*mB), Info(), Trans(-1.0f, 0.3f, 0.0f));
    Q()->Update(50);
    EXPECT_EQ(Q()->GetNumActive(), 1u);
    EXPECT_VEC3_NEAR(Hips(), HipsPos(0.4f, 100.0f), 1e-3f);
    EXPECT_EQ(Q()->GetActive()->GetFade().GetWeight(), 0.0f);
}

TEST_F(FadeTest, StartWeightAndFadeShortenedByWhatRemainsOfALoop)
{
    // a loops and is at 400 of 500 ms: a fade of 0.5 is cut to the 0.2 left.
    Q()->Add(RefOf(*mA), Info(), Trans(-1.0f, 0.0f, 0.0f));
    Q()->Update(400);
    Q()->Add(RefOf(*mB), Info(), Trans(-1.0f, 0.25f, 0.5f));
    Q()->Update(0);
    ASSERT_EQ(Q()->GetNumActive(), 2u);
    const CFadeController& fade = Q()->GetActive()->GetFade();
    EXPECT_NEAR(fade.mFadeTime, 100, 1); // 500 x (1 - 0.8) truncated
    EXPECT_FLOAT_EQ(fade.GetWeight(), 0.25f);
    EXPECT_VEC3_NEAR(Hips(), Mix(HipsPos(3.2f), HipsPos(0.0f, 100.0f), 0.25f), 1e-3f);
}

} // namespace fade_test
} // namespace
