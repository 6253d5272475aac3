// The screenshot file: its name, the frame written into it, the album copy.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SysInfoLib/Files.h"
#include "SysInfoLib/HeapText.h"
#include "SysInfoLib/ScreenshotJpeg.h"
#include "SysInfoLib/SysInfoLib.h"

using namespace qor::platformlibs;

namespace {

// Outlives the first answer: only sUnanswered falls when a frame is taken, so SI_GetScreenshot can
// still write again for the same request.
bool sWantScreenshot = false;
// A request no frame has answered yet.
bool sUnanswered = false;
// Empty stands for the default folder, which is looked up when the file name is built.
std::string sFolder;
bool sHaveFilename = false;
std::string sFilename;

const std::string& Filename()
{
    SI_SetupScreenshotFilename();
    return sFilename;
}

std::string PicturesFolder()
{
    // Only absolute paths are taken; a relative value is treated as unset. With neither variable
    // usable the result is "/tmp/Pictures".
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home == '/' ? home : "/tmp") + "/Pictures";
}

} // namespace

void SI_RequestScreenshot()
{
    sWantScreenshot = true;
    sUnanswered = true;
}
void SI_ClearScreenshotRequest()
{
    sWantScreenshot = false;
    sUnanswered = false;
}
bool SI_ScreenshotRequested() { return sWantScreenshot; }

void SI_SetScreenshotPath(const char* folder)
{
    sFolder = folder ? folder : "";
    // Drops the name built from the former folder; without this Filename would go on returning the
    // old path.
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
    std::string jpeg;
    // The frame is encoded before the disk is touched, so a failed capture leaves the previous
    // screenshot in place.
    if (!qor::sysinfo::CaptureFrameJpeg(jpeg)) return false;
    // Only the default folder is made here. One given to SI_SetScreenshotPath must already exist,
    // or the write below fails.
    if (sFolder.empty()) (void)MakeFolders(SavePath("Documents"));
    return WriteFileAtomically(path, jpeg);
}

bool SI_TakeRequestedScreenshot()
{
    if (!sUnanswered) return false;
    // Answered whatever the outcome: a frame that cannot be written is not
    // tried again in every frame after it.
    sUnanswered = false;
    return SI_GetScreenshot();
}

bool SI_PutLastScreenshotInAlbum()
{
    std::string bytes;
    // The bound is 64 MiB; a longer file is not copied.
    if (!ReadWholeFile(Filename(), 64u << 20, bytes)) return false;
    const std::string folder = PicturesFolder();
    if (!MakeFolders(folder)) return false;
    // The first free number wins: with 0001 and 0002 taken, the copy gets 0003. A failed write
    // ends the search instead of trying the next number, and with all 9999 names taken nothing is
    // copied.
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
