// The system-event service: focus, resolution and graphics-context events
// turned into engine reactions, in their order, and the frame kept drawn
// while focus is lost.
#include <vector>

#include "app_fixture.h"
#include "engine_fixture.h"

#include "gut/app/Engine.h"
#include "gut/app/services/TelephonyService.h"
#include "sal/display/IDisplay.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/event/SysEvents.h"
#include "snd/base/ChannelBase.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"

namespace qor::apptest {
namespace {

using enginetest::CRecordingGraphics;
using enginetest::Trace;

// Drives a started application through single passes of its event service and reads the outcome
// from the shared Trace(). SetUp only prepares the screen. Each test calls StartApp itself, and
// until then mApp, mEngine and mService are null, so Pass and a listener's OnEvent need it first.
// Events are posted, made visible by a flush and then handled by the service. Listeners and the
// recording graphics write into the same trace, so one comparison shows the order across both.
class SysEventService : public CAppFixture {
protected:
    void SetUp() override
    {
        CAppFixture::SetUp();
        std::string why;
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does,
        // with mApp null.
        if (!enginetest::HaveHeadlessGL(why)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << why;
        sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        Trace().clear();
    }
    void TearDown() override
    {
        // The channel handle is given up before End, while the device that made it still exists.
        mChannel = sndChannel();
        if (mApp) mApp->End();
        mApp = nullptr;
        CAppFixture::TearDown();
        // The event queue is shared by the process, so what a test leaves in it is cleared before
        // the next one starts.
        sal::FlushEvents(true);
    }

    // Starts the application and registers the service with it.
    void StartApp()
    {
        mApp = vyn::mem::New<CGameApp>(&mGraphics);
        ASSERT_TRUE(mApp && mApp->Init());
        mEngine = mApp->GetEngine();
        // The device pauses and resumes every channel it made.
        mChannel = mEngine->GetSndDevice().GetChannel();
        ASSERT_TRUE(mChannel.IsOk());
        mService = vyn::mem::New<CTelephonyService>(&mApp->GetScheduler(), mApp->GetEngine());
        mApp->RegisterService(mService);
        ASSERT_TRUE(mEngine->GetScene().IsOk());
        // The clock hangs on the scene's pre-update, so mClock.mTime moves only when the scene
        // itself is updated with time.
        mEngine->GetScene().RegisterPreUpdate(gfxScene::TListener(&mClock, &enginetest::CSceneClock::OnUpdate));
        // Events and trace lines from starting up are dropped, because the tests compare Trace()
        // with exact lists.
        sal::FlushEvents(true);
        Trace().clear();
    }

    // Queues an event where the service's next pass sees it.
    static void Post(sal::EEvent kind, const CPropTable& params = CPropTable()) { sal::AddEvent(kind, params); }
    // Builds the parameter the service looks for in a focus event. The value must be stored as a
    // bool, since an int under the same name is read as a loss.
    static CPropTable Focus(bool has)
    {
        CPropTable params;
        params.Add<bool>(TPropName("AppHasFocus"), has);
        return params;
    }
    // Calls the service directly with elapsed time 0 instead of running the scheduler, so a test
    // sees the service's reactions without a whole scheduler pass around them.
    void Pass()
    {
        // What was posted becomes visible, then the service reads it.
        sal::FlushEvents(false);
        mService->Update(0, mApp->GetScheduler());
    }

    // A game object listening to events.
    struct TListener {
        SysEventService* mTest = nullptr;
        std::string mName;
        // Notes the state at the moment of the call, not after the pass. That is how a test can
        // tell whether the service called back before or after it paused time and sound.
        void OnEvent()
        {
            const bool timePaused = mTest->mApp->GetScheduler().IsTimePaused();
            const bool soundPaused = mTest->mChannel.Get()->IsPaused();
            Trace().push_back(mName + (timePaused ? " time-paused" : " time-runs") +
                              (soundPaused ? " sound-paused" : " sound-runs"));
        }
    };
    // Callbacks are bound to the listener's address, so the caller keeps the returned object in a
    // local that lives until the last pass.
    TListener Listener(const char* name)
    {
        TListener l;
        l.mTest = this;
        l.mName = name;
        return l;
    }

    // The graphics and the clock are handed over by address. As fixture members they outlive the
    // application, which TearDown ends.
    CRecordingGraphics mGraphics;
    enginetest::CSceneClock mClock;
    CGameApp* mApp = nullptr;
    CEngine* mEngine = nullptr;
    sndChannel mChannel;
    CTelephonyService* mService = nullptr;
};

TEST_F(SysEventService, IsAPerPassProcessFoundByItsType)
{
    StartApp();
    EXPECT_EQ(mApp->GetService<CTelephonyService>(), mService);
    EXPECT_EQ(mService->GetTypeId(), dtl::TypeId<CTelephonyService>());
    EXPECT_EQ(mApp->GetServiceFromName(HStrNS("telephonyservice")), mService);
    const auto* info = mApp->GetScheduler().GetInfo(mService->mProcess);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mType, vyn::time::CScheduler::eSplitStep);
    EXPECT_EQ(info->mPeriod, 0u);
    EXPECT_EQ(info->mPriority, 0x3000u);

