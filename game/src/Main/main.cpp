// qorhockey: the game's program. Starts the game through the platform shell:
// in a window when a display is present, headless otherwise.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Main/Options.h"
#include "Main/SelfCheck.h"
#include "sal/app/AppViews.h"
#include "sal/app/sdl/SdlShell.h"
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
    if (env && *env)
        return;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return;
    exe[length] = 0;
    char* slash = std::strrchr(exe, '/');
    if (!slash)
        return;
    slash[1] = 0;
    char candidate[PATH_MAX + 32];
    std::snprintf(candidate, sizeof(candidate), "%sdata/appconfig_20.cfg", exe);
    if (access(candidate, R_OK) == 0)
        return;
    std::snprintf(candidate, sizeof(candidate), "%s../data/appconfig_20.cfg", exe);
    if (access(candidate, R_OK) == 0) {
        std::snprintf(candidate, sizeof(candidate), "%s../data", exe);
        if (!qor::sal::SetAppReadPath(candidate))
            std::fprintf(stderr, "the data folder %s is too long; the default one is used\n", candidate);
    }
}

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
    if (options.mSelfCheck)
        return RunSelfCheck();

    if (options.mDataDir ? !qor::sal::SetAppReadPath(options.mDataDir) : (ChooseDataFolder(), false)) {
        std::fprintf(stderr, "qorhockey: the data folder name is too long\n");
        return 2;
    }
    if (options.mSaveDir && !qor::sal::SetAppWritePath(options.mSaveDir)) {
        std::fprintf(stderr, "qorhockey: the save folder name is too long\n");
        return 2;
    }

    qor::sal::app::sdl::TShellOptions shell;
    shell.mFrames = options.mFrames;
    shell.mHeadless = options.mHeadless;
    shell.mPngPath = options.mPng;
    shell.mWidth = options.mWidth;
    shell.mHeight = options.mHeight;

    qor::sal::app::iPhone::ForceLinkHack();
    qor::sal::app::sdl::CSdlShell program(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    return program.Run(argc, argv, shell);
}
