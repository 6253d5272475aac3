// The animation event dispatcher: once per registration across passes,
// clearing and purging, registrations made during a pass, and the reached
// events of a looping animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gut_fixture.h"

#include "gfx/api/animation/CHierarchyAnimBase.h"
#include "gut/anm/CAnimEventDispatcher.h"

namespace {

using namespace guttest;
using qor::CAnimEventDispatcher;
using qor::gfxAnimation;
using qor::TAnimEvent;

// Tests that time-based animation callbacks run when a dispatch pass follows the update that
// reached their time. A test registers a tag for a time in a 500 ms animation, advances the
// animation with Step, then calls Dispatch. Step alone calls nobody: the recorder's list changes
// during the dispatcher's pass, which hands each tag back as user data. The recorder can also
// register from inside its own callback, so it needs the dispatcher pointer that SetUp stores.
struct CRecorder {
    void OnEvent(gfxAnimation anim, const TAnimEvent& event, const qor::dtl::any& user)
    {
        // The typed lookup gives a null pointer when the user data holds no int; such a call is
        // recorded as -1.
        const int* tag = user.get<int>();
        mCalls.push_back(tag ? *tag : -1);
        mLast = event;
        if (mAgain) {
            // Cleared before registering, so the later call with tag 99 does not register yet
            // again.
            mAgain = false;
            mAgainId =
                mDispatcher->RegisterOnAnimTime(Callback(), anim, event.mInstance, event.mEventTime, qor::dtl::any(99));
        }
    }
    // Bound to this object's address, so the recorder must stay in place while a registration is
    // pending.
    CAnimEventDispatcher::TCallback Callback() { return qor::dtl::bind_method<&CRecorder::OnEvent>(this); }

    std::vector<int> mCalls;
    TAnimEvent mLast;
    CAnimEventDispatcher* mDispatcher = nullptr;
    bool mAgain = false;
    int mAgainId = 0;
};

class Dispatcher : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        mRec.mDispatcher = &mDispatcher;
        auto* anim = qor::vyn::mem::New<qor::gfx::CHierarchyAnim>();
        mAnim = gfxAnimation(anim);
        ASSERT_TRUE(anim->Init(mTree.root));
        mWalk = &Load(HipsDoc({}), "walk"); // 500 ms
        mInstance = mAnim.SetAnimation(RefOf(*mWalk), Info());
        ASSERT_EQ(mInstance, 1);
    }
    void TearDown() override
    {
        // Pending listeners refer to mRec and hold the animation, so they go first. mAnim is then
        // emptied by hand because members are destroyed only after the base TearDown has run.
        mDispatcher.Clear();
        mDispatcher.Dispatch();
        mAnim = gfxAnimation();
        CGutTest::TearDown();
    }
    void Step(int ms) { mAnim.Get()->Update(ms); }
    // Every registration shares one callback, so the tag tells the calls apart.
    int Register(int ms, int tag)
    {
        return mDispatcher.RegisterOnAnimTime(mRec.Callback(), mAnim, mInstance, ms, qor::dtl::any(tag));
    }

    Tree mTree;
    CAnimEventDispatcher mDispatcher;
    CRecorder mRec;
    gfxAnimation mAnim;
    CTestAnim* mWalk = nullptr;
    int mInstance = 0;
};

TEST_F(Dispatcher, EachRegistrationFiresOnce)
{
    const int a = Register(100, 1);
    const int b = Register(100, 2);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(Register(100, 3) > b, true);
    Step(50);
    mDispatcher.Dispatch();
    EXPECT_TRUE(mRec.mCalls.empty());
    Step(100);
    // The scene's pass and an explicit one in the same frame: once.
    mDispatcher.OnSceneUpdate(qor::gfxScene(), 16);
    mDispatcher.Dispatch();
    EXPECT_EQ(mRec.mCalls, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mRec.mLast.mInstance, mInstance);
    EXPECT_EQ(mRec.mLast.mEventTime, 100);
    // Looping back over the time raises the events again: nobody is called.
    for (int i = 0; i < 5; ++i) {
        // Five steps of 200 take the clock from 150 to 1150 ms, past 100 again at 600 and 1100.
        Step(200);
        mDispatcher.Dispatch();
    }
    EXPECT_EQ(mRec.mCalls.size(), 3u);
    EXPECT_EQ(mDispatcher.GetListenerCount(), 0u);
}

