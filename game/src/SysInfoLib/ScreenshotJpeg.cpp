#include "SysInfoLib/ScreenshotJpeg.h"

#include <turbojpeg.h>

#include <vector>

#include "sal/gles/gl.h"

namespace qor::sysinfo {

namespace {

// A frame larger than this is no screen: 16384 x 16384.
constexpr long long kMaxPixels = 16384ll * 16384ll;

bool FrameSize(int& width, int& height)
{
    const auto& gl = sal::gles::GL();
    GLint rbo = 0;
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &rbo);
    GLint w = 0, h = 0;
    if (rbo) {
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    }
    if (w <= 0 || h <= 0) {
        // The app-owned screen may draw into a texture: the viewport then
        // covers the frame.
        GLint viewport[4] = {};
        gl.GetIntegerv(GL_VIEWPORT, viewport);
        w = viewport[2];
        h = viewport[3];
    }
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return false;
    width = w;
    height = h;
    return true;
}

} // namespace

std::string EncodeFrameJpeg(const std::uint8_t* bottomUp, int width, int height, int quality)
{
    if (!bottomUp || width <= 0 || height <= 0) return {};
    // One encoder for the run: making one costs as much as a small frame.
    static tjhandle encoder = tjInitCompress();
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
    return bytes;
}

bool CaptureFrameJpeg(std::string& jpeg)
{
    int width = 0, height = 0;
    if (!FrameSize(width, height)) return false;
    // One read of the whole frame; the encoder turns it the right way up.
    // Kept between captures: a fresh buffer of a whole frame is zeroed and
    // faulted in page by page each time.
    static std::vector<std::uint8_t> frame;
    frame.resize(static_cast<std::size_t>(width) * height * 4);
    const auto& gl = sal::gles::GL();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    std::string bytes = EncodeFrameJpeg(frame.data(), width, height);
    if (bytes.empty()) return false;
    jpeg = std::move(bytes);
    return true;
}

} // namespace qor::sysinfo
