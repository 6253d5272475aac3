// The engine frame: the order of a render pass, the scaled update, the
// callback lists, the resolution stack, debug keys and process tuning, and
// the frame under a paused scheduler.
#include "engine_fixture.h"

#include "GLRecorder.h"
#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "gut/anm/CStateMachineMgr.h"
#include "sal/display/IDisplay.h"
#include "snd/base/ChannelBase.h"
#include "snd/soft/Device.h"
#include "sal/display/CReferenceResolution.h"
#include "vyn/InputEvents.h"
#include "vyn/time/ManualTimeSource.h"

namespace qor::enginetest {
namespace {

// Each test begins with a running engine and an empty trace, so the traces compared below hold
// what the test itself set off.
class EngineFrame : public CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        ASSERT_TRUE(Start(".ClearColor [ 0.25 0.5 0.75 1.0 ]"));
        // The trace is shared by the whole program and startup writes to it, for instance when the
        // render interface is created. Without this the exact comparisons would begin with those
        // entries.
        Trace().clear();
    }

    // A game object hooking into the frame.
    struct THook {
        // Pre reads the scene and the sound device through this pointer, so it has to be set
        // before the hook is registered there.
        CEngine* mEngine = nullptr;
        std::string mName;
        std::vector<unsigned int> mElapsed;
        THook* mAddOnCall = nullptr;  // registers this one as a pre-render callback when called
        THook* mDropOnCall = nullptr; // unregisters this one when called
        // The name is noted before the lists are touched, so in the trace this hook stands before
        // one it adds. The scene and sound state are read on entry and show what the engine had
        // finished before it called the game.
        void Pre(unsigned int elapsed)
        {
            Trace().push_back(mName);
            mElapsed.push_back(elapsed);
            // What has happened by the time the game draws.
            mSceneRenderLead = mEngine->GetScene().Get()->GetRenderLead();
            mSoundUpdates = static_cast<snd::CDevice*>(mEngine->GetSndDevice().Get())->GetUpdateCount();
            // This changes the callback list while the engine is walking through it, which the
            // engine has to withstand.
            if (mAddOnCall) mEngine->RegisterOnPreRenderCallback(CEngine::TCallback(mAddOnCall, &THook::Pre));
            if (mDropOnCall) mEngine->UnRegisterOnPreRenderCallback(CEngine::TCallback(mDropOnCall, &THook::Pre));
        }
        void Post(unsigned int elapsed)
        {
            Trace().push_back(mName);
            mElapsed.push_back(elapsed);
        }
        int mSceneRenderLead = 0;
        unsigned int mSoundUpdates = 0;
    };

    // A delegate holds the address of its hook. Callers therefore bind it to their own variable
    // after this returns, and that variable must stay in place for as long as frames run.
    THook Hook(const char* name)
    {
        THook hook;
        hook.mEngine = &mEngine;
        hook.mName = name;
        return hook;
    }
};

TEST_F(EngineFrame, RenderRunsGameDrawingBeforeTheClearAndPresentsLast)
{
    THook pre = Hook("pre");
    THook post = Hook("post");
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&pre, &THook::Pre));
    mEngine.RegisterOnRenderCallback(CEngine::TCallback(&post, &THook::Post));

    // Debug drawing asked for before the frame is dropped with the frame.
    mEngine.GetDebugObj().DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec4<float>(1, 1, 1, 1));
    // Puts the batch into a state other than the one a frame leaves behind, so that the checks for
    // blend mode 1 and modulation after the frame prove a reset.
    mEngine.GetSpriteBatchObj().SetMode(0, false);

    mEngine.Render(16, mScheduler);
    // The GUI draws the scene (through its render service) after the render
    // callbacks, and the frame is presented last.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"pre", "begin", "clear", "post", "scene", "end"}));
    EXPECT_EQ(pre.mSceneRenderLead, 16) << "the scene is updated for drawing first";
    // The sound device was already updated once when the game's callback ran, so that update also
    // comes before the game draws.
    EXPECT_EQ(pre.mSoundUpdates, 1u);
    // Drawing moves the scene forward by the frame's 16 ms in a single step, without any logic
    // update having run.
    EXPECT_EQ(mClock.mCalls, 1);
    EXPECT_EQ(mClock.mTime, 16);
    EXPECT_EQ(pre.mElapsed, std::vector<unsigned int>{16});
    EXPECT_EQ(post.mElapsed, std::vector<unsigned int>{16});
    ASSERT_TRUE(mRenderer);
    EXPECT_EQ(mRenderer->mCamera, mEngine.GetCamera().Get()) << "the scene is drawn from the engine's camera";
    // After the GUI: the sprite batch is emptied and set for the next frame,
    // the debug drawing forgotten.
    EXPECT_EQ(mEngine.GetSpriteBatchObj().Get()->GetBlendMode(), 1u);
    EXPECT_TRUE(mEngine.GetSpriteBatchObj().Get()->GetModulate());
    EXPECT_FALSE(mEngine.GetDebugObj().Get()->HasContent());
    // The clear: the configured colour, depth 1, stencil 0, every buffer.
    EXPECT_EQ(mGraphics.mColor, gal::TColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FLOAT_EQ(mGraphics.mDepth, 1.0f);
    EXPECT_EQ(mGraphics.mStencil, 0u);
    EXPECT_EQ(mGraphics.mFlags, 0xFFFFu);
}

