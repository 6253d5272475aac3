// The platform shell's life cycle: when the application is created and
// started, what focus changes post, how the display link runs and stops, the
// bounded start, tilt samples and the idle timer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "sal/display/IDisplay.h"
#include "sal/app/AppDelegate.h"
#include "sal/app/AppViews.h"
#include "sal/audio/AudioOut.h"
#include "sal/audio/sdl/AudioOutSDL.h"
#include "sal/display/ScreenInfo.h"
#include "sal/event/SysEvents.h"
#include "sal/platform/DeviceQueries.h"
#include "snd/base/API.h"
#include "snd/soft/Sound.h"
#include "snd/sndHandles.h"
#include "vyn/app/IApplication.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using qor::sal::app::CAppDelegate;
namespace iPhone = qor::sal::app::iPhone;

// Calls the callbacks of CAppDelegate by hand, in the order a platform would, and checks what they
// cause. The delegate gets CreateFake, whose application counts its calls in the shared gLog; two
// fields of that log are inputs, which make creation or Init fail. Results are read from gLog,
// from the queue of system events, from the display link behind GetViewController, and from small
// recording subclasses for audio and the idle timer. Much of this state is global to the process,
// so the fixture resets it both before and after a test. Tilt samples take one step more: they
// reach a handler when the input dispatcher gathers its pending events.
struct TAppLog {
    int mCreated = 0;
    int mUpdates = 0;
    int mEnds = 0;
    bool mInitOk = true;
    bool mCreateNull = false;
};
TAppLog gLog;

// Holds no state of its own: one static object serves every test, and assigning a fresh TAppLog to
// gLog is enough to make it new.
class CFakeApp : public qor::vyn::app::IApplication {
public:
    bool Init() override { return gLog.mInitOk; }
    bool Update() override
    {
        ++gLog.mUpdates;
        return true;
    }
    void End() override { ++gLog.mEnds; }
    const char* GetApplicationName() const override { return "fake"; }
};
CFakeApp gApp;

// Counts the attempt before deciding the answer, so a start that gets null still shows up in
// mCreated. The pointer is to a static object, the same one at each call.
qor::vyn::app::IApplication* CreateFake(int, char**)
{
    ++gLog.mCreated;
    return gLog.mCreateNull ? nullptr : &gApp;
}

// Records the order of Enable and Disable as words in one string. Open and Close answer -1, so it
// can stand behind gAudioOut but does not serve as a working output.
class CNoteAudio : public qor::sal::CAudioOut {
public:
    const TOutputParams& GetBestParams() const override { return mBestParams; }
    int Open(const TOutputParams&, TRenderDelegate) override { return -1; }
    int Close() override { return -1; }
    void Lock() override {}
    void Unlock() override {}
    void Disable() override { mNotes += "disable "; }
    void Enable() override { mNotes += "enable "; }
    std::string mNotes;
};

// Overrides the protected hook to keep each request in order, so a test sees both how often the
// timer was set and to which values.
class CIdleDelegate : public CAppDelegate {
public:
    using CAppDelegate::CAppDelegate;
    std::vector<bool> mIdle;

protected:
    void SetIdleTimerDisabled(bool disabled) override { mIdle.push_back(disabled); }
};

class ShellDelegate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(qor::vyn::Init(nullptr));
        qor::sal::FlushEvents(true);
        qortest::ResetInput();
        gLog = TAppLog();
        iPhone::mApp = nullptr;
        qor::sal::SetScreenInfo(qor::sal::TScreenInfo());
        iPhone::ResetDeviceKind();
    }
    void TearDown() override
    {
        // A test may have pointed this at an audio object on its own stack, which is already
        // destroyed when TearDown runs.
        qor::sal::gAudioOut = nullptr;
        qor::sal::gAudioWanted = true;
        iPhone::mApp = nullptr;
        qor::sal::FlushEvents(true);
        qortest::ResetInput();
        qor::sal::SetScreenInfo(qor::sal::TScreenInfo());
        iPhone::ResetDeviceKind();
        qor::vyn::End();
    }

    // The focus values posted since the last call, in order.
    static std::vector<bool> PostedFocus()
    {
        // The flush before GetEvents brings the posted events into the readable list; the one
        // after the loop drops them, so that the next call sees newer ones alone.
        qor::sal::FlushEvents(false);
        const qor::sal::TEvent* events = nullptr;
        const std::uint32_t n = qor::sal::GetEvents(events);
        std::vector<bool> values;
        for (std::uint32_t i = 0; i < n; ++i) {
            // A fatal ASSERT cannot be used in a function that returns a value. An event of
            // another kind therefore fails the test but still adds an entry.
            EXPECT_EQ(events[i].mEvent, qor::sal::eEventFocus);
            values.push_back(events[i].mParams.GetValue<bool>(qor::TPropName("AppHasFocus"), !values.empty()));
        }
        qor::sal::FlushEvents(false);
        return values;
    }
};

