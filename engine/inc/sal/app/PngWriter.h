#pragma once
// Writes an RGBA image as a PNG file: 8-bit RGBA, one zlib-deflated image
// data chunk, every row with filter 0. Used to keep a headless frame.
//
// `pixels` holds width * height * 4 bytes; `bottomUp` says the rows are given
// bottom row first (as glReadPixels returns them). The file is written beside
// the target and renamed over it, so a failure never leaves a half file.
// False, with nothing written, for a size of 0, a size whose data would
// exceed 256 MiB, or any write failure.

namespace qor::sal::app {

[[nodiscard]] bool WritePng(const char* path, const unsigned char* pixels, int width, int height, bool bottomUp);

} // namespace qor::sal::app