// A frame its display will not show runs every step of a drawn one, the
// scene's drawing included, but no clear or draw call reaches the library;
// the next frame it shows is drawn in full. A frame that something must
// read (a screenshot waiting, a delayed picture) is drawn all the same.
TEST_F(EngineFrame, AFrameNobodyLooksAtRunsItsDrawingWithoutTheLibrarysDraws)
{
    THook pre = Hook("pre");
    THook post = Hook("post");
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&pre, &THook::Pre));
    mEngine.RegisterOnRenderCallback(CEngine::TCallback(&post, &THook::Post));
    ASSERT_NE(mGraphics.mDisplay, nullptr);
    // The same steps are expected in each case, because the graphics layer is called in the same
    // way whether or not the draws are skipped. Skipping shows in the recorded library calls
    // alone.
    const std::vector<std::string> steps = {"pre", "begin", "clear", "post", "scene", "end"};
    // A frame is drawn when it is wanted or when it must be read. Of the three cases only the one
    // with neither skips its draws.
    const struct {
        const char* what;
        bool wanted, mustDraw, drawn;
    } cases[] = {
        {"a frame not wanted", false, false, false},
        {"a frame wanted", true, false, true},
        {"a frame not wanted that must be read", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mGraphics.mDisplay->SetFrameWanted(c.wanted);
        // Makes MaySkipDraws of the recording layer answer false, whatever the display wants.
        mGraphics.mMustDraw = c.mustDraw;
        Trace().clear();
        mEngine.GetDebugObj().DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec4<float>(1, 1, 1, 1));
        // The frame number is read before rendering, since it has to go up by one even when
        // nothing is drawn.
        const std::uint32_t frame = mGraphics.Api()->GetRenderTarget()->GetFrame();
        ::qortest::CGLRecorder gl;
        mEngine.Render(16, mScheduler);
        EXPECT_EQ(Trace(), steps);
        EXPECT_EQ(gl.Count("Clear") != 0, c.drawn);
        EXPECT_EQ(gl.Count("Finish") != 0, c.drawn) << "the headless present waits for the drawing";
        EXPECT_EQ(mGraphics.Api()->GetRenderTarget()->GetFrame(), frame + 1) << "counted as a frame all the same";
        EXPECT_FALSE(mEngine.GetDebugObj().Get()->HasContent()) << "what was queued goes with the frame";
    }
    // The last case leaves the display at not wanted, so this is put back before the engine is
    // torn down.
    mGraphics.mDisplay->SetFrameWanted(true);
}

TEST_F(EngineFrame, WithoutARenderTargetTheFrameStopsAfterThePreRenderCallbacks)
{
    THook pre = Hook("pre");
    THook post = Hook("post");
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&pre, &THook::Pre));
    mEngine.RegisterOnRenderCallback(CEngine::TCallback(&post, &THook::Post));
    // BeginFrame of the recording layer still notes begin but now returns false, and the engine
    // has to stop there. Neither clear nor end may follow a frame that did not begin.
    mGraphics.mHasTarget = false;

    mEngine.Render(16, mScheduler);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"pre", "begin"})) << "no GUI, so no scene drawn";
    // The scene's step and the sound update come before BeginFrame, so they also happen in a frame
    // that cannot be drawn.
    EXPECT_EQ(mEngine.GetScene().Get()->GetRenderLead(), 16);
    EXPECT_EQ(static_cast<snd::CDevice*>(mEngine.GetSndDevice().Get())->GetUpdateCount(), 1u);
}

