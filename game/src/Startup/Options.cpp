/*
 * Turns the command line into a TOptions value and checks the values before the program acts on
 * them. ParseOptions walks the arguments once, hands numbers, frame lists and file names to small
 * checkers, and ends with the rules that span several options. Texts are kept as pointers into
 * argv, not copied. SetDebugContentParams later applies the file-name check again while it builds
 * an argument list for the platform, which has to happen before the application starts.
 */
#include "Startup/Options.h"

#include "Startup/SkaterScene.h"
#include "game/DebugLayers.h"

#include "sal/platform/MainParams.h"
#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qorhockey {

namespace {

// Reads a decimal number from low to high and writes `out` only on success. With `end` null the
// whole text must be the number, so "12a" fails; with `end` given, reading stops at the first
// other character and the caller judges what follows. Null and empty text fail too, which lets
// callers pass a missing value straight in.
bool ReadNumber(const char* text, long long low, long long high, long long& out, const char** end = nullptr)
{
    if (!text || !*text || *text == '-' || *text == '+' || *text == ' ') return false;
    // strtoll reports overflow through errno and never clears it, so an old error would otherwise
    // refuse a good number.
    errno = 0;
    char* stop = nullptr;
    const long long value = std::strtoll(text, &stop, 10);
    if (errno != 0 || stop == text || value < low || value > high) return false;
    if (end)
        *end = stop;
    else if (*stop)
        return false;
    out = value;
    return true;
}

// Reads "N,N,..." into `options`' frame list: ascending frame numbers,
// each from 1 to 100000000, no more than the list holds.
bool ReadPngFrames(const char* text, TOptions& options)
{
    options.mPngFrameCount = 0;
    for (const char* at = text;;) {
        long long n = 0;
        const char* end = nullptr;
        // The capacity test comes first, so a ninth number is refused before it could be written
        // past the array. A trailing comma leaves empty text here, which ReadNumber refuses.
        if (options.mPngFrameCount == TOptions::kMaxPngFrames || !ReadNumber(at, 1, 100000000, n, &end)) return false;
        const auto frame = static_cast<std::uint32_t>(n);
        // Strictly ascending: "60,60" and "120,60" are both refused. The last entry is therefore
        // the largest, which ParseOptions relies on when it compares the list with --frames.
        if (options.mPngFrameCount > 0 && frame <= options.mPngFrames[options.mPngFrameCount - 1]) return false;
        options.mPngFrames[options.mPngFrameCount++] = frame;
        if (*end == 0) return true;
        if (*end != ',') return false;
        at = end + 1;
    }
}

} // namespace

bool IsWaveFileName(const char* name)
{
    if (!name || !*name || *name == '.') return false;
    std::size_t length = 0;
    for (const char* c = name; *c; ++c, ++length) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-' || *c == '.';
        // The test runs before the count goes up: the 64th character is seen with length 63 and
        // passes, the 65th with 64 and fails. A slash is outside the accepted set, so the name is
        // a single step of a path.
        if (!ok || length >= 64) return false;
    }
    return std::strstr(name, "..") == nullptr;
}

// Cuts the name at each '/' and puts every piece through IsWaveFileName: "meshes/a.msh" is tested
// as "meshes" and then "a.msh". A leading, trailing or doubled slash yields an empty piece, which
// is refused.
bool IsDataFileName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 255) return false;
    // Room for the 64 characters a step may have and its terminator; the length test below keeps
    // the copy inside it.
    char step[65];
    for (const char* at = name;;) {
        const char* slash = std::strchr(at, '/');
        const std::size_t length = slash ? static_cast<std::size_t>(slash - at) : std::strlen(at);
        if (length == 0 || length >= sizeof(step)) return false;
        std::memcpy(step, at, length);
        step[length] = 0;
        if (!IsWaveFileName(step)) return false;
        if (!slash) return true;
        at = slash + 1;
    }
}