TEST_F(Dispatcher, ClearUnregisterAndPurge)
{
    // Nothing for an instance the animation does not have, an empty
    // callback, or an empty animation.
    EXPECT_EQ(mDispatcher.RegisterOnAnimTime(mRec.Callback(), mAnim, 42, 10, qor::dtl::any(0)), 0);
    EXPECT_EQ(mDispatcher.RegisterOnAnimTime(CAnimEventDispatcher::TCallback(), mAnim, mInstance, 10, qor::dtl::any()),
              0);
    EXPECT_EQ(mDispatcher.RegisterOnAnimTime(mRec.Callback(), gfxAnimation(), mInstance, 10, qor::dtl::any()), 0);
    EXPECT_EQ(mDispatcher.GetListenerCount(), 0u);

    const int a = Register(10, 1);
    (void)Register(20, 2);
    // Both registrations have an equal callback and instance; the id limits the removal to tag 1.
    mDispatcher.UnregisterOnAnimTime(mRec.Callback(), mAnim, mInstance, a);
    Step(100);
    mDispatcher.Dispatch();
    EXPECT_EQ(mRec.mCalls, std::vector<int>{2});

    (void)Register(300, 3);
    mDispatcher.Clear();
    // From 100 to 400 ms, so the cleared listener's time of 300 is really passed.
    Step(300);
    mDispatcher.Dispatch();
    EXPECT_EQ(mRec.mCalls, std::vector<int>{2});
    EXPECT_EQ(mDispatcher.GetListenerCount(), 0u);

    // When everybody else drops the animation, its listener goes.
    (void)Register(450, 4);
    EXPECT_EQ(mDispatcher.GetListenerCount(), 1u);
    // The fixture's handle goes, leaving the dispatcher's listener as the holder; the next pass
    // drops it uncalled.
    mAnim = gfxAnimation();
    mDispatcher.Dispatch();
    EXPECT_EQ(mDispatcher.GetListenerCount(), 0u);
    EXPECT_EQ(mRec.mCalls, std::vector<int>{2});
}

TEST_F(Dispatcher, RegistrationsMadeDuringAPassWaitForTheirOwnEvent)
{
    (void)Register(100, 1);
    mRec.mAgain = true;
    Step(150);
    mDispatcher.Dispatch();
    EXPECT_EQ(mRec.mCalls, std::vector<int>{1});
    EXPECT_NE(mRec.mAgainId, 0);
    // From 150 to 650 ms, which passes 100 of the second lap at 600.
    Step(500); // the next lap reaches 100 again
    mDispatcher.Dispatch();
    EXPECT_EQ(mRec.mCalls, (std::vector<int>{1, 99}));
}

TEST_F(Dispatcher, LoopingAnimationsKeepABoundedEventList)
{
    (void)Register(50, 1);
    // Every lap raises the event again, thousands of times.
    for (int lap = 0; lap < 2000; ++lap) {
        Step(500);
        // Registered after this lap's step, so a listener added late must still be served once
        // many events have gone through the list.
        if (lap == 1500) (void)Register(250, 2);
        mDispatcher.Dispatch();
    }
    int count = 0;
    (void)mAnim.GetEvents(count);
    EXPECT_LE(count, static_cast<int>(qor::anm::CFadeQueue::kMaxFired));
    EXPECT_GT(mAnim.GetEventsBase(), 0u);
    EXPECT_EQ(mRec.mCalls, (std::vector<int>{1, 2}));
}

} // namespace