TEST_F(EngineFrame, RenderOnAnEndedEngineDoesNothing)
{
    mEngine.End();
    // Cleared after End, so that whatever is noted while the engine shuts down is not blamed on
    // Render. The fixture calls End once more afterwards, so a second End has to be harmless.
    Trace().clear();
    mEngine.Render(16, mScheduler);
    mEngine.UpdateScene(MakeStepRecord(50));
    EXPECT_TRUE(Trace().empty());
}

// expected is the sum of the steps that reach the scene clock, in milliseconds. It is signed,
// since a negative scale runs the scene backwards.
struct TScaleCase {
    float scale;
    unsigned int elapsed;
    long long expected;
};

class EngineUpdateScale : public EngineFrame, public ::testing::WithParamInterface<TScaleCase> {};

TEST_P(EngineUpdateScale, AdvancesTheSceneByTheScaledTimeTruncated)
{
    mEngine.SetTimeScale(GetParam().scale);
    mEngine.UpdateScene(MakeStepRecord(GetParam().elapsed));
    EXPECT_EQ(mClock.mTime, GetParam().expected);
    EXPECT_EQ(mEngine.GetScene().Get()->GetRenderLead(), 0) << "the update does not draw";
}

// Fractions are cut towards zero: 33 at 0.3 is 9.9 and gives 9, and at -0.3 it gives -9, not -10.
// Products too large for a signed 32-bit step stop at 2147483647, for a huge scale as well as for
// a huge elapsed time.
INSTANTIATE_TEST_SUITE_P(Cases, EngineUpdateScale,
                         ::testing::Values(TScaleCase{1.0f, 50, 50}, TScaleCase{0.5f, 50, 25},
                                           TScaleCase{-1.0f, 50, -50}, TScaleCase{0.3f, 33, 9},
                                           TScaleCase{-0.3f, 33, -9}, TScaleCase{1e30f, 50, 2147483647},
                                           TScaleCase{1.0f, 0xFFFFFFFFu, 2147483647}));

TEST_F(EngineFrame, CallbackListsHoldEachDelegateOnceInOrder)
{
    THook a = Hook("a");
    THook b = Hook("b");
    const CEngine::TCallback ca(&a, &THook::Pre);
    const CEngine::TCallback cb(&b, &THook::Pre);
    mEngine.RegisterOnPreRenderCallback(ca);
    mEngine.RegisterOnPreRenderCallback(cb);
    mEngine.RegisterOnPreRenderCallback(ca);
    EXPECT_EQ(mEngine.GetPreRenderCallbacks().size(), 2u);
    // The lookup returns the position in the list, or the size of the list when the delegate is
    // not in it. A caller has to compare with the size, since 0 is a valid position and also the
    // answer of an empty list.
    EXPECT_EQ(mEngine.FindOnPreRenderCallback(ca), 0);
    EXPECT_EQ(mEngine.FindOnPreRenderCallback(cb), 1);
    EXPECT_EQ(mEngine.FindOnRenderCallback(ca), 0) << "the other list is empty: its size";

    THook c = Hook("c");
    const CEngine::TCallback cc(&c, &THook::Pre);
    EXPECT_EQ(mEngine.FindOnPreRenderCallback(cc), 2);
    // Removing a delegate that was never added changes nothing, although the position found for it
    // is the size, one past the last entry.
    mEngine.UnRegisterOnPreRenderCallback(cc);
    EXPECT_EQ(mEngine.GetPreRenderCallbacks().size(), 2u);
    mEngine.UnRegisterOnPreRenderCallback(ca);
    // The list closes up after a removal and keeps its order, so b moves from position 1 to 0.
    // Positions must not be kept across a removal.
    EXPECT_EQ(mEngine.FindOnPreRenderCallback(cb), 0);

    const CEngine::TCallback post(&a, &THook::Post);
    mEngine.RegisterOnRenderCallback(post);
    mEngine.RegisterOnRenderCallback(post);
    EXPECT_EQ(mEngine.GetRenderCallbacks().size(), 1u);
    EXPECT_EQ(mEngine.FindOnRenderCallback(post), 0);
    mEngine.UnRegisterOnRenderCallback(post);
    EXPECT_EQ(mEngine.GetRenderCallbacks().size(), 0u);
}