void SetDebugContentParams(const TOptions& options)
{
    // Kept for the whole run: the application reads them when it starts.
    static char sProgram[] = "qorhockey";
    static char sMesh[] = "-mesh", sAnim[] = "-anim", sMachine[] = "-state_machine";
    // One entry for the program name and two for each of the three options, 1 + 3 x 2 = 7; a
    // fourth option needs a larger array.
    static char* sArgs[7];
    int count = 0;
    sArgs[count++] = sProgram;
    const struct {
        char* name;
        const char* value;
    } given[] = {{sMesh, options.mDebugMesh}, {sAnim, options.mDebugAnim}, {sMachine, options.mDebugStateMachine}};
    for (const auto& g : given) {
        // An option that was not given adds nothing, so names and values stay paired: with only a
        // mesh the list is program, "-mesh", file, and count is 3.
        if (!g.value || !IsDataFileName(g.value)) continue;
        sArgs[count++] = g.name;
        sArgs[count++] = const_cast<char*>(g.value); // read, never written
    }
    qor::sal::app::SetMainParams(count, sArgs);
}

// Fills a local copy and assigns `out` only at the very end, so a failed parse leaves the caller's
// options as they were. A number or path given twice keeps its later value.
bool ParseOptions(int argc, char** argv, TOptions& out, const char*& error)
{
    TOptions options;
    error = "";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Null when the option is the last argument, so each option that takes a value must cope
        // with null. The value is not yet consumed: a branch that uses it advances i once more, or
        // it would be read as an option itself.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--headless") == 0) {
            options.mHeadless = true;
        } else if (std::strcmp(arg, "--draw-written") == 0) {
            options.mDrawWritten = true;
        } else if (std::strcmp(arg, "--debug-tools") == 0) {
            options.mDebugTools = true;
        } else if (std::strcmp(arg, "--remote-debug") == 0) {
            options.mRemoteDebug = true;
        } else if (std::strcmp(arg, "--debug-port") == 0) {
            long long n = 0;
            if (!ReadNumber(value, 0, 65535, n)) {
                error = "--debug-port needs a port from 0 to 65535";
                return false;
            }
            // 0 is a valid request here and stays distinct from the default of -1, a port not
            // given.
            options.mDebugPort = static_cast<int>(n);
            ++i;
        } else if (std::strcmp(arg, "--debug-listen") == 0) {
            // A numeric address only: a name would be looked up, and the
            // listener must bind exactly what the user wrote.
            unsigned char address[16];
            // IPv4 is tried first, then IPv6; 16 bytes hold the larger of the two. The parsed
            // bytes are thrown away, since only the text is kept.
            if (!value || std::strlen(value) >= 64 ||
                (inet_pton(AF_INET, value, address) != 1 && inet_pton(AF_INET6, value, address) != 1)) {
                error = "--debug-listen needs a numeric IPv4 or IPv6 address (such as 127.0.0.1 or ::1)";
                return false;
            }
            options.mDebugListen = value;
            ++i;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Parsing goes on after this, so a bad option later on the line still makes the whole
            // call fail.
            options.mHelp = true;
        } else if (std::strcmp(arg, "--frames") == 0 || std::strcmp(arg, "--step") == 0) {
            // The character after the two dashes tells the options apart, 'f' or 's', and picks
            // the limit, the message and the field written.
            const bool frames = arg[2] == 'f';
            long long n = 0;
            if (!ReadNumber(value, 1, frames ? 100000000 : 1000, n)) {
                error =
                    frames ? "--frames needs a count from 1 to 100000000" : "--step needs milliseconds from 1 to 1000";
                return false;
            }
            (frames ? options.mFrames : options.mStepMs) = static_cast<std::uint32_t>(n);
            ++i;
        } else if (std::strcmp(arg, "--size") == 0) {
            long long w = 0, h = 0;
            const char* rest = nullptr;
            // For "960x640" the first read stops at 'x' and leaves `rest` there; the second starts
            // at "640" and takes no end pointer, so "960x640x" is refused. The order of the tests
            // matters: `rest` is set only when the first read succeeded.
            if (!ReadNumber(value, 16, 8192, w, &rest) || (*rest != 'x' && *rest != 'X') ||
                !ReadNumber(rest + 1, 16, 8192, h)) {
                error = "--size needs WIDTHxHEIGHT, each from 16 to 8192";
                return false;
            }
            options.mWidth = static_cast<int>(w);
            options.mHeight = static_cast<int>(h);
            ++i;
        } else if (std::strcmp(arg, "--png") == 0 || std::strcmp(arg, "--data") == 0 ||
                   std::strcmp(arg, "--save") == 0) {
            // The three paths share one branch; 'p', 'd' or 's' after the dashes picks the field.
            // Only a missing or empty path is refused; whether it exists is not looked at.
            if (!value || !*value) {
                error = "--png, --data and --save need a path";
                return false;
            }
            (arg[2] == 'p' ? options.mPng : arg[2] == 'd' ? options.mDataDir : options.mSaveDir) = value;
            ++i;
        } else if (std::strcmp(arg, "--png-frames") == 0) {
            if (!value || !ReadPngFrames(value, options)) {
                error = "--png-frames needs ascending frame numbers separated by commas (at most 8)";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--seed") == 0) {
            long long n = 0;
            // Starting at 1 keeps 0 free to mean that no seed was given.
            if (!ReadNumber(value, 1, 2147483646, n)) {
                error = "--seed needs a number from 1 to 2147483646";
                return false;
            }
            options.mSeed = static_cast<std::uint32_t>(n);
            ++i;
        } else if (std::strcmp(arg, "--input") == 0) {
            if (!value || !*value) {
                error = "--input needs a script file";
                return false;
            }
            options.mInput = value;
            ++i;
        } else if (std::strcmp(arg, "--wave") == 0) {
            if (!IsWaveFileName(value)) {
                error = "--wave needs a wave file name: 1 to 64 of a-z 0-9 _ - . (not starting with '.', no '..')";
                return false;
            }
            options.mWave = value;
            ++i;
        } else if (std::strcmp(arg, "--debug-mesh") == 0 || std::strcmp(arg, "--debug-anim") == 0 ||
                   std::strcmp(arg, "--debug-state-machine") == 0) {
            // Position 8 is the first character after "--debug-", so 'm', 'a' or 's' tells the
            // three options apart.
            if (!IsDataFileName(value)) {
                error = "--debug-mesh, --debug-anim and --debug-state-machine need a file of the game's data: "
                        "folders and a name of a-z 0-9 _ - . joined by / (no '..')";
                return false;
            }
            (arg[8] == 'm'   ? options.mDebugMesh
             : arg[8] == 'a' ? options.mDebugAnim
                             : options.mDebugStateMachine) = value;
            ++i;
        } else if (std::strcmp(arg, "--state") == 0) {
            // Checked against "game.states" once the data is read (AddGame);
            // here only its shape: a name of the table, never a path.
            if (!value || !*value || std::strlen(value) > 64 ||
                std::strspn(value, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") !=
                    std::strlen(value)) {
                error = "--state needs the name of a state of game.states: 1 to 64 of a-z A-Z 0-9 _ - .";
                return false;
            }
            options.mState = value;
            ++i;
        } else if (std::strcmp(arg, "--debug-draw") == 0) {
            if (!qor::ParseDebugLayers(value, options.mDebugDraw)) {
                error = "--debug-draw needs layers separated by commas: volumes, controls, rink, skaters, cameras, "
                        "labels, shadows";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--scene") == 0) {
            if (!value || !*value) {
                error = "--scene needs the name of a scene (skater)";
                return false;
            }
            if (!IsSceneName(value)) {
                error = "--scene: no scene of that name (the scenes: skater)";
                return false;
            }
            options.mScene = value;
            ++i;
        } else {
            error = "unknown option (see --help)";
            return false;
        }
    }
    // The checks across options wait until the loop is done because the options may come in either
    // order.
    if (options.mPngFrameCount > 0 && !options.mPng) {
        error = "--png-frames needs --png, whose name its pictures take";
        return false;
    }
    // mFrames is 0 when --frames was not given, and then there is no bound to hold the list to.
    // Otherwise testing the last entry covers them all: with --frames 100, the list 60,120 is
    // refused for its 120.
    if (options.mPngFrameCount > 0 && options.mFrames &&
        options.mPngFrames[options.mPngFrameCount - 1] > options.mFrames) {
        error = "--png-frames needs frames the run reaches (within --frames)";
        return false;
    }
    out = options;
    return true;
}

// One literal joined from adjacent pieces, so it lives for the whole run and is not to be freed.
// Its limits are written out by hand: a change to a range in ParseOptions or to kMaxPngFrames has
// to be made here and in the error texts too.
const char* OptionsHelp()
{
    return "usage: qorhockey [options]\n"
           "  --frames N     run N frames, then leave (headless: 300 when not given)\n"
           "  --headless     no window, even when a display is present\n"
           "  --png FILE     write the last frame to FILE as a PNG image\n"
           "  --png-frames LIST  also write these frames (ascending, comma-separated, at most 8), each to\n"
           "                 FILE with -N before its extension (shot.png: shot-60.png)\n"
           "  --draw-written headless, draw only the frames --png and --png-frames write; the others\n"
           "                 run as usual without their drawing (the same pictures, far sooner)\n"
           "  --size WxH     the screen in pixels (default 960x640)\n"
           "  --step MS      every frame advances the clock by exactly MS milliseconds (1 to 1000)\n"
           "  --seed N       the game's random generators start from N (1 to 2147483646)\n"
           "  --input FILE   touches and keys at frame numbers (see README.md, \"Scripted input\")\n"
           "  --wave NAME    the wave to play, a file of the game's data under waves/ (another name is refused)\n"
           "  --data DIR     the data folder (default: $QOR_DATA_DIR, else data/ or ../data/ beside the program)\n"
           "  --save DIR     the save folder (default: $QOR_SAVE_DIR, else ~/.local/share/qorhockey/)\n"
           "  --state NAME   enter this state of game.states after \"start\" (a name it lacks is refused)\n"
           "  --scene NAME   show a scene instead of the game's screens: skater (the skater at centre ice)\n"
           "  --debug-draw LIST  debug layers, comma-separated: volumes, controls, rink, skaters, cameras,\n"
           "                 labels, shadows (see README.md, \"Debug layers\")\n"
           "  --debug-tools  F12 shows the debug desktop and its \"Debug\" tool bar and the graphics debug\n"
           "                 module (F5 free camera, F6 skeleton, W A S D move); scripted keys may be\n"
           "                 marked debug (see README.md, \"Graphics debug module\", \"Debug desktop\")\n"
           "  --debug-mesh FILE, --debug-anim FILE, --debug-state-machine FILE\n"
           "                 what F8 loads into the graphics debug module: a group file of the game's data,\n"
           "                 with an animation or a state-machine bundle (or a bundle alone)\n"
           "  --remote-debug remote debugging tools (tools/qdebug) may connect; the port and a fresh secret\n"
           "                 go to remote-debug.port in the save folder (the setting remote_debug also turns\n"
           "                 it on); headless without --frames the run lasts until it is ended\n"
           "  --debug-port N the remote debugging port (0 to 65535; 0 or none: a free one)\n"
           "  --debug-listen ADDR  the numeric address it listens on (default 127.0.0.1); any other\n"
           "                 address leaves the secret as the only guard (see README.md)\n"
           "  --help         this text\n"
           "keys in a window: arrows steer (left, right); Return or Space shoots; Shift (or F1) sprints;\n"
           "  X (or F2) showboats; B brakes; Q, E deke left, right; Z, C spin left, right; Tab skips the\n"
           "  intro; Escape pauses\n"
           "a game controller: the left stick or the d-pad steers; A shoots; the right trigger sprints;\n"
           "  the left trigger showboats; B brakes; X, Y deke; the shoulders spin; Back skips the intro;\n"
           "  Start pauses\n";
}

} // namespace qorhockey