TEST_F(ShellDelegate, TheFirstActivationStartsTheApplicationAndLaterOnesOnlyPostFocus)
{
    CAppDelegate delegate(&CreateFake, nullptr);
    EXPECT_FALSE(delegate.GetViewController().IsAnimating());
    delegate.DidBecomeActive();
    EXPECT_EQ(gLog.mCreated, 1);
    EXPECT_EQ(iPhone::mApp, &gApp);
    EXPECT_TRUE(delegate.GetViewController().IsAnimating());
    EXPECT_TRUE(PostedFocus().empty()) << "the first activation posts no focus event";

    EXPECT_TRUE(delegate.GetViewController().Refresh());
    EXPECT_EQ(gLog.mUpdates, 1);

    // Both changes are posted before the queue is read, so one call to PostedFocus must give them
    // together and in order.
    delegate.WillResignActive();
    delegate.DidBecomeActive();
    EXPECT_EQ(PostedFocus(), (std::vector<bool>{false, true}));
    EXPECT_EQ(gLog.mCreated, 1) << "no second application";
    EXPECT_EQ(gLog.mEnds, 0);
}

TEST_F(ShellDelegate, AFailedStartIsTornDownReportedAndNotTriedAgain)
{
    struct TCase {
        const char* name;
        bool createNull;
        int ends;
    };
    // With a null answer there is no object to end, hence 0 ends; when Init fails the object
    // exists and must be ended once. mInitOk is false in both cases, but the null case has no
    // application to ask.
    for (const TCase& c : {TCase{"Create answers null", true, 0}, TCase{"Init answers false", false, 1}}) {
        gLog = TAppLog();
        gLog.mCreateNull = c.createNull;
        gLog.mInitOk = false;
        CAppDelegate delegate(&CreateFake, nullptr);
        delegate.DidBecomeActive();
        EXPECT_TRUE(delegate.HasStartFailed()) << c.name;
        EXPECT_STRNE(delegate.GetStartFailure(), "") << c.name;
        EXPECT_EQ(iPhone::mApp, nullptr) << c.name;
        EXPECT_EQ(gLog.mEnds, c.ends) << c.name << ": what the start built is ended";
        EXPECT_FALSE(delegate.GetViewController().IsAnimating()) << c.name;
        // The log was renewed for this case, so a count still at 1 after the second activation
        // proves that CreateFake was not called again.
        delegate.DidBecomeActive();
        EXPECT_EQ(gLog.mCreated, 1) << c.name << ": not retried";
        EXPECT_FALSE(delegate.GetViewController().Refresh());
        EXPECT_EQ(gLog.mUpdates, 0);
    }
}

TEST_F(ShellDelegate, FocusLossDisablesTheAudioFirstAndRegainingEnablesItAfter)
{
    // Declared before the delegate and so destroyed after it: the output behind gAudioOut outlives
    // the object that switches it.
    CNoteAudio audio;
    qor::sal::gAudioOut = &audio;
    CAppDelegate delegate(&CreateFake, nullptr);
    delegate.DidBecomeActive();
    delegate.WillResignActive();
    EXPECT_EQ(PostedFocus(), std::vector<bool>{false});
    delegate.DidBecomeActive();
    EXPECT_EQ(PostedFocus(), std::vector<bool>{true});
    // The first "enable" comes from the first activation, which switches the audio on although it
    // posts no focus event.
    EXPECT_EQ(audio.mNotes, "enable disable enable ");
}

