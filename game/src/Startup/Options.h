#pragma once
// The program's command-line options.
//
//   --frames N     run N frames, then leave (headless: 300 when not given)
//   --headless     no window, even when a display is present
//   --png FILE     write the last frame to FILE as a PNG image
//   --png-frames LIST  also write these frames (ascending frame numbers,
//                  comma-separated, at most kMaxPngFrames), each to FILE
//                  with "-N" before its extension: several pictures of one
//                  run for the price of one run
//   --draw-written headless, only the frames that --png and --png-frames
//                  write are drawn: every other frame runs its update and
//                  leaves the drawing out (a window shows, and draws, all)
//   --size WxH     the screen in pixels (default 960x640)
//   --step MS      every frame advances the clock by exactly MS milliseconds
//                  (1 to 1000), so that a run is the same every time;
//                  without it the clock is the real one
//   --seed N       the game's random generators start from N (1 to
//                  2147483646) instead of their fixed start
//   --input FILE   touches and keys at frame numbers, fed through the
//                  platform's input queue (the format: Startup/InputScript.h)
//   --wave NAME    the wave to play, a file of the game's data: 1 to 64
//                  lower-case letters, digits, '_', '-' and '.', not
//                  starting with '.'; a name with no wave file in the data
//                  is refused once the data is read (AddGame)
//   --data DIR     the data folder (default: QOR_DATA_DIR, else "data" beside
//                  the program, else "../data" beside it, as in a build folder)
//   --save DIR     the save folder (default: QOR_SAVE_DIR, else the user's)
//   --state NAME   enter the state NAME of "game.states" right after
//                  "start", so that any screen can be shown headless; a
//                  name the table lacks is refused once the data is read
//   --scene NAME   show the named scene instead of the game's screens;
//                  the one scene is "skater" (the skater at centre ice)
//   --debug-draw LIST  debug layers to draw, comma-separated (off by
//                  default): volumes, controls, rink, skaters, cameras,
//                  labels, shadows
//   --debug-tools  the debug desktop: F12 (a debug key) shows it over the
//                  frame, with the "Debug" tool bar; scripted keys may be
//                  marked "debug"
//   --remote-debug remote debugging tools may connect (off by default;
//                  the setting "remote_debug" serves as well): the port and
//                  a fresh secret go to remote-debug.port in the save
//                  folder; headless without --frames, the run lasts until
//                  it is ended
//   --debug-port N the port remote debugging listens on (0 to 65535; 0 or
//                  none: a free one)
//   --debug-listen ADDR  the numeric address it listens on (default
//                  127.0.0.1); any other leaves the secret as the only guard
//   --help         print the options
//
// Any other argument is refused: the application itself always starts with
// its parameters at their defaults.
#include <cstdint>

namespace qorhockey {

struct TOptions {
    std::uint32_t mFrames = 0;
    bool mHeadless = false;
    const char* mPng = nullptr;
    static constexpr int kMaxPngFrames = 8;
    std::uint32_t mPngFrames[kMaxPngFrames] = {}; // ascending
    int mPngFrameCount = 0;
    bool mDrawWritten = false;
    int mWidth = 960;
    int mHeight = 640;
    std::uint32_t mStepMs = 0; // 0: real time
    std::uint32_t mSeed = 0;   // 0: not given
    const char* mInput = nullptr;
    const char* mWave = nullptr;
    const char* mDataDir = nullptr;
    const char* mSaveDir = nullptr;
    const char* mScene = nullptr; // null: the game's screens
    const char* mState = nullptr; // null: stay in "start"
    std::uint32_t mDebugDraw = 0; // bits of qor::EDebugLayer
    bool mDebugTools = false;
    // The graphics debug module's start content (F8): data-file names or null.
    const char* mDebugMesh = nullptr;
    const char* mDebugAnim = nullptr;
    const char* mDebugStateMachine = nullptr;
    bool mRemoteDebug = false;
    int mDebugPort = -1;                // -1: not given
    const char* mDebugListen = nullptr; // null: loopback
    bool mHelp = false;
};

// Reads the options of argv[1..argc-1] into `out`; the path texts point
// into argv, which must outlive `out`. False, with the reason
// in `error` (static text), for an unknown option, a missing or malformed
// value, a scene of no known name, a frame count above 100000000, a step
// outside 1 to 1000, a size outside 16 to 8192, a seed outside 1 to
// 2147483646, a --png-frames list that is not ascending frame numbers
// (within --frames when given) or comes without --png, a wave name that is no data-file name, a debug-draw list
// naming no layer or an unknown one, a debug port outside 0 to 65535 or a
// debug listen address that is no numeric IPv4 or IPv6 address.
[[nodiscard]] bool ParseOptions(int argc, char** argv, TOptions& out, const char*& error);

// True when `name` may name a wave file of the game's data (see --wave).
bool IsWaveFileName(const char* name);
// True when `name` may name a file of the game's data: folders and a file
// name, each as a wave name, joined by '/' (no leading '/', no empty step).
bool IsDataFileName(const char* name);

// The graphics debug module reads its start content from the application's
// parameters: makes them from the options ("mesh", "anim", "state_machine"
// with their names) and hands them to the platform before the application
// starts. Only the checked names are handed over.
void SetDebugContentParams(const TOptions& options);

// The text of --help.
const char* OptionsHelp();

} // namespace qorhockey
