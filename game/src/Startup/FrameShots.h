#pragma once
// Pictures of chosen frames of a run (--png-frames), written as the run
// passes them: several pictures of one run cost that run alone.
#include <cstdint>
#include <string>

#include "Startup/Options.h"

namespace qor::sal::app::sdl {
class CSdlShell;
}

namespace qorhockey {

// The picture of `frame` beside `png`: "-N" before its extension (or at
// its end when its file name has none).
std::string FramePngPath(const char* png, std::uint32_t frame);

class CFrameShots {
public:
    explicit CFrameShots(const TOptions& options);
    bool IsEmpty() const { return mCount == 0; }
    // Whether `frame` is one of the listed frames.
    bool Lists(std::uint32_t frame) const;
    // After the shell's frame `frame` is drawn: writes it when listed. A
    // frame that cannot be read or written is reported and counted as
    // missing.
    void OnFrame(std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell);
    // Every listed frame written (a run that ends before one misses it).
    bool AllWritten() const { return mWritten == mCount; }

private:
    const char* mPng = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    std::uint32_t mFrames[TOptions::kMaxPngFrames] = {};
    int mCount = 0;
    int mWritten = 0;
};

} // namespace qorhockey