TEST_F(EngineFrame, ACallbackAddedDuringThePassRunsInTheSamePass)
{
    THook first = Hook("first");
    THook added = Hook("added");
    // The list grows from one entry to two during the walk. A pass that fixed the number of
    // entries at its start would miss the new one.
    first.mAddOnCall = &added;
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&first, &THook::Pre));
    mEngine.Render(5, mScheduler);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first", "added", "begin", "clear", "scene", "end"}));

    // A callback may remove another one before it runs.
    Trace().clear();
    // The first pass left the added hook on the list right behind this one. It is now removed
    // while it waits for its turn, so the walk must not go by a size or an entry it read earlier.
    first.mAddOnCall = nullptr;
    first.mDropOnCall = &added;
    mEngine.Render(5, mScheduler);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first", "begin", "clear", "scene", "end"}));
}

TEST_F(EngineFrame, SetResolutionTurnsTheDisplayAndOptionallyTheReference)
{
    sal::IDisplay* display = mEngine.GetDisplay();
    // 11 by 22 serves as a marker that no mode here uses. It shows afterwards whether the
    // reference was overwritten or left alone.
    mEngine.GetReferenceResolution().SetResolution(11, 22);
    mEngine.SetResolution(1024, 768, true);
    EXPECT_EQ(display->GetOrientation(), sal::IDisplay::eLandscape);
    // With the flag set, the reference takes the size the display really has, which need not be
    // the size asked for. GetResolution is the one that reports the requested 1024.
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceWidth, display->GetWidth());
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceHeight, display->GetHeight());
    EXPECT_EQ(mEngine.GetResolution().mWidth, 1024);

    mEngine.GetReferenceResolution().SetResolution(11, 22);
    mEngine.SetResolution(768, 1024, false);
    EXPECT_EQ(display->GetOrientation(), sal::IDisplay::ePortrait);
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceWidth, 11);
    mEngine.SetResolution(500, 500, false);
    EXPECT_EQ(display->GetOrientation(), sal::IDisplay::ePortrait) << "equal sides are portrait";
    mEngine.SetResolution(-5, 0, false); // no such mode; nothing breaks
    EXPECT_EQ(display->GetOrientation(), sal::IDisplay::ePortrait);
}

TEST_F(EngineFrame, PopRestoresWhatPushSaved)
{
    sal::IDisplay* display = mEngine.GetDisplay();
    mEngine.PopResolution(); // empty: nothing
    EXPECT_EQ(mEngine.GetResolutions().size(), 0u);

    mEngine.GetReferenceResolution().SetResolution(480, 320);
    mEngine.SetResolution(480, 320, false);
    // An entry keeps the display's size together with the reference size, so both can be brought
    // back by one pop.
    mEngine.PushResolution();
    ASSERT_EQ(mEngine.GetResolutions().size(), 1u);
    EXPECT_EQ(mEngine.GetResolutions()[0].mWidth, display->GetWidth());
    EXPECT_EQ(mEngine.GetResolutions()[0].mRefWidth, 480);
    EXPECT_EQ(mEngine.GetResolutions()[0].mRefHeight, 320);

    // Turns the display and overwrites the reference, so that the pop has both to restore.
    mEngine.SetResolution(100, 200, true);
    EXPECT_EQ(display->GetOrientation(), sal::IDisplay::ePortrait);
    mEngine.PopResolution();
    EXPECT_EQ(mEngine.GetResolutions().size(), 0u);
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceWidth, 480);
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceHeight, 320);
    EXPECT_EQ(mEngine.GetResolution().mWidth, 480);
    // The saved entry holds the display's own width, as checked above. The expected orientation is
    // therefore worked out from the display's size instead of being fixed as landscape for 480 by
    // 320.
    const sal::IDisplay::EOrientation restored =
        display->GetWidth() > display->GetHeight() ? sal::IDisplay::eLandscape : sal::IDisplay::ePortrait;
    EXPECT_EQ(display->GetOrientation(), restored);
}

