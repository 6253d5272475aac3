#pragma once
// A frame as the GL reads it back (RGBA rows, bottom row first) turned into
// a top-down RGB JPEG.
#include <cstdint>
#include <string>

namespace qor::sysinfo {

inline constexpr int kScreenshotQuality = 70;

// JPEG bytes of the `width` x `height` RGBA frame `bottomUp` (bottom row
// first, 4 bytes a pixel), its first row at the top of the picture; empty
// when the size is not positive or the encoder fails.
[[nodiscard]] std::string EncodeFrameJpeg(const std::uint8_t* bottomUp, int width, int height,
                                          int quality = kScreenshotQuality);

// The frame of the current GL context (the bound render buffer's size, else
// the viewport's) read back once and encoded; false, `jpeg` unchanged, when
// there is no frame or the encoder fails.
[[nodiscard]] bool CaptureFrameJpeg(std::string& jpeg);

} // namespace qor::sysinfo
