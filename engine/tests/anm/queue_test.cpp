// The fade queue: activation, events, chain limits, accumulated root motion.
#include <memory>

#include "player_fixture.h"

#include "anm/api/CFadePlayer.h"
#include "anm/api/CFadeQueue.h"
#include "anm/api/anmState.h"

namespace {
namespace queue_test {

using namespace playertest;
using qor::anmQueue;
using qor::anmTransitionInfo;
using qor::TAnimEvent;
using qor::anm::CFadeQueue;

anmTransitionInfo Now(float fade = 0.0f)
{
    anmTransitionInfo t;
    t.mTransition = -1.0f;
    t.mFade = fade;
    return t;
}

class QueueTest : public CodecTest {
protected:
    void SetUp() override
    {
        CodecTest::SetUp();
        mQueue = anmQueue(CFadeQueue::Create(*Parts()));
        ASSERT_NE(Q(), nullptr);
    }
    void TearDown() override
    {
        mQueue = anmQueue();
        mAnims.clear(); // codec managers go while the codec layer is installed
        CodecTest::TearDown();
    }
    CTestAnim& Load(const CDoc& doc, const char* name)
    {
        mAnims.push_back(std::make_unique<CTestAnim>());
        EXPECT_TRUE(LoadAnim(doc, *mAnims.back(), Parts(), FileOf(name)));
        return *mAnims.back();
    }
    CFadeQueue* Q() { return mQueue.Get(); }
    std::vector<int> FiredIds() const
    {
        std::vector<int> ids;
        for (const TAnimEvent& e : mQueue.Get()->mFired) ids.push_back(e.mId);
        return ids;
    }

    std::vector<std::unique_ptr<CTestAnim>> mAnims;
    anmQueue mQueue;
};

TEST_F(QueueTest, EventsFireInTheStepThatReachesThem)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    const int id = Q()->Add(RefOf(a), Info(1.0f, false), Now());
    ASSERT_EQ(id, 1);
    const int atStart = Q()->RegisterAnimEvent(id, 0);
    const int atStepEnd = Q()->RegisterAnimEvent(id, 100);
    const int alsoAtStepEnd = Q()->RegisterAnimEventFromFrame(id, 0.2f); // 100 ms
    EXPECT_EQ(Q()->RegisterAnimEventFromFrame(99, 0.5f), 0);
    EXPECT_EQ(atStart, 1);

    Q()->Update(100);
    EXPECT_EQ(FiredIds(), std::vector<int>({atStart}));
    Q()->Update(100);
    // Same time: they keep the order in which they fired.
    EXPECT_EQ(FiredIds(), std::vector<int>({atStart, atStepEnd, alsoAtStepEnd}));
    const TAnimEvent& e = Q()->mFired[1];
    EXPECT_EQ(e.mType, 2);
    EXPECT_EQ(e.mInstance, id);
    EXPECT_EQ(e.mEventTime, 100);

    // Passed events of a non-looping animation stay quiet.
    Q()->Update(1000);
    EXPECT_EQ(Q()->mFired.size(), 3u);
}

TEST_F(QueueTest, LoopingAnimationFiresEveryLap)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    const int id = Q()->Add(RefOf(a), Info(), Now());
    Q()->RegisterAnimEvent(id, 50);
    for (int i = 0; i < 10; ++i) Q()->Update(100); // two laps
    EXPECT_EQ(Q()->mFired.size(), 2u);
}

TEST_F(QueueTest, ChainLimitAndBookkeeping)
{
    anmQueue empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetNumSources(), 0u);
    empty.Cancel();

    CTestAnim& a = Load(HipsDoc({}), "a");
    const int first = Q()->Add(RefOf(a), Info(), Now(0.5f));
    const int second = Q()->Add(RefOf(a), Info(), Now(0.5f));
    EXPECT_FALSE(Q()->IsFinished());
    EXPECT_TRUE(Q()->ExistsInstance(second));
    EXPECT_EQ(mQueue.GetNumWaiting(), 2u);
    Q()->Update(10);
    EXPECT_EQ(mQueue.GetNumActive(), 2u); // both start: the second fades in over the first
    EXPECT_TRUE(Q()->ExistsInstance(first));
    EXPECT_EQ(Q()->GetResourceFromID(first).GetRes(), &a);

    mQueue.SetMaxFadePlayers(1);
    Q()->Add(RefOf(a), Info(), Now(0.5f));
    Q()->Update(10);
    EXPECT_EQ(mQueue.GetNumActive(), 1u);
    EXPECT_FALSE(Q()->ExistsInstance(first));

    // Cancelled waiting entries take their registered events with them.
    const int waiting = Q()->Add(RefOf(a), Info(), Now());
    Q()->RegisterAnimEvent(waiting, 5);
    mQueue.Cancel();
    EXPECT_TRUE(mQueue.IsEmpty());
    EXPECT_TRUE(Q()->mRegistry.empty());
    EXPECT_TRUE(Q()->IsFinished());
    EXPECT_TRUE(qor::anmState(Q()).IsFinished()); // nothing active: an empty facade
}

