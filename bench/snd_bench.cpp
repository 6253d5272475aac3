// Sound: the software mixer against OpenAL Soft's loopback device and a
// plain float mixing loop (20 interpolated voices, 4096 frames at 44,100 Hz
// stereo), and the WAVE reader against SDL_LoadWAV_RW on a 10 MB file.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if QOR_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

#include "snd/soft/formats/Wave.h"
#include "snd/soft/mixer/Mixer.h"
#include "vyn/streams/MemInputStream.h"

namespace {

// Checks that each pair of rivals produces comparable output, then times them. The mixers draw on
// one shared source tone and one pitch table: CMixer and OpenAL read the 16-bit samples, the plain
// loop a float copy of them. The WAVE readers parse one shared in-memory file. These inputs are
// function-local statics, built on first use and kept for the whole run. main() runs the checks
// first and starts no benchmark if one fails.
constexpr int kVoices = 20;
constexpr unsigned int kFrames = 4096;
constexpr unsigned int kSourceFrames = 44100;

// One second of a 16-bit mono tone rich enough that interpolation matters.
const std::vector<short>& Source()
{
    static std::vector<short> s = [] {
        std::vector<short> v(kSourceFrames);
        // The two sines peak at 9000 + 3000 = 12000, well inside a short, so the cast cannot
        // overflow.
        for (unsigned int i = 0; i < kSourceFrames; ++i)
            v[i] = static_cast<short>(9000.0 * std::sin(i * 0.031) + 3000.0 * std::sin(i * 0.173));
        return v;
    }();
    return s;
}

// Pitches that leave every voice on fractional positions.
float Pitch(int voice) { return 0.83f + 0.017f * static_cast<float>(voice); }

qor::snd::CMixerData& SourceData()
{
    static qor::snd::CMixerData d = [] {
        qor::snd::CMixerData data;
        data.mBitsPerSample = 16;
        data.mSampleRate = 44100;
        data.mStereo = false;
        data.mFrameCount = kSourceFrames;
        // Points into Source()'s static vector without copying, so that vector must not be
        // resized. The const_cast is there only because the field is not const.
        data.mSamples = reinterpret_cast<unsigned char*>(const_cast<short*>(Source().data()));
        data.mByteSize = kSourceFrames * 2;
        data.mLoop = 1; // loops from frame 0, so the voices never end
        return data;
    }();
    return d;
}

struct TQorMixer {
    qor::snd::CMixer mMixer;
    TQorMixer()
    {
        // Init must succeed before GetChannel is used, and without a mixer there is nothing to
        // measure, so failure ends the process. After it, each voice starts on the same data and
        // differs only in pitch, from 0.83 for voice 0 to about 1.153 for voice 19.
        if (!mMixer.Init({true, 16, 44100}, kVoices, true, kFrames)) std::abort();
        for (int v = 0; v < kVoices; ++v) mMixer.GetChannel(v)->Play(&SourceData(), 0.05f, 0.0f, 0.0f, Pitch(v));
    }
};

void BM_QorMixer(benchmark::State& state)
{
    TQorMixer m;
    std::vector<short> out(2 * kFrames);
    m.mMixer.Process(out.data(), kFrames); // later calls start on fractions
    for (auto _ : state) {
        m.mMixer.Process(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one frame of one voice, so an iteration counts 4096 * 20 = 81920. The other
    // mixers count the same way, which makes their rates comparable.
    state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
}

// The plain loop the mixer is measured against: float samples, float gains,
// linear interpolation on every frame, one clamp and conversion at the end.
struct TFloatMixer {
    std::vector<float> mSource;
    // Read position of each voice in source frames, kept between calls so that one block continues
    // where the last stopped. It stays at or above 0 and below kSourceFrames, which Process relies
    // on when indexing.
    std::vector<double> mPosition;
    std::vector<float> mMix;
    TFloatMixer() : mSource(Source().begin(), Source().end()), mPosition(kVoices, 0.0), mMix(2 * kFrames) {}
    void Process(short* out)
    {
        std::fill(mMix.begin(), mMix.end(), 0.0f);
        // The mixer's own gains at volume 0.05 and centre pan, so both sides
        // render the same mix.
        const float left = static_cast<float>((12u * 127u * 255u) >> 8) / 32768.0f;
        const float right = static_cast<float>((12u * 128u * 255u) >> 8) / 32768.0f;
        for (int v = 0; v < kVoices; ++v) {
            double p = mPosition[v];
            const double step = Pitch(v);
            for (unsigned int n = 0; n < kFrames; ++n) {
                const unsigned int i = static_cast<unsigned int>(p);
                const float f = static_cast<float>(p - i);
                // The last source frame blends towards frame 0, matching the loop. At p = 44099.25
                // the result is three quarters of frame 44099 and one quarter of frame 0.
                const unsigned int j = i + 1 < kSourceFrames ? i + 1 : 0;
                const float s = mSource[i] + f * (mSource[j] - mSource[i]);
                mMix[2 * n] += left * s;
                mMix[2 * n + 1] += right * s;
                p += step;
                // One subtraction is enough, since a step is below 2 and p was below kSourceFrames
                // before it. Subtracting instead of resetting to 0 keeps the fraction and so the
                // pitch.
                if (p >= kSourceFrames) p -= kSourceFrames;
            }
            mPosition[v] = p;
        }
        for (unsigned int k = 0; k < 2 * kFrames; ++k) {
            const float s = mMix[k];
            // Clamped before the cast, because converting an out-of-range float to short is
            // undefined. With this tone the sum stays near 11200 at most (20 voices * 0.0467 *
            // 12000), so the clamp costs time but does not change the sound.
            out[k] = static_cast<short>(s > 32767.0f ? 32767.0f : (s < -32768.0f ? -32768.0f : s));
        }
    }
};

void BM_PlainFloatMixer(benchmark::State& state)
{
    TFloatMixer m;
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        m.Process(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
}

#if QOR_HAVE_OPENAL
struct TOpenAL {
    ALCdevice* mDevice = nullptr;
    ALCcontext* mContext = nullptr;
    ALuint mBuffer = 0;
    ALuint mSources[kVoices] = {};
    LPALCRENDERSAMPLESSOFT mRender = nullptr;

    bool Open()
    {
        // The loopback functions belong to an extension and are looked up at run time. A null
        // result means the installed library lacks them, and Open gives up before it creates
        // anything.
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        mRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !mRender) return false;
        mDevice = open(nullptr);
        if (!mDevice) return false;
        // Pairs of key and value ended by a single 0. The format has to match the buffer handed to
        // mRender: interleaved stereo shorts at 44,100 Hz.
        const ALCint attributes[] = {ALC_FREQUENCY,
                                     44100,
                                     ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_MONO_SOURCES,
                                     kVoices,
                                     0};
        mContext = alcCreateContext(mDevice, attributes);
        if (!mContext || !alcMakeContextCurrent(mContext)) return false;
        alGenBuffers(1, &mBuffer);
        alBufferData(mBuffer, AL_FORMAT_MONO16, Source().data(), kSourceFrames * 2, 44100);
        alGenSources(kVoices, mSources);
        for (int v = 0; v < kVoices; ++v) {
            const ALuint s = mSources[v];
            alSourcei(s, AL_BUFFER, static_cast<ALint>(mBuffer));
            alSourcei(s, AL_LOOPING, AL_TRUE);
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE); // centred, no distance model
            alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcef(s, AL_GAIN, 0.05f);
            alSourcef(s, AL_PITCH, Pitch(v));
        }
        alSourcePlayv(kVoices, mSources);
        // OpenAL holds on to the first error until it is read, so this one check covers the
        // buffer, source and play calls above.
        return alGetError() == AL_NO_ERROR;
    }
    ~TOpenAL()
    {
        if (mContext) {
            // The order matters: a buffer still attached to a source cannot be deleted, so the
            // sources go first. The context is then released and destroyed, and the device is
            // closed last, since it cannot close while it still has a context.
            alSourceStopv(kVoices, mSources);
            alDeleteSources(kVoices, mSources);
            alDeleteBuffers(1, &mBuffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(mContext);
        }
        if (mDevice) alcCloseDevice(mDevice);
    }
};

void BM_OpenALLoopback(benchmark::State& state)
{
    TOpenAL al;
    if (!al.Open()) {
        state.SkipWithError("no OpenAL Soft loopback device");
        return;
    }
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        // The count is in frames, not shorts, so 4096 fills all 8192 entries of out.
        al.mRender(al.mDevice, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
}
#endif

double Rms(const std::vector<short>& v)
{
    // Summed in double because squares of shorts soon outgrow an int: two full-scale samples
    // already reach 2^31. The vector must not be empty, or the division below gives NaN.
    double sum = 0.0;
    for (short s : v) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(v.size()));
}

// Once, outside the timing: every side renders the same voices to about the
// same loudness (the resamplers and gain laws differ in their last bits).
bool CheckMixers()
{
    std::vector<short> qor(2 * kFrames), plain(2 * kFrames);
    TQorMixer m;
    m.mMixer.Process(qor.data(), kFrames);
    TFloatMixer f;
    f.Process(plain.data());
    const double a = Rms(qor), b = Rms(plain);
    std::printf("check: mixer rms %.1f, plain float loop rms %.1f\n", a, b);
    // The floor of 100 rejects silence, which a relative test alone could miss. Beyond that the
    // two levels may differ by less than 2% of the plain loop's, for example by under 20 at an rms
    // of 1000.
    bool ok = a > 100.0 && std::fabs(a - b) < 0.02 * b;
#if QOR_HAVE_OPENAL
    TOpenAL al;
    // A loopback device that does not open is passed over, not counted as a failure. One that does
    // open only has to be audible.
    if (al.Open()) {
        std::vector<short> out(2 * kFrames);
        al.mRender(al.mDevice, out.data(), kFrames);
        const double c = Rms(out);
        std::printf("check: OpenAL Soft loopback rms %.1f (its own gain and pan laws)\n", c);
        ok = ok && c > 100.0;
    }
#endif
    return ok;
}

// A 10 MB WAVE file (16-bit stereo, 44,100 Hz) in memory.
const std::string& BigWave()
{
    static std::string file = [] {
        const unsigned int dataBytes = 10u << 20;
        std::string body;
        auto u16 = [&](unsigned int v) {
            body += static_cast<char>(v & 0xFF);
            body += static_cast<char>(v >> 8);
        };
        // Low half first, so the file is little-endian: 44100 is 0xAC44 and becomes 44 AC 00 00.
        // The mask keeps each half in the 16 bits u16 expects.
        auto u32 = [&](unsigned int v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        body += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        body += "data";
        u32(dataBytes);
        std::string samples(dataBytes, '\0');
        // The product wraps at 32 bits and its top byte is kept, so bytes 0, 1 and 2 are 00, 9E
        // and 3C. Such varied data lets the comparison in CheckWave notice samples that are
        // shifted or swapped.
        for (unsigned int i = 0; i < dataBytes; ++i) samples[i] = static_cast<char>((i * 2654435761u) >> 24);
        // The size field holds the 36 header bytes in body plus the samples, 10485796, and leaves
        // out the 8 bytes of the RIFF tag and the field itself.
        return std::string("RIFF") +
               std::string{static_cast<char>((body.size() + dataBytes) & 0xFF),
                           static_cast<char>(((body.size() + dataBytes) >> 8) & 0xFF),
                           static_cast<char>(((body.size() + dataBytes) >> 16) & 0xFF),
                           static_cast<char>(((body.size() + dataBytes) >> 24) & 0xFF)} +
               body + samples;
    }();
    return file;
}

void BM_QorWaveLoad(benchmark::State& state)
{
    const std::string& file = BigWave();
    for (auto _ : state) {
        // Stream and reader are made afresh in each iteration, so their construction and release
        // are part of the measured time, as the RWops and SDL_FreeWAV are on the SDL side.
        qor::vyn::CMemInputStream in(file.data(), static_cast<unsigned int>(file.size()));
        qor::snd::CWave wave;
        if (!wave.Load(&in, static_cast<unsigned int>(file.size()))) state.SkipWithError("refused");
        benchmark::DoNotOptimize(wave.mSamples);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(file.size()));
}

void BM_SDLLoadWAV(benchmark::State& state)
{
    const std::string& file = BigWave();
    for (auto _ : state) {
        SDL_AudioSpec spec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        // The 1 makes SDL close the RWops itself, on failure as well, so nothing is left to free
        // but the sample buffer.
        if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1, &spec, &buffer, &length))
            state.SkipWithError(SDL_GetError());
        benchmark::DoNotOptimize(buffer);
        SDL_FreeWAV(buffer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(file.size()));
}

bool CheckWave()
{
    const std::string& file = BigWave();
    qor::vyn::CMemInputStream in(file.data(), static_cast<unsigned int>(file.size()));
    qor::snd::CWave wave;
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    const bool ours = wave.Load(&in, static_cast<unsigned int>(file.size()));
    const bool theirs = SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1, &spec,
                                       &buffer, &length) != nullptr;
    // The order guards memcmp: both loads must have succeeded and the lengths must agree before
    // length bytes are read from each buffer. Only samples are compared, not the format fields.
    const bool same = ours && theirs && length == wave.mByteSize && std::memcmp(buffer, wave.mSamples, length) == 0;
    SDL_FreeWAV(buffer);
    std::printf("check: WAVE samples %s\n", same ? "identical" : "DIFFER");
    return same;
}

} // namespace

BENCHMARK(BM_QorMixer);
#if QOR_HAVE_OPENAL
BENCHMARK(BM_OpenALLoopback);
#endif
BENCHMARK(BM_PlainFloatMixer);
BENCHMARK(BM_QorWaveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDLLoadWAV)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Runs before the library reads its arguments, so a filtered run is checked too. A mixer
    // failure skips the WAVE check.
    if (!CheckMixers() || !CheckWave()) {
        std::fprintf(stderr, "snd_bench: the two sides disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