TEST_F(EngineFrame, SetCameraReachesSceneAndDebugDrawing)
{
    gfxScnCam camera = mEngine.GetWorld().CreateCamera(HStrNS("Other"));
    camera.SetProjectionFOV(1.0f, 2.0f, 3.0f, 4.0f, false);
    mEngine.SetCamera(camera);
    EXPECT_EQ(mEngine.GetCamera().Get(), camera.Get());
    // The camera used for drawing and the one used for culling must change together. If one kept
    // the old camera, objects would be left out by a view other than the one being drawn. The
    // debug drawing follows the same camera below.
    EXPECT_EQ(mEngine.GetSceneDrawObj().GetRenderCamera(), camera);
    EXPECT_EQ(mEngine.GetSceneDrawObj().GetCullCamera(), camera);
    EXPECT_EQ(mEngine.GetDebugObj().Get()->GetCamera(), camera.Get());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f) << "the projection is left alone";
}

// Builds an event from a plain key number. In the tests below a flags value of 1 marks the key as
// a debug key, and 0 leaves it an ordinary one.
vyn::input::TKeyboardEvent Key(unsigned int key, vyn::input::EKeyboardEventType kind, std::uint32_t flags)
{
    vyn::input::TKeyboardEvent e;
    e.mKey = static_cast<vyn::input::EKeyCode>(key);
    e.mEvent = kind;
    e.mFlags = flags;
    return e;
}

TEST_F(EngineFrame, DebugKeysActOnlyWhenMarked)
{
    using vyn::input::eKeyPressed;
    using vyn::input::eKeyReleased;
    // Key 36 needs both the mark and a press. Without the mark, or on release, the event is
    // reported as not handled and the time scale stays at 1.
    EXPECT_FALSE(mEngine.OnKeyboardEvent(Key(36, eKeyPressed, 0)));
    EXPECT_FALSE(mEngine.OnKeyboardEvent(Key(36, eKeyReleased, 1)));
    EXPECT_FLOAT_EQ(mEngine.GetTimeScale(), 1.0f);
    EXPECT_TRUE(mEngine.OnKeyboardEvent(Key(36, eKeyPressed, 1)));
    // The key turns the scale from 1 to -1, so scene time runs backwards.
    EXPECT_FLOAT_EQ(mEngine.GetTimeScale(), -1.0f);

    EXPECT_FALSE(mEngine.OnKeyboardEvent(Key(39, eKeyPressed, 1)));
    EXPECT_TRUE(Trace().empty()) << "a pressed key 39 ends nothing";
    EXPECT_TRUE(mEngine.OnKeyboardEvent(Key(37, eKeyReleased, 1)));
    EXPECT_TRUE(mEngine.OnKeyboardEvent(Key(38, eKeyReleased, 1)));

    // Key 39 gives the context up and key 40 takes it back, both on release. The frame between
    // them has no target, so it stops after begin, and the frame after key 40 runs in full. That
    // makes the seven entries compared below.
    EXPECT_TRUE(mEngine.OnKeyboardEvent(Key(39, eKeyReleased, 1)));
    mEngine.Render(1, mScheduler);
    EXPECT_TRUE(mEngine.OnKeyboardEvent(Key(40, eKeyReleased, 1)));
    mEngine.Render(1, mScheduler);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"endcontext", "begin", "initcontext", "begin", "clear", "scene", "end"}));

    // A marked key without a meaning is reported as not handled, as is a mouse event, so the event
    // stays free for others.
    EXPECT_FALSE(mEngine.OnKeyboardEvent(Key(41, eKeyReleased, 1)));
    EXPECT_FALSE(mEngine.OnMouseEvent(vyn::input::TMouseEvent()));
}

