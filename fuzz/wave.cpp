// libFuzzer target: the WAVE reader on arbitrary bytes, then a short mix of
// what it accepted. A file must be refused, or load into samples that the
// mixer plays (resampled, interpolated, looped) without reading past them.
#include "snd/soft/formats/Wave.h"
#include "snd/soft/mixer/Mixer.h"
#include "vyn/streams/MemInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    // Once as a stream of unknown size, once with its size: the two agree.
    qor::vyn::CMemInputStream unsized(data, static_cast<unsigned int>(size));
    qor::snd::CWave check;
    const bool accepted = check.Load(&unsized);
    qor::vyn::CMemInputStream stream(data, static_cast<unsigned int>(size));
    qor::snd::CWave wave;
    if (wave.Load(&stream, static_cast<unsigned int>(size)) != accepted) __builtin_trap();
    if (!accepted) return 0;
    if (wave.mByteSize != check.mByteSize ||
        (wave.mByteSize && std::memcmp(wave.mSamples, check.mSamples, wave.mByteSize)))
        __builtin_trap();

    qor::snd::CMixer mixer;
    if (!mixer.Init({true, 16, 44100}, 2, true, 256)) return 0;
    std::vector<short> out(2 * 300);
    // A plain voice at an odd pitch (fractional steps, so later calls
    // interpolate) and a looping copy of the data from its middle.
    mixer.GetChannel(0)->Play(&wave, 1.0f, 0.0f, -0.5f, 1.37f);
    qor::snd::CMixerData looped = wave;
    looped.mLoop = wave.mFrameCount / 2 + 1;
    mixer.GetChannel(1)->Play(&looped, 0.7f, 0.0f, 0.5f, 0.61f);
    for (int pass = 0; pass < 3; ++pass) mixer.Process(out.data(), 300);
    return 0;
}