TEST_F(QueueTest, StateFacadeFollowsTheActiveAnimation)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    TAnimSpec longer;
    longer.samples = 9;
    CTestAnim& b = Load(HipsDoc(longer), "b");
    qor::anmState state(Q());
    Q()->Add(RefOf(a), Info(), Now());
    Q()->Update(0);
    EXPECT_EQ(state.GetDuration(), 500);
    Q()->Add(RefOf(b), Info(), Now());
    Q()->Update(0);
    EXPECT_EQ(state.GetDuration(), 900);
    EXPECT_EQ(state.GetFile(), FileOf("b"));
}

// 10 units along x and 2 along z per 125 ms: after 700 ms of a looping walk
// without turns the root has moved 56 and 11.2, across the wrap at 500 ms.
TEST_F(QueueTest, RootMotionAccumulatesTheAnalyticPath)
{
    CTestAnim& walk = Load(CharDoc(5, false), "walk");
    Q()->Add(RefOf(walk), Info(), Now());
    for (int i = 0; i < 7; ++i) Q()->Update(100);
    EXPECT_NEAR(Q()->mRootTransform.mPos.x, 56.0f, 1e-3f);
    EXPECT_NEAR(Q()->mRootTransform.mPos.y, 0.0f, 1e-4f);
    EXPECT_NEAR(Q()->mRootTransform.mPos.z, 11.2f, 1e-3f);
    EXPECT_NEAR(Q()->mRootRotation.w, 1.0f, 1e-6f);
}

TEST_F(QueueTest, TurningRootAccumulatesRotation)
{
    CTestAnim& walk = Load(CharDoc(5, true), "turn");
    Q()->Add(RefOf(walk), Info(1.0f, false), Now());
    for (int i = 0; i < 4; ++i) Q()->Update(125); // to sample 4: 0.8 rad about z
    EXPECT_NEAR(Q()->mRootRotation.z, std::sin(0.4f), 1e-4f);
    EXPECT_NEAR(Q()->mRootRotation.w, std::cos(0.4f), 1e-4f);
    EXPECT_NEAR(Q()->mRootTransform.mRot[1], -std::sin(0.8f), 1e-4f);
}

// Two samples at 4000 per second last 0 ms: a looping root-motion animation
// without length must neither stall the queue nor spin in it.
TEST_F(QueueTest, LoopingAnimationWithoutLengthStillAdvances)
{
    CTestAnim& still = Load(CharDoc(2, false, 0.0f, 4000), "still");
    ASSERT_EQ(still.GetLength(), 0u);
    const int id = Q()->Add(RefOf(still), Info(), Now());
    ASSERT_NE(id, 0);
    Q()->Update(100);
    Q()->Update(100);
    EXPECT_EQ(mQueue.GetNumActive(), 1u);
    EXPECT_FALSE(Q()->IsFinished());
}

TEST_F(QueueTest, ActivationAtExactlyTheTransitionTime)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    Q()->Add(RefOf(a), Info(1.0f, false), Now());
    anmTransitionInfo half;
    half.mTransition = 0.5f;
    Q()->Add(RefOf(a), Info(1.0f, false), half);
    Q()->Update(249);
    EXPECT_EQ(mQueue.GetNumWaiting(), 1u);
    Q()->Update(1);
    EXPECT_EQ(mQueue.GetNumWaiting(), 0u);
    EXPECT_EQ(Q()->GetState()->mClock.mTime, 0);
}

// A holder can let its queue go after the module has ended (shut-down
// releases things in its own order). The module's end takes the players of
// every queue made on its parts back into the pools they came from; the
// queue keeps what waits, and starts it with players of the next module
// made on the same parts.
TEST_F(QueueTest, TheModulesEndTakesBackThePlayersOfQueuesThatOutliveIt)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    const int first = Q()->Add(RefOf(a), Info(1.0f, false), Now(0.5f));
    const int second = Q()->Add(RefOf(a), Info(1.0f, false), Now(0.5f));
    anmTransitionInfo half;
    half.mTransition = 0.5f;
    const int waiting = Q()->Add(RefOf(a), Info(1.0f, false), half);
    Q()->Update(10);
    ASSERT_EQ(mQueue.GetNumActive(), 2u); // the second fades in over the first
    ASSERT_EQ(mQueue.GetNumWaiting(), 1u);
    // More queues, one of them let go of before the end: the end reaches
    // every queue still there and none that is gone.
    anmQueue gone(CFadeQueue::Create(*Parts())), other(CFadeQueue::Create(*Parts()));
    for (const anmQueue& q : {gone, other}) {
        ASSERT_NE(q.Get()->Add(RefOf(a), Info(1.0f, false), Now()), 0);
        q.Get()->Update(10);
        ASSERT_EQ(q.GetNumActive(), 1u);
    }
    gone = anmQueue();

    DestroyModule();
    EXPECT_EQ(other.GetNumActive(), 0u);
    EXPECT_EQ(mQueue.GetNumActive(), 0u);
    EXPECT_FALSE(Q()->ExistsInstance(first));
    EXPECT_FALSE(Q()->ExistsInstance(second));
    EXPECT_TRUE(Q()->ExistsInstance(waiting));

    // The next module on the same parts.
    ASSERT_NE(MakeModule(nullptr, qor::anm::AnimCodecLayer()), nullptr);
    Q()->Update(10); // nothing plays: the waiting animation starts at once
    EXPECT_EQ(mQueue.GetNumWaiting(), 0u);
    EXPECT_EQ(mQueue.GetNumActive(), 1u);
    EXPECT_TRUE(Q()->ExistsInstance(waiting));
}

} // namespace queue_test
} // namespace
