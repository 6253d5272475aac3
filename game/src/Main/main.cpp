// qorhockey: the game's program. Starts the game through the platform shell:
// in a window when a display is present, headless otherwise.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Startup/FrameShots.h"
#include "Startup/GameStartup.h"
#include "Startup/InputScript.h"
#include "Startup/Options.h"
#include "sal/NetPlatform.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/salNet.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the system's message bus library, which SDL's video start
// opens, keeps a block to the end of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

// The data folder when no option or environment names one: "data" beside
// the program, or "../data" beside it as in a build folder.
void ChooseDataFolder()
{
    const char* env = std::getenv("QOR_DATA_DIR");
    if (env && *env) return;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) return;
    exe[length] = 0;
    char* slash = std::strrchr(exe, '/');
    if (!slash) return;
    slash[1] = 0;
    char candidate[PATH_MAX + 32];
    std::snprintf(candidate, sizeof(candidate), "%sdata/appconfig_20.cfg", exe);
    if (access(candidate, R_OK) == 0) return;
    std::snprintf(candidate, sizeof(candidate), "%s../data/appconfig_20.cfg", exe);
    if (access(candidate, R_OK) == 0) {
        std::snprintf(candidate, sizeof(candidate), "%s../data", exe);
        if (!qor::sal::SetAppReadPath(candidate))
            std::fprintf(stderr, "the data folder %s is too long; the default one is used\n", candidate);
    }
}

// The data folder and the configuration in it must be there to be read: a
// game started without them would only draw an empty frame. The message
// names the folder as the program took it.
bool DataFolderIsReadable()
{
    const char* folder = qor::sal::GetAppReadPath();
    if (!folder || !*folder) {
        std::fprintf(stderr, "qorhockey: no data folder was found (give one with --data)\n");
        return false;
    }
    DIR* dir = opendir(folder);
    if (!dir) {
        std::fprintf(stderr, "qorhockey: the data folder %s cannot be read: %s\n", folder, std::strerror(errno));
        return false;
    }
    const int fd = openat(dirfd(dir), qorhockey::kConfigFile, O_RDONLY | O_CLOEXEC);
    const int error = errno;
    struct stat st;
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) close(fd);
    closedir(dir);
    if (!regular) {
        std::fprintf(stderr, "qorhockey: the configuration %s in the data folder %s cannot be read: %s\n",
                     qorhockey::kConfigFile, folder, fd < 0 ? std::strerror(error) : "not a file");
        return false;
    }
    return true;
}

// What runs after each frame: the input script's next events, then the
// pictures of the listed frames.
struct TFrameWork {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    qorhockey::CFrameShots* mShots = nullptr;
};

void OnFrame(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    auto& work = *static_cast<TFrameWork*>(user);
    if (work.mPlayer) qorhockey::CInputScriptPlayer::OnFrame(work.mPlayer, frame, shell);
    if (work.mShots) work.mShots->OnFrame(frame, shell);
}

bool DrawsFrame(void* user, std::uint32_t frame) { return static_cast<qorhockey::CFrameShots*>(user)->Lists(frame); }

} // namespace

int main(int argc, char** argv)
{
    qorhockey::TOptions options;
    const char* error = "";
    if (!qorhockey::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "qorhockey: %s\n", error);
        return 2;
    }
    if (options.mHelp) {
        std::fputs(qorhockey::OptionsHelp(), stdout);
        return 0;
    }
    if (options.mDataDir ? !qor::sal::SetAppReadPath(options.mDataDir) : (ChooseDataFolder(), false)) {
        std::fprintf(stderr, "qorhockey: the data folder name is too long\n");
        return 2;
    }
    if (options.mSaveDir && !qor::sal::SetAppWritePath(options.mSaveDir)) {
        std::fprintf(stderr, "qorhockey: the save folder name is too long\n");
        return 2;
    }

    if (!DataFolderIsReadable()) return 1;

    // A script with debug keys but no --debug-tools waits for the
    // application's settings, which may turn the debug tools on: the player
    // checks before it feeds the first event.
    std::vector<qorhockey::TScriptEvent> script;
    std::string needDebugKeys;
    if (options.mInput) {
        std::string reason;
        if (!qorhockey::LoadInputScript(options.mInput, script, reason, options.mDebugTools)) {
            std::string withDebugKeys;
            if (options.mDebugTools || !qorhockey::LoadInputScript(options.mInput, script, withDebugKeys, true)) {
                std::fprintf(stderr, "qorhockey: the input script %s\n", reason.c_str());
                return 2;
            }
            needDebugKeys = std::move(reason);
        }
    }

    qor::sal::app::sdl::TShellOptions shell;
    shell.mFrames = options.mFrames;
    // Remote debugging keeps a headless run going until it is ended
    // (SIGTERM, or a tool's request to quit), its frames at the display's
    // pace rather than back to back: between them it sleeps until a tool's
    // bytes arrive.
    if (options.mRemoteDebug && options.mHeadless && !options.mFrames) {
        shell.mFrames = 0xffffffffu;
        shell.mFramePeriodMs = 16;
    }
    shell.mHeadless = options.mHeadless;
    shell.mPngPath = options.mPng;
    shell.mWidth = options.mWidth;
    shell.mHeight = options.mHeight;
    shell.mStepMs = options.mStepMs;
    shell.mDebugKeys = options.mDebugTools;
    shell.mDrawWritten = options.mDrawWritten;

    // The platform network over POSIX sockets: the platform start and the
    // net layer's start share it. Starting it only reads the device's
    // addresses; nothing is sent until a feature opens a connection.
    static qor::sal::CPosixNetPlatform sNetPlatform;
    static qor::sal::CPosixNetBackend sNetBackend;
    (void)qor::sal::CNetPlatform::SetPlatform(&sNetPlatform);
    (void)qor::sal::SetSalNetBackend(&sNetBackend);

    qor::sal::app::sdl::CSdlShell program(&qor::vyn::app::IApplication::Create,
                                          &qor::vyn::app::IApplication::GetParams);
    qorhockey::CInputScriptPlayer player(std::move(script));
    if (!needDebugKeys.empty()) player.NeedDebugKeys(std::move(needDebugKeys));
    qorhockey::CFrameShots shots(options);
    TFrameWork work{options.mInput ? &player : nullptr, shots.IsEmpty() ? nullptr : &shots};
    if (work.mPlayer || work.mShots) program.SetFrameHook(&OnFrame, &work);
    program.SetDrawQuery(&DrawsFrame, &shots);
    int result = program.Run(argc, argv, shell);
    // A run that ended before a listed frame, or could not write one, has
    // not made what it was asked for.
    if (result == 0 && !shots.AllWritten()) {
        std::fprintf(stderr, "qorhockey: not every frame of --png-frames was written\n");
        result = 1;
    }
    if (!player.GetRefusal().empty()) {
        std::fprintf(stderr, "qorhockey: the input script %s\n", player.GetRefusal().c_str());
        return 2;
    }
    // Options checked against the data, once the application has read it.
    if (*qorhockey::StartOptionError()) {
        std::fprintf(stderr, "qorhockey: %s\n", qorhockey::StartOptionError());
        return 2;
    }
    return result;
}