    // The id is read before the service is deleted, since the last check needs it afterwards.
    const unsigned int id = mService->mProcess;
    // Unregistering comes before deleting, so the application is not left with a pointer to a
    // destroyed service.
    mApp->UnregisterService(mService);
    vyn::mem::Delete(mService);
    EXPECT_EQ(mApp->GetScheduler().GetInfo(id), nullptr) << "disconnected when destroyed";
}

// The two directions run in opposite order: on a loss the callback comes before the pause, on a
// return after the resume. The listener therefore writes the same line both times, and only the
// checks after each pass tell the two cases apart.
TEST_F(SysEventService, LosingFocusTellsTheCallbacksFirstThenPausesSoundAndTime)
{
    StartApp();
    TListener game = Listener("game");
    mService->AddCallback(sal::eEventFocus, CTelephonyService::TCallback(&game, &TListener::OnEvent));
    Post(sal::eEventFocus, Focus(false));
    Pass();
    EXPECT_EQ(Trace(), std::vector<std::string>{"game time-runs sound-runs"});
    EXPECT_TRUE(mApp->GetScheduler().IsTimePaused());
    EXPECT_TRUE(mChannel.Get()->IsPaused());

    Trace().clear();
    Post(sal::eEventFocus, Focus(true));
    Pass();
    EXPECT_EQ(Trace(), std::vector<std::string>{"game time-runs sound-runs"}) << "told once everything runs again";
    EXPECT_FALSE(mApp->GetScheduler().IsTimePaused());
    EXPECT_FALSE(mChannel.Get()->IsPaused());
}

// Both events are handled one by one in posting order. If the pass acted only on the latest state,
// the trace would hold one line instead of two.
TEST_F(SysEventService, LosingAndRegainingInOnePassKeepsTheOrder)
{
    StartApp();
    TListener game = Listener("game");
    mService->AddCallback(sal::eEventFocus, CTelephonyService::TCallback(&game, &TListener::OnEvent));
    Post(sal::eEventFocus, Focus(false));
    Post(sal::eEventFocus, Focus(true));
    Pass();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"game time-runs sound-runs", "game time-runs sound-runs"}));
    EXPECT_FALSE(mChannel.Get()->IsPaused());
    EXPECT_FALSE(mApp->GetScheduler().IsTimePaused());
    EXPECT_FALSE(sal::EventOccurred(sal::eEventFocus)) << "the queue is flushed";
}

TEST_F(SysEventService, AFocusEventWithoutABooleanCountsAsALoss)
{
    StartApp();
    Post(sal::eEventFocus);
    Pass();
    EXPECT_TRUE(mApp->GetScheduler().IsTimePaused());
    // Regaining focus sets time running again, so the last check shows the effect of the number
    // and not a pause left over from the first event.
    Post(sal::eEventFocus, Focus(true));
    Pass();
    CPropTable number;
    number.Add<int>(TPropName("AppHasFocus"), 1);
    Post(sal::eEventFocus, number);
    Pass();
    EXPECT_TRUE(mApp->GetScheduler().IsTimePaused());
}

// ProcessCallbacks is called without any posted event and returns how many callbacks it called.
// The same callback added twice for focus counts twice, so the trace holds 2 + 1 + 0 = 3 lines,
// with a at 0 and 1 and b at 2.
TEST_F(SysEventService, CallbacksAreCalledPerRegistrationAndKind)
{
    StartApp();
    TListener a = Listener("a");
    TListener b = Listener("b");
    const CTelephonyService::TCallback ca(&a, &TListener::OnEvent);
    mService->AddCallback(sal::eEventFocus, ca);
    mService->AddCallback(sal::eEventChangeResolution, CTelephonyService::TCallback(&b, &TListener::OnEvent));
    mService->AddCallback(sal::eEventFocus, ca);
    EXPECT_EQ(mService->ProcessCallbacks(sal::eEventFocus), 2);
    EXPECT_EQ(mService->ProcessCallbacks(sal::eEventChangeResolution), 1);
    EXPECT_EQ(mService->ProcessCallbacks(sal::eEventEndGraphics), 0);
    EXPECT_EQ(Trace().size(), 3u);
    EXPECT_EQ(Trace()[0].substr(0, 2), "a ");
    EXPECT_EQ(Trace()[2].substr(0, 2), "b ");
}