// Everything a frame's steps go by is gathered once: the clock reading the
// scheduler's pass went by, the time it covers, the screen and reference
// sizes, and the render target the frame draws into.
TEST_F(EngineFrame, TheFrameContextHoldsWhatTheStepsGoBy)
{
    mEngine.GetReferenceResolution().SetResolution(480, 320);
    mScheduler.Update(1234u);
    // The elapsed time is the caller's 16, while the clock reading is the 1234 of the scheduler's
    // last pass. Neither is worked out from the other.
    const TFrameContext frame = mEngine.MakeFrameContext(16, mScheduler);
    EXPECT_EQ(frame.mClockMs, 1234u);
    EXPECT_EQ(frame.mElapsedMs, 16u);
    EXPECT_FALSE(frame.mTimePaused);
    EXPECT_EQ(frame.mScreenWidth, mEngine.GetDisplay()->GetWidth());
    EXPECT_EQ(frame.mScreenHeight, mEngine.GetDisplay()->GetHeight());
    EXPECT_EQ(frame.mRefWidth, 480);
    EXPECT_EQ(frame.mRefHeight, 320);
    EXPECT_EQ(frame.mRenderAPI, mEngine.GetRenderAPI());
    ASSERT_NE(frame.mTarget, nullptr);
    EXPECT_EQ(frame.mTarget, mEngine.GetRenderAPI()->GetRenderTarget());

    ASSERT_TRUE(frame.mHasPreset);
    EXPECT_EQ(frame.mPreset.Renderer.get(), mRenderer.get()) << "the root's current preset";

    mScheduler.SetTimePaused(true);
    // The reading moves on to 1300 while time is paused. Steps that must stand still have to go by
    // the paused flag or the elapsed time, not by the clock.
    mScheduler.Update(1300u);
    const TFrameContext paused = mEngine.MakeFrameContext(0, mScheduler);
    EXPECT_TRUE(paused.mTimePaused);
    EXPECT_EQ(paused.mClockMs, 1300u);
}

// The sound channels go by the clock reading the frame hands the sound
// device's update, not by a clock of their own: a frame of the scheduler's
// pass at 1234 ms hands them 1.234 s, whatever the clock reads.
TEST_F(EngineFrame, TheSoundChannelsGoByTheFramesClockReading)
{
    const sndChannel channel = mEngine.GetSndDevice().GetChannel();
    ASSERT_TRUE(channel.IsOk());
    mScheduler.Update(1234u);
    mEngine.RunFrame(mEngine.MakeFrameContext(16, mScheduler));
    // The scheduler counts in milliseconds and the sound side in seconds, so 1234 becomes 1.234.
    // The device and its channel must show the same value.
    EXPECT_DOUBLE_EQ(mEngine.GetSndDevice().Get()->GetClock(), 1.234);
    EXPECT_DOUBLE_EQ(channel.Get()->GetClock(), 1.234);
    mScheduler.Update(1300u);
    // The 66 ms handed over are the difference between the two readings, 1300 - 1234. The channel
    // must follow the new reading in the next frame.
    mEngine.RunFrame(mEngine.MakeFrameContext(66, mScheduler));
    EXPECT_DOUBLE_EQ(channel.Get()->GetClock(), 1.3);
}

// The engine steps the state-machine manager it is made with, and no other:
// two managers made side by side keep their own update counts.
TEST_F(EngineFrame, TheEngineStepsOnlyTheStateMachineManagerItIsHanded)
{
    const gutStateMachineMgr mine = gutStateMachineMgr::Create();
    const gutStateMachineMgr other = gutStateMachineMgr::Create();
    ASSERT_FALSE(mine.IsEmpty());
    ASSERT_FALSE(other.IsEmpty());
    // This engine is never started with Init, so stepping its manager must not need a scene or a
    // graphics root. The engine of the fixture is made without a manager and reports null.
    CEngine engine(mine.Get());
    EXPECT_EQ(engine.GetStateMachines(), mine.Get());
    EXPECT_EQ(mEngine.GetStateMachines(), nullptr);
    engine.UpdateScene(MakeStepRecord(50));
    engine.UpdateScene(MakeStepRecord(50));
    // Two scene updates give a count of two, one step for each update, and the other manager stays
    // at 0.
    EXPECT_EQ(mine.Get()->GetUpdateCounter(), 2u);
    EXPECT_EQ(other.Get()->GetUpdateCounter(), 0u);
}

// The scene is drawn with the preset the frame hands over, not with one the
// drawing object looks up in the graphics root.
TEST_F(EngineFrame, TheSceneIsDrawnWithTheFramesPreset)
{
    mScheduler.Update(16u);
    TFrameContext frame = mEngine.MakeFrameContext(16, mScheduler);
    const dtl::CRefPtr<CRecordingRenderer> handed(vyn::mem::New<CRecordingRenderer>());
    // The renderer is replaced in the frame's own copy of the preset. The graphics root still
    // holds the fixture's renderer, so the two call counts show which preset was used.
    frame.mPreset.Renderer = dtl::CRefPtr<gfx::CRenderer>(handed.get());
    // Taken after the scheduler's update above, which may already have drawn through the root's
    // renderer. The check therefore compares with this number and not with 0.
    const int rootCalls = mRenderer->mCalls;
    Trace().clear();
    mEngine.RunFrame(frame);
    EXPECT_EQ(handed->mCalls, 1);
    EXPECT_EQ(handed->mCamera, mEngine.GetCamera().Get());
    EXPECT_EQ(mRenderer->mCalls, rootCalls) << "the root's current preset was not asked";

    // A frame whose preset has no renderer draws no scene.
    frame.mPreset.Renderer = dtl::CRefPtr<gfx::CRenderer>();
    Trace().clear();
    mEngine.RunFrame(frame);
    // A missing renderer is no error for the frame: the scene is left out, and the frame is still
    // presented once.
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "scene"), 0);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "end"), 1) << "the frame itself still ends";
}

