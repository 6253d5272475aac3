// The screenshot file: its name, the frame written into it, the album copy.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SysInfoLib/Files.h"
#include "SysInfoLib/HeapText.h"
#include "SysInfoLib/ScreenshotJpeg.h"
#include "SysInfoLib/SysInfoLib.h"
#include "sal/gles/gl.h"

using namespace qor::platformlibs;

namespace {

bool sWantScreenshot = false;
std::string sFolder;
bool sHaveFilename = false;
std::string sFilename;
// A frame larger than this is no screen: 16384 x 16384.
constexpr long long kMaxPixels = 16384ll * 16384ll;

const std::string& Filename()
{
    SI_SetupScreenshotFilename();
    return sFilename;
}

bool FrameSize(int& width, int& height)
{
    const auto& gl = qor::sal::gles::GL();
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

std::string PicturesFolder()
{
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home == '/' ? home : "/tmp") + "/Pictures";
}

} // namespace

void SI_RequestScreenshot() { sWantScreenshot = true; }
void SI_ClearScreenshotRequest() { sWantScreenshot = false; }
bool SI_ScreenshotRequested() { return sWantScreenshot; }

void SI_SetScreenshotPath(const char* folder)
{
    sFolder = folder ? folder : "";
    sHaveFilename = false;
    sFilename.clear();
}

void SI_SetupScreenshotFilename()
{
    if (sHaveFilename) return;
    sFilename = (sFolder.empty() ? SavePath("Documents") : sFolder) + "/LastScreenGrab.jpg";
    sHaveFilename = true;
}

char* SI_GetLastScreenshotFilename() { return CopyText(Filename()); }
bool SI_HaveLastScreenshot() { return FileExists(Filename()); }

bool SI_GetScreenshot()
{
    if (!sWantScreenshot) return false;
    const std::string& path = Filename();
    int width = 0, height = 0;
    if (!FrameSize(width, height)) return false;
    // One read of the whole frame; the encoder turns it the right way up.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    const auto& gl = qor::sal::gles::GL();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    const std::string jpeg = qor::sysinfo::EncodeFrameJpeg(frame.data(), width, height);
    if (jpeg.empty()) return false;
    if (sFolder.empty()) (void)MakeFolders(SavePath("Documents"));
    return WriteFileAtomically(path, jpeg);
}

bool SI_PutLastScreenshotInAlbum()
{
    std::string bytes;
    if (!ReadWholeFile(Filename(), 64u << 20, bytes)) return false;
    const std::string folder = PicturesFolder();
    if (!MakeFolders(folder)) return false;
    for (int n = 1; n < 10000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/Brevinar-%04d.jpg", n);
        const std::string path = folder + name;
        if (FileExists(path)) continue;
        return WriteFileAtomically(path, bytes);
    }
    return false;
}

void SI_RemoveLastScreenshot()
{
    const std::string& path = Filename();
    if (FileExists(path)) (void)std::remove(path.c_str());
}
