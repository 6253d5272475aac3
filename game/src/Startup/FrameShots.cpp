/*
 * Saves chosen frames of a run as PNG files. OnFrame reads a listed frame back from the shell,
 * writes it under a name made from the run's picture path and counts it, and AllWritten compares
 * that count with the list's.
 */
#include "Startup/FrameShots.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "sal/app/PngWriter.h"
#include "sal/app/sdl/SdlShell.h"

namespace qorhockey {

std::string FramePngPath(const char* png, std::uint32_t frame)
{
    const std::string path = png ? png : "";
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The dot must lie in the file name and not begin it. For frame 30, "out/a.png" becomes
    // "out/a-30.png", while "out.d/a" becomes "out.d/a-30".
    const bool hasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::size_t at = hasExtension ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(frame) + path.substr(at);
}

// The picture's path is kept as a pointer, so its string must outlive this object; the frame list
// is copied.
CFrameShots::CFrameShots(const TOptions& options)
    : mPng(options.mPng), mWidth(options.mWidth), mHeight(options.mHeight), mCount(options.mPngFrameCount)
{
    std::memcpy(mFrames, options.mPngFrames, sizeof(mFrames));
}

bool CFrameShots::Lists(std::uint32_t frame) const
{
    for (int i = 0; i < mCount; ++i)
        if (mFrames[i] == frame) return true;
    return false;
}

void CFrameShots::OnFrame(std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    if (!Lists(frame)) return;
    const std::string path = FramePngPath(mPng, frame);
    // Four bytes a pixel, multiplied as size_t so that a large picture does not overflow int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight) * 4u);
    // The frame comes bottom row first, as the last frame's picture does.
    if (shell.ReadFrame(pixels.data(), mWidth, mHeight) &&
        qor::sal::app::WritePng(path.c_str(), pixels.data(), mWidth, mHeight, true)) {
        ++mWritten;
        return;
    }
    std::fprintf(stderr, "qorhockey: frame %u could not be written to %s\n", frame, path.c_str());
}

} // namespace qorhockey