TEST_F(SysEventService, AResolutionEventResizesTheDisplayAndKeepsTheReference)
{
    StartApp();
    // The reference differs from the size sent below, so a resize that overwrote it would show up
    // as 1024 x 768.
    mEngine->GetReferenceResolution().SetResolution(480, 320);
    TListener game = Listener("game");
    mService->AddCallback(sal::eEventChangeResolution, CTelephonyService::TCallback(&game, &TListener::OnEvent));
    sal::SendChangeResolutionSignal(1024, 768);
    Pass();
    EXPECT_EQ(mEngine->GetResolution().mWidth, 1024);
    EXPECT_EQ(mEngine->GetResolution().mHeight, 768);
    // The orientation follows from the new size: 1024 is wider than 768, which gives landscape,
    // while 0 x 0 is not wider than high and gives portrait.
    EXPECT_EQ(mEngine->GetDisplay()->GetOrientation(), sal::IDisplay::eLandscape);
    EXPECT_EQ(mEngine->GetReferenceResolution().mReferenceWidth, 480);
    EXPECT_EQ(mEngine->GetReferenceResolution().mReferenceHeight, 320);
    EXPECT_EQ(Trace().size(), 1u);

    Post(sal::eEventChangeResolution); // no sizes: 0 x 0, portrait
    Pass();
    EXPECT_EQ(mEngine->GetResolution().mWidth, 0);
    EXPECT_EQ(mEngine->GetDisplay()->GetOrientation(), sal::IDisplay::ePortrait);
}

// The order is mirrored around the context: cb4 runs before it is ended, and cb5 only after it is
// initialised again. Callbacks can therefore use the context in both cases.
TEST_F(SysEventService, ContextEventsTellCallbacksWhileTheContextExists)
{
    StartApp();
    ASSERT_EQ(mEngine->GetRenderAPI(), mGraphics.Api());
    struct TContextListener {
        const char* mName;
        void On() { Trace().push_back(mName); }
    } ending{"cb4"}, back{"cb5"};
    mService->AddCallback(sal::eEventEndGraphics, CTelephonyService::TCallback(&ending, &TContextListener::On));
    mService->AddCallback(sal::eEventInitGraphics, CTelephonyService::TCallback(&back, &TContextListener::On));
    Post(sal::eEventEndGraphics);
    Post(sal::eEventInitGraphics);
    Post(static_cast<sal::EEvent>(3));
    Pass();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"cb4", "endcontext", "initcontext", "cb5"}));
    EXPECT_FALSE(sal::EventOccurred(static_cast<sal::EEvent>(3))) << "event 3 is flushed without effect";
}

TEST_F(SysEventService, FocusLossStopsTheUpdateWhileFramesAreStillDrawn)
{
    // The manual clock is in place before StartApp, so the application runs on the test's time
    // from its start and real delays cannot change the counts.
    vyn::time::CManualTimeSource clock;
    vyn::time::CScopedTimeSource scoped(clock);
    StartApp();
    vyn::time::CScheduler& scheduler = mApp->GetScheduler();
    // Unlike Pass, this runs the whole scheduler, with the service, the periodic update and the
    // frame. Nothing flushes the queue by hand here, so a posted event needs two passes to take
    // effect.
    auto pass = [&](unsigned int ms) {
        clock.AdvanceMili(ms);
        scheduler.Update();
    };
    pass(50);
    pass(50);
    ASSERT_GT(mClock.mTime, 0);

    Post(sal::eEventFocus, Focus(false));
    pass(20); // the event becomes visible
    pass(20); // the service acts on it
    ASSERT_TRUE(scheduler.IsTimePaused());
    const long long timePaused = mClock.mTime;
    // Each drawn frame leaves one "end" in the trace, so this count is the baseline for the frames
    // drawn while paused.
    const long long framesPaused = std::count(Trace().begin(), Trace().end(), "end");
    // The clock moves on by 5 x 50 = 250 ms. The scene must see none of it, yet five more frames
    // must appear.
    for (int i = 0; i < 5; ++i) pass(50);
    // Neither the periodic update nor the frames (elapsed time 0) move the
    // scene on.
    EXPECT_EQ(mClock.mTime, timePaused) << "periodic processes stop";
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "end"), framesPaused + 5) << "frames keep being drawn";

    Post(sal::eEventFocus, Focus(true));
    pass(20);
    pass(20);
    EXPECT_FALSE(scheduler.IsTimePaused());
    pass(50);
    EXPECT_GT(mClock.mTime, timePaused);
}

