#include "SysInfoLib/ScreenshotJpeg.h"

#include <turbojpeg.h>

namespace qor::sysinfo {

std::string EncodeFrameJpeg(const std::uint8_t* bottomUp, int width, int height, int quality)
{
    if (!bottomUp || width <= 0 || height <= 0) return {};
    tjhandle encoder = tjInitCompress();
    if (!encoder) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The encoder takes the alpha channel and the bottom-up order as they
    // come, so the frame is never copied: TJFLAG_BOTTOMUP reads the rows in
    // reverse and TJPF_RGBX skips the fourth byte.
    const int failed = tjCompress2(encoder, bottomUp, width, width * 4, height, TJPF_RGBX, &jpeg, &size, TJSAMP_420,
                                   quality, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
    std::string bytes;
    if (!failed && jpeg) bytes.assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

} // namespace qor::sysinfo