// A short mono 16-bit WAVE of a flat tone, as a sound.
qor::sndSound FlatTone(unsigned int frames)
{
    // Low byte first, as WAVE files need: 900 is 0x0384 and becomes 84 03. The value must fit 16
    // bits, so u32 splits its own into halves: 88200 is 0x15888 and becomes 88 58 01 00.
    auto u16 = [](unsigned int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    auto u32 = [&](unsigned int v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    std::string data;
    for (unsigned int i = 0; i < frames; ++i) data += u16(900);
    // PCM, one channel, 44100 frames a second, 88200 bytes a second (44100 x 2), 2 bytes a frame,
    // 16 bits a sample. These fields add up to the 16 bytes announced as the chunk's size below.
    const std::string fmt = u16(1) + u16(1) + u32(44100) + u32(88200) + u16(2) + u16(16);
    const std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(frames * 2) + data;
    // The RIFF size counts what follows it: for 600 frames that is 36 bytes of headers and 1200 of
    // samples, 1236 in all.
    const std::string bytes = "RIFF" + u32(static_cast<unsigned int>(body.size())) + body;
    auto* sound = qor::vyn::mem::New<qor::snd::CSound>(nullptr);
    qor::vyn::CMemInputStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (!sound->Load(&stream)) {
        // A failed load gives the object back to the allocator it came from and returns an empty
        // handle, which the caller checks with IsEmpty.
        qor::vyn::mem::Delete(sound);
        sound = nullptr;
    }
    return qor::sndSound(sound);
}

// A sound device that opens its output with the first play did not see the
// focus change before it: an output it opens while the application is
// inactive stays silent until the application is active again.
TEST_F(ShellDelegate, AnOutputOpenedWithTheFirstPlayFollowsTheFocusItDidNotSee)
{
    // The last argument 0 keeps a driver already chosen in the environment; otherwise the dummy
    // one lets the test run without sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const qor::sndSound tone = FlatTone(600);
    ASSERT_FALSE(tone.IsEmpty());
    for (const bool inactive : {false, true}) {
        SCOPED_TRACE(inactive ? "inactive at the first play" : "active at the first play");
        CAppDelegate delegate(&CreateFake, nullptr);
        delegate.DidBecomeActive();
        // Focus is lost before the sound API exists, so neither the device nor its output can have
        // seen the change.
        if (inactive) delegate.WillResignActive();
        {
            qor::sndAPI api = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
            ASSERT_NE(api.Get(), nullptr);
            // Set before the device is asked for. The assertion on gAudioOut below confirms that
            // getting a device has opened nothing yet, so the output found later comes from Play.
            api.Get()->SetOutputOnFirstPlay(true);
            const qor::sndDevice device = api.GetDevice(0);
            ASSERT_TRUE(device.IsOk());
            ASSERT_EQ(qor::sal::gAudioOut, nullptr);
            const qor::sndChannel channel = device.GetChannel();
            ASSERT_FALSE(channel.Play(tone, qor::sndChannel::ePolicyQueue, 0.0f).IsEmpty());
            auto* output = dynamic_cast<qor::sal::CAudioOutSDL*>(qor::sal::gAudioOut);
            ASSERT_NE(output, nullptr);
            EXPECT_TRUE(output->IsOpen());
            EXPECT_EQ(output->IsEnabled(), !inactive);
            // From here the output exists and must follow the delegate directly, in both rounds;
            // in the active round this call repeats a state it already has.
            delegate.DidBecomeActive();
            EXPECT_TRUE(output->IsEnabled());
            delegate.WillResignActive();
            EXPECT_FALSE(output->IsEnabled());
            channel.Stop();
        }
        // The inner scope has released the channel, the device and the API while the delegate
        // still lives; their output must be gone from the global too, or the next round would find
        // it.
        EXPECT_EQ(qor::sal::gAudioOut, nullptr);
    }
}

TEST_F(ShellDelegate, TheBackgroundStopsTheDisplayLinkAndTimeAwayIsNotTicked)
{
    CAppDelegate delegate(&CreateFake, nullptr);
    delegate.DidBecomeActive();
    auto& link = delegate.GetViewController();
    link.Refresh();
    delegate.DidEnterBackground();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(link.Refresh());
    // The link resumes on this call alone, without a DidBecomeActive. The five refreshes in the
    // background added no updates, so the total is one before and one after, 2.
    delegate.WillEnterForeground();
    EXPECT_TRUE(link.Refresh());
    EXPECT_EQ(gLog.mUpdates, 2);
    delegate.WillTerminate();
    EXPECT_FALSE(link.IsAnimating());
    EXPECT_EQ(gLog.mEnds, 0) << "termination does not end the application";
}

TEST_F(ShellDelegate, TheFrameIntervalCountsRefreshesAndIgnoresValuesBelowOne)
{
    CAppDelegate delegate(&CreateFake, nullptr);
    delegate.DidBecomeActive();
    auto& link = delegate.GetViewController();
    // Zero is ignored rather than stored: the interval stays 1 and the link keeps running.
    link.SetAnimationFrameInterval(0);
    EXPECT_EQ(link.GetAnimationFrameInterval(), 1);
    EXPECT_TRUE(link.IsAnimating());
    link.SetAnimationFrameInterval(3);
    std::string drawn;
    // With an interval of 3 the third and sixth refreshes draw, and the seventh begins a new
    // count, giving "..x..x.".
    for (int i = 0; i < 7; ++i) drawn += link.Refresh() ? 'x' : '.';
    EXPECT_EQ(drawn, "..x..x.");
}

TEST_F(ShellDelegate, TiltSamplesAreSentOnceAndTurnedOnlyOnATabletInLandscapeLeft)
{
    qortest::CEventLog log;
    qor::vyn::input::InputDispatcher::RegisterEventHandler(log.Handler());
    CAppDelegate delegate(&CreateFake, nullptr);
    delegate.DidAccelerate(0.1, -0.2, -0.9);
    qor::vyn::input::InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_TRUE(log.mEvents.empty()) << "dropped before the application exists";

    delegate.DidBecomeActive();
    // x and y are the expected values. Only a tablet in landscape left has both signs flipped, a
    // half turn about the z axis: (0.1, -0.2, -0.9) becomes (-0.1, 0.2, -0.9).
    struct TCase {
        bool tablet;
        bool left;
        float x, y;
    };
    for (const TCase& c :
         {TCase{false, true, 0.1f, -0.2f}, TCase{true, true, -0.1f, 0.2f}, TCase{true, false, 0.1f, -0.2f}}) {
        qor::sal::TScreenInfo screen;
        screen.mTablet = c.tablet;
        screen.mLandscapeLeft = c.left;
        qor::sal::SetScreenInfo(screen);
        // Done after the screen info is replaced, as in the fixture, so that a kind settled for
        // the previous case does not carry over.
        iPhone::ResetDeviceKind();
        log.mEvents.clear();
        delegate.DidAccelerate(0.1, -0.2, -0.9);
        qor::vyn::input::InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
        // Must be fatal, because the lines below index the first event.
        ASSERT_EQ(log.mEvents.size(), 1u) << "one event per sample";
        const auto& a = log.mEvents[0].AsAccelerometer();
        EXPECT_EQ(log.mEvents[0].GetType(), qor::vyn::input::eInputAccelerometer);
        EXPECT_FLOAT_EQ(a.mX, c.x);
        EXPECT_FLOAT_EQ(a.mY, c.y);
        EXPECT_FLOAT_EQ(a.mZ, -0.9f);
    }
}

TEST_F(ShellDelegate, TheIdleTimerIsAskedAgainEvery256Ticks)
{
    CIdleDelegate delegate(&CreateFake, nullptr);
    delegate.DidBecomeActive();
    for (int i = 0; i < 255; ++i) delegate.OnTick();
    EXPECT_TRUE(delegate.mIdle.empty());
    delegate.OnTick();
    // The 256th tick sets the timer twice, to false and then to true. With gDisableIdleTimer
    // false, the next 256 ticks add a single false.
    EXPECT_EQ(delegate.mIdle, (std::vector<bool>{false, true}));
    qor::sal::iPhone::gDisableIdleTimer = false;
    for (int i = 0; i < 256; ++i) delegate.OnTick();
    // Put back before the checks, since this global is not among those the fixture resets.
    qor::sal::iPhone::gDisableIdleTimer = true;
    EXPECT_EQ(delegate.mIdle, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(gLog.mUpdates, 512);
}

} // namespace