// With no scheduler the service connects no process, and with no engine Update returns without
// emptying the queue, so the event can still be found afterwards.
TEST(SysEventServiceAlone, WithoutAnEngineTheEventsWait)
{
    ASSERT_TRUE(vyn::Init(nullptr));
    {
        // The inner scope destroys the service and the scheduler before vyn::End runs.
        CTelephonyService service(nullptr, nullptr);
        EXPECT_EQ(service.mProcess, CTelephonyService::kNoProcess);
        vyn::time::CScheduler scheduler;
        sal::AddEvent(sal::eEventFocus, CPropTable());
        sal::FlushEvents(false);
        service.Update(0, scheduler);
        EXPECT_TRUE(sal::EventOccurred(sal::eEventFocus));
    }
    sal::FlushEvents(true);
    vyn::End();
}

// Counts its calls and, when called, takes back the registrations it is
// told to.
struct TRemover {
    // Needed only when mRemoveOnCall holds something; otherwise OnEvent never touches it and it
    // may stay null.
    CTelephonyService* mService = nullptr;
    int mCalls = 0;
    std::vector<CTelephonyService::TCallback> mRemoveOnCall;
    void OnEvent()
    {
        ++mCalls;
        for (const CTelephonyService::TCallback& c : mRemoveOnCall)
            EXPECT_TRUE(mService->RemoveCallback(sal::eEventFocus, c));
        // Emptied after use, because a second call would ask for registrations already taken back
        // and RemoveCallback would answer false.
        mRemoveOnCall.clear();
    }
    // Builds a new callback each time. Two built for the same object compare equal, which is what
    // lets RemoveCallback find the registration.
    CTelephonyService::TCallback Callback() { return dtl::bind_method<&TRemover::OnEvent>(this); }
};

// The focus list starts as a, b, a. The first removal leaves two entries and the second leaves
// only b. a is then called once for focus and once for the resolution, and b in both focus rounds,
// so each ends at 2.
TEST(SysEventServiceAlone, RemovingTakesBackOneRegistrationOfThatKind)
{
    ASSERT_TRUE(vyn::Init(nullptr));
    {
        CTelephonyService service(nullptr, nullptr);
        TRemover a, b;
        service.AddCallback(sal::eEventFocus, a.Callback());
        service.AddCallback(sal::eEventFocus, b.Callback());
        service.AddCallback(sal::eEventFocus, a.Callback());
        service.AddCallback(sal::eEventChangeResolution, a.Callback());
        EXPECT_FALSE(service.RemoveCallback(sal::eEventChangeResolution, b.Callback())) << "not of that kind";
        EXPECT_FALSE(service.RemoveCallback(sal::eEventFocus, CTelephonyService::TCallback()));
        EXPECT_TRUE(service.RemoveCallback(sal::eEventFocus, a.Callback()));
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventFocus), 2) << "one of the two stays";
        EXPECT_TRUE(service.RemoveCallback(sal::eEventFocus, a.Callback()));
        EXPECT_FALSE(service.RemoveCallback(sal::eEventFocus, a.Callback()));
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventFocus), 1);
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventChangeResolution), 1) << "the other kind keeps its own";
        EXPECT_EQ(a.mCalls, 2);
        EXPECT_EQ(b.mCalls, 2);
    }
    vyn::End();
}

// A callback may take back itself, an earlier or a later one while the
// service calls them: a later one removed is not called, and none after it
// is passed over.
TEST(SysEventServiceAlone, ACallbackMayRemoveCallbacksWhileTheyAreCalled)
{
    ASSERT_TRUE(vyn::Init(nullptr));
    {
        CTelephonyService service(nullptr, nullptr);
        TRemover a, b, c, d;
        for (TRemover* r : {&a, &b, &c, &d}) {
            r->mService = &service;
            service.AddCallback(sal::eEventFocus, r->Callback());
        }
        // b runs second, so a has already been called, b is in the middle of its call and c is
        // still to come. The round therefore calls a, b and d, which makes 3.
        b.mRemoveOnCall = {a.Callback(), b.Callback(), c.Callback()};
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventFocus), 3);
        EXPECT_EQ(a.mCalls, 1);
        EXPECT_EQ(b.mCalls, 1);
        EXPECT_EQ(c.mCalls, 0) << "removed before its turn";
        EXPECT_EQ(d.mCalls, 1) << "not passed over";
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventFocus), 1) << "only d is left";
        EXPECT_FALSE(service.RemoveCallback(sal::eEventFocus, b.Callback()));
        service.AddCallback(sal::eEventFocus, a.Callback());
        EXPECT_EQ(service.ProcessCallbacks(sal::eEventFocus), 2) << "the list was closed up, and takes new ones";
        // d was called in all three rounds: with a and b, alone, and with a once it was added
        // again.
        EXPECT_EQ(d.mCalls, 3);
    }
    vyn::End();
}

} // namespace
} // namespace qor::apptest
