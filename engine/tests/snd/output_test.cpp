// The SDL2 audio output: one at a time, opening, enabling and closing, and
// the whole path from a WAVE file to the bytes the platform plays.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "../files/TempFolder.h"
#include "snd_fixture.h"
#include "sal/audio/sdl/AudioOutSDL.h"

using namespace sndtest;
using qor::sal::CAudioOut;
using qor::sal::CAudioOutSDL;

namespace {

// Render runs on the output's thread while the test reads the counts, hence the atomics. A counter
// has to outlive the output that calls it.
struct TCounter {
    std::atomic<int> mCalls{0};
    std::atomic<unsigned int> mFrames{0};
    void Render(void* out, unsigned int frames)
    {
        // Eight bytes per frame fit 32-bit stereo, so this delegate may only be run by an output
        // opened in the best format.
        std::memset(out, 0x11, frames * 8u);
        // Stored before the call is counted, so a test that sees mCalls above zero also reads a
        // valid frame count.
        mFrames = frames;
        ++mCalls;
        // Stretches the callback, which makes it likely that a close or a destructor arrives while
        // it is running.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
};

class Output : public ::testing::Test {
protected:
    void SetUp() override { UseDummyAudio(); }
    // Checked after each test: deleting an output, or dropping the last module handle, must clear
    // the global, or the next test could not create one.
    void TearDown() override { EXPECT_EQ(qor::sal::gAudioOut, nullptr); }
};

} // namespace

TEST_F(Output, OneAtATimeOpensOnceAndRefusesFormatsItCannotPlay)
{
    CAudioOut* out = CAudioOut::CreateSesion();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qor::sal::gAudioOut, out);
    // While one output exists a second request gets null, and the global keeps pointing at the
    // first.
    EXPECT_EQ(CAudioOut::CreateSesion(), nullptr);
    EXPECT_EQ(qor::sal::gAudioOut, out) << "the first is untouched";
    const CAudioOut::TOutputParams best = out->GetBestParams();
    EXPECT_TRUE(best.mStereo);
    EXPECT_EQ(best.mBitsPerSample, 32);
    EXPECT_EQ(best.mSampleRate, 44100);

    TCounter counter;
    // The state queries and the direct Render call used below belong to the SDL class, not to the
    // general interface.
    CAudioOutSDL* sdl = static_cast<CAudioOutSDL*>(out);
    // A failed open is reported and leaves nothing half-open.
    EXPECT_EQ(out->Open({true, 24, 44100}, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), -1);
    // A rate of zero is refused like the 24-bit width. Afterwards the output still counts as
    // closed, so Close fails and Enable has no effect.
    EXPECT_EQ(out->Open({true, 16, 0}, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), -1);
    EXPECT_FALSE(sdl->IsOpen());
    EXPECT_EQ(out->Close(), -1);
    out->Enable();
    EXPECT_FALSE(sdl->IsEnabled()) << "nothing to enable before an open";

    // The earlier failures must not stand in the way of a proper open, and a second open on top of
    // it is refused.
    ASSERT_EQ(out->Open(best, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), 0);
    EXPECT_EQ(out->Open(best, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), -1) << "already open";
    EXPECT_FALSE(sdl->IsEnabled()) << "opens paused";

    // Disabled: the render path writes silence and calls nothing.
    unsigned char buffer[64];
    // The pattern proves that the zeros are written by Render and were not there before.
    std::memset(buffer, 0x5A, sizeof buffer);
    // Called from the test's own thread with the size in bytes: 64 bytes are 8 frames of 32-bit
    // stereo.
    sdl->Render(buffer, sizeof buffer);
    for (unsigned char b : buffer) ASSERT_EQ(b, 0);
    EXPECT_EQ(counter.mCalls.load(), 0);

    // Enabling twice has to equal enabling once, and the same holds for disabling below.
    out->Enable();
    out->Enable();
    EXPECT_TRUE(sdl->IsEnabled());
    // Polls until the first callback instead of sleeping a fixed time: a slow machine gets up to
    // two seconds, and a dead audio thread fails the test without hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (counter.mCalls.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(counter.mCalls.load(), 0) << "the audio thread pulls buffers";
    out->Disable();
    out->Disable();
    EXPECT_FALSE(sdl->IsEnabled());
    EXPECT_EQ(out->Close(), 0);
    // A second Close reports -1 because nothing is open any more.
    EXPECT_EQ(out->Close(), -1);
    qor::vyn::mem::Delete(out);
}

