#pragma once
// A RIFF WAVE file read whole into memory as mixer data: PCM (format tag 1),
// 8-bit unsigned or 16-bit signed samples (wider whole-byte widths are read
// too; the mixer plays them as 16-bit), two channels as stereo and any other
// count as mono, every "data" chunk appended in file order.
#include "snd/soft/mixer/MixerData.h"

namespace qor::vyn {
class IInputStream;
}

namespace qor::snd {

class CWave : public CMixerData {
public:
    // Largest sample block the reader accepts (1 GiB).
    static constexpr unsigned int kMaxSampleBytes = 1u << 30;

    CWave() = default;
    ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // Reads a whole WAVE file from `stream`. Checks everything before it is
    // used and refuses (false, the wave cleared, samples freed) a file that:
    // lacks "WAVE" at offset 8 or a "fmt" chunk right after; has a format
    // chunk size other than 16, 18 or 40, a format tag other than 1, 0
    // channels, a sample rate of 0, or a width below 8 or not a multiple of
    // 8 bits; ends right after the format chunk; has a "data" chunk whose
    // bytes do not all arrive, or data beyond kMaxSampleBytes in total.
    // Memory grows with the bytes that really arrive, never by what a chunk
    // claims. Other chunks are skipped; zero bytes before a chunk header
    // (pad bytes) are skipped. The samples are owned by the wave.
    // `streamSize`, when not 0, is how many bytes the stream holds: a "data"
    // chunk that claims more than is left is then refused at once, and one
    // that fits is read in one piece.
    [[nodiscard]] bool Load(vyn::IInputStream* stream, unsigned int streamSize = 0);
    // Frees the samples and clears the format (the frame count stays).
    void End();

private:
    [[nodiscard]] bool AppendData(vyn::IInputStream* stream, unsigned int size, unsigned int left);
};

} // namespace qor::snd