TEST_F(EngineFrame, PriorityGoesToTheRenderProcess)
{
    mEngine.SetRenderPriority(0x2222);
    EXPECT_EQ(mEngine.GetRenderPriority(), 0x2222u);
    // The engine's own value and the scheduler's record must agree, or the setting would have no
    // effect on the order of processes. The period stays 0, as changing the priority must not
    // change how often the process runs.
    EXPECT_EQ(mScheduler.GetInfo(mEngine.GetRenderProcess())->mPriority, 0x2222u);
    EXPECT_EQ(mScheduler.GetInfo(mEngine.GetRenderProcess())->mPeriod, 0u);
}

TEST_F(EngineFrame, APausedSchedulerStopsTheUpdateButKeepsDrawing)
{
    vyn::time::CManualTimeSource clock;
    vyn::time::CScopedTimeSource scoped(clock);
    // The scheduler is started again under the manual clock, so that its first reading comes from
    // there. The engine had connected its processes to the earlier run, so it has to be ended and
    // started again too.
    mScheduler.End();
    ASSERT_TRUE(mScheduler.Init());
    mEngine.End();
    // Start also resets the scene clock and attaches it to the new scene, so the sums below begin
    // at 0.
    ASSERT_TRUE(Start(""));
    // The scene's logic update as the application's logic step runs it: a
    // fixed-step process.
    struct TLogicStep {
        CEngine* mEngine;
        void Run(unsigned int elapsed, vyn::time::CScheduler&) { mEngine->UpdateScene(MakeStepRecord(elapsed)); }
    } logic{&mEngine};
    // Steps of 50 ms are driven by passes of 25 ms, so the logic runs on every second pass while
    // drawing runs on each one.
    ASSERT_NE(mScheduler.Connect(vyn::time::CScheduler::TDelegate(&logic, &TLogicStep::Run),
                                 vyn::time::CScheduler::eFixedStep, 50, 0x3000),
              vyn::time::CScheduler::kNoProcess);
    THook pre = Hook("pre");
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&pre, &THook::Pre));

    for (int i = 0; i < 4; ++i) {
        clock.AdvanceMili(25);
        mScheduler.Update();
    }
    // The scene clock hears both logic and drawing steps. Four passes of 25 ms and two logic steps
    // of 50 ms would add up to 200 if both counted in full, so a total of 100 shows that time
    // drawn ahead is not counted again by the logic.
    EXPECT_EQ(mClock.mTime, 100);
    // Each presented frame notes one end, so this number is the number of frames drawn. It is kept
    // for comparison with the count after the pause.
    const long long drawn = std::count(Trace().begin(), Trace().end(), "end");
    EXPECT_EQ(drawn, 4);

    mScheduler.SetTimePaused(true);
    pre.mElapsed.clear();
    for (int i = 0; i < 3; ++i) {
        // The clock still advances by 75 ms in all during the pause. The frames drawn meanwhile
        // get an elapsed time of 0, so drawing does not move the scene either.
        clock.AdvanceMili(25);
        mScheduler.Update();
    }
    EXPECT_EQ(mClock.mTime, 100) << "the periodic update stands still, and drawing gets no time";
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "end"), drawn + 3) << "frames are still drawn";
    EXPECT_EQ(pre.mElapsed, (std::vector<unsigned int>{0, 0, 0}));

    mScheduler.SetTimePaused(false);
    clock.AdvanceMili(50);
    mScheduler.Update();
    // Only the 50 ms after the pause are added, giving 100 + 50 = 150. The 75 ms that went by
    // while paused are dropped and not caught up, which would have given 225.
    EXPECT_EQ(mClock.mTime, 150);
}

} // namespace
} // namespace qor::enginetest