TEST_F(Output, DestroyingARunningOutputWaitsForItsCallback)
{
    // Several rounds give the race more chances, and show that a new output can be created once
    // the old one is deleted.
    for (int i = 0; i < 3; ++i) {
        CAudioOut* out = CAudioOut::CreateSesion();
        ASSERT_NE(out, nullptr);
        // Declared outside the output's lifetime on purpose: the callback may still write to it
        // until the destructor returns.
        TCounter counter;
        ASSERT_EQ(out->Open(out->GetBestParams(), CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), 0);
        out->Enable();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (counter.mCalls.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Straight into the destructor while the callback may be running.
        qor::vyn::mem::Delete(out);
        // Read after the destructor has returned, so any later rise would mean a callback running
        // on a deleted output.
        const int calls = counter.mCalls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(counter.mCalls.load(), calls) << "no callback after the destructor";
    }
}

// The disk driver writes what the device plays to a file: a WAVE file goes
// through the library, a channel, the mixer and the output into it.
TEST_F(Output, AWaveFileReachesThePlatformThroughTheWholePath)
{
    CTempFolder temp;
    ASSERT_TRUE(temp.Ok());
    const std::string raw = temp / "out.raw";
    std::vector<int> ramp;
    // The samples run from -25600 to 25400. The first is not zero, so it cannot be mistaken for
    // the silence before the sound.
    for (int i = 0; i < 256; ++i) ramp.push_back((i - 128) * 200);
    CTempFolder::Write(temp / "ramp.wav", Mono16(ramp));

    const char* previous = getenv("SDL_AUDIODRIVER");
    // Copied into a string at once, since setenv may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    // Set before the module is created, because SDL picks its driver when audio starts up.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    // A delay of one millisecond per buffer lets the disk driver write faster than real time.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    struct TRestore {
        std::string mDriver;
        // As a destructor this also runs when an ASSERT or the skip leaves the test early. An
        // empty saved name stands for a variable that was not set, so it is removed again.
        ~TRestore()
        {
            if (mDriver.empty())
                unsetenv("SDL_AUDIODRIVER");
            else
                setenv("SDL_AUDIODRIVER", mDriver.c_str(), 1);
            unsetenv("SDL_DISKAUDIOFILE");
            unsetenv("SDL_DISKAUDIODELAY");
        }
    } restore{saved};

    qor::sndAPI api = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
    qor::sndDevice device = api.GetDevice(0);
    // Without the disk driver the output fails and the module has no device. The module is
    // released before the skip returns from the test.
    if (!device.IsOk()) {
        api = qor::sndAPI();
        GTEST_SKIP() << "this SDL2 has no disk audio driver";
    }
    qor::sndMediaLibrary library = api.GetMediaLibrary(device);
    qor::sndSound sound = library.RegisterSound(qor::vyn::io::CFileId((temp / "ramp.wav").c_str()));
    ASSERT_TRUE(sound.IsOk());
    qor::sndChannel channel = device.GetChannel();
    qor::sndInstance instance = channel.Play(sound, qor::sndChannel::ePolicyQueue, 0.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // State 2 means the sound has been played to its end. The time limit only matters if the
    // output stalls.
    while (instance.GetState() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(instance.GetState(), 2);
    // The handles are released before the file is read: the last one, the module's, closes the
    // output, so no buffer is still being written.
    instance = qor::sndInstance();
    channel = qor::sndChannel();
    sound = qor::sndSound();
    library = qor::sndMediaLibrary();
    device = qor::sndDevice();
    api = qor::sndAPI();

    std::ifstream file(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Each element is one 32-bit sample, left and right in turn. The division drops an incomplete
    // sample at the end.
    std::vector<int> frames(bytes.size() / 4);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 4);
    // Find the ramp's first frame and check every frame of it, both sides.
    std::size_t at = 0;
    while (at + 1 < frames.size() && frames[at] != kLeftGain * ramp[0]) at += 2;
    // The search moves two samples at a time to stay on the left side. All 512 samples of the ramp
    // must lie between the match and the end of the file, which also keeps the loop below in
    // bounds.
    ASSERT_LT(at + 2 * ramp.size(), frames.size() + 1) << "the ramp is in the output";
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ASSERT_EQ(frames[at + 2 * i], kLeftGain * ramp[i]) << i;
        ASSERT_EQ(frames[at + 2 * i + 1], kRightGain * ramp[i]) << i;
    }
}

// Without a sound device the game still runs, silently; a driver the user
// names is taken as it is.
TEST_F(Output, NoSoundDeviceFallsBackToSilenceUnlessADriverIsNamed)
{
    const char* previous = getenv("SDL_AUDIODRIVER");
    // If the variable was not set, the dummy driver is put back instead.
    const std::string saved = previous ? previous : "dummy";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EQ(CAudioOut::CreateSesion(), nullptr) << "a named driver that does not exist";
    EXPECT_EQ(qor::sal::gAudioOut, nullptr);
    // The module itself is still created when its output fails. It just has no device to hand out.
    qor::sndAPI refused = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
    EXPECT_TRUE(refused.GetDevice(0).IsEmpty()) << "a failed output leaves no device";
    refused = qor::sndAPI();

    // The variable has to go first, since SDL gives the environment priority over a hint of normal
    // priority.
    unsetenv("SDL_AUDIODRIVER");
    // A driver named by hint does not count as the user's choice, so this stands for a machine
    // where no audio driver starts, and the fallback applies.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "no_such_driver");
    CAudioOut* out = CAudioOut::CreateSesion();
    ASSERT_NE(out, nullptr);
    TCounter counter;
    EXPECT_EQ(out->Open(out->GetBestParams(), CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), 0);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    qor::vyn::mem::Delete(out);
    // The hint stays behind, but the variable set here takes priority over it.
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

// A driver that starts but whose device does not open (SDL's disk driver on
// a file that cannot be made): the output plays to nowhere on its own
// thread, without restarting the driver, pulling buffers of the same size
// as the dummy device and in the same format, and closes like a device.
TEST_F(Output, ADeviceThatDoesNotOpenPlaysToNowhereLikeTheDummyDevice)
{
    // The dummy device's buffers, the reference.
    unsigned int dummyFrames = 0;
    {
        // Plays briefly through the dummy device to learn how many frames it asks for per
        // callback, with the same format as the silent output below.
        CAudioOut* out = CAudioOut::CreateSesion();
        ASSERT_NE(out, nullptr);
        TCounter counter;
        ASSERT_EQ(out->Open(out->GetBestParams(), CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), 0);
        out->Enable();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (counter.mCalls.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        qor::vyn::mem::Delete(out);
        // Read after the output is deleted, when no callback can change it any more.
        dummyFrames = counter.mFrames.load();
        ASSERT_GT(dummyFrames, 0u);
    }

    const char* previous = getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "dummy";
    unsetenv("SDL_AUDIODRIVER");
    // The folder does not exist, so the driver starts normally and fails only when the device
    // tries to create its file.
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder-of-the-test/out.raw", 1);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "disk");
    struct TRestore {
        std::string mDriver;
        // Restores the environment on each way out of the test, including the skip and a failed
        // ASSERT.
        ~TRestore()
        {
            setenv("SDL_AUDIODRIVER", mDriver.c_str(), 1);
            unsetenv("SDL_DISKAUDIOFILE");
        }
    } restore{saved};

    CAudioOut* out = CAudioOut::CreateSesion();
    ASSERT_NE(out, nullptr);
    // The null check comes first because strcmp must not be given a null pointer. The output is
    // deleted before the skip, which returns from the test at once.
    if (SDL_GetCurrentAudioDriver() == nullptr || std::strcmp(SDL_GetCurrentAudioDriver(), "disk") != 0) {
        qor::vyn::mem::Delete(out);
        GTEST_SKIP() << "this SDL2 has no disk audio driver";
    }
    CAudioOutSDL* sdl = static_cast<CAudioOutSDL*>(out);
    TCounter counter;
    const CAudioOut::TOutputParams best = out->GetBestParams();
    // The device fails to open, yet Open reports success: the output goes silent instead, so the
    // caller does not have to handle the missing device.
    ASSERT_EQ(out->Open(best, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), 0);
    EXPECT_TRUE(sdl->IsOpen());
    EXPECT_TRUE(sdl->IsSilent());
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk") << "the driver is not restarted";
    EXPECT_EQ(out->Open(best, CAudioOut::TRenderDelegate(&counter, &TCounter::Render)), -1) << "already open";
    EXPECT_FALSE(sdl->IsEnabled()) << "opens paused";
    // The silent output has to report the requested format, because the renderer fills its buffers
    // according to it.
    EXPECT_EQ(out->GetCurrentParams().mBitsPerSample, best.mBitsPerSample);
    EXPECT_EQ(out->GetCurrentParams().mSampleRate, best.mSampleRate);

    out->Enable();
    EXPECT_TRUE(sdl->IsEnabled());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (counter.mCalls.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(counter.mCalls.load(), 0) << "the output's thread pulls buffers";
    // Equal buffer sizes let the renderer work in the same portions whether or not a device is
    // there.
    EXPECT_EQ(counter.mFrames.load(), dummyFrames) << "buffers as large as the dummy device's";

    out->Disable();
    EXPECT_FALSE(sdl->IsEnabled());
    // Enabled again so that the close below meets a running thread and has to stop it.
    out->Enable();
    EXPECT_EQ(out->Close(), 0);
    EXPECT_FALSE(sdl->IsOpen());
    // Closing also clears the silent state, so it does not carry over to a later open.
    EXPECT_FALSE(sdl->IsSilent());
    EXPECT_EQ(out->Close(), -1);
    const int calls = counter.mCalls.load();
    // Gives a thread that survived the close time to show itself through another render.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(counter.mCalls.load(), calls) << "no render after the close";
    qor::vyn::mem::Delete(out);
}
