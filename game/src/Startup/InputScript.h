#pragma once
// Scripted input for reproducible runs (--input FILE): touches and keys at
// frame numbers, fed to the game through the platform's input queue as if
// a player had made them.
//
// The script is text, one event a line; blank lines and lines starting with
// '#' are skipped, and words are separated by spaces or tabs:
//
//   FRAME touch began|moved|ended ID X Y   a touch of finger ID (0 to
//                                           65535) at X, Y in view points
//                                           (0 to 8192, decimals allowed)
//   FRAME key down|up KEY [debug]           KEY: up, down, left, right, ok,
//                                           lsk, rsk, esc, or a key code
//                                           0 to 68; "debug" sends it as a
//                                           debug key (only with
//                                           --debug-tools)
//   FRAME text TEXT                         TEXT (the rest of the line after
//                                           one space, UTF-8) typed into the
//                                           running text query as a user
//                                           types it; a key "ok" going down
//                                           while the query edits is its
//                                           Return key and ends the entry
//
// FRAME counts drawn frames from 1; an event of frame N reaches the game
// after frame N has been drawn, before the update of frame N + 1. Frames
// never decrease down the file, and events of one frame keep their order.
// A finger is down between its "began" and its "ended": it cannot begin
// twice, and it moves and ends only while down.
//
// Limits: 1 MiB of text, 256 bytes a line, 50000 events.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::sal::app::sdl {
class CSdlShell;
}

namespace qorhockey {

struct TScriptEvent {
    enum EKind : std::uint8_t { eTouchBegan, eTouchMoved, eTouchEnded, eKeyDown, eKeyUp, eText };
    std::uint32_t mFrame = 0;
    EKind mKind = eKeyDown;
    std::uint32_t mCode = 0; // the finger, or the key code
    float mX = 0.0f;
    float mY = 0.0f;
    std::string mText;   // eText only
    bool mDebug = false; // keys: sent as a debug key (bit 0 of the event's flags)
};

constexpr std::size_t kMaxInputScriptBytes = 1u << 20;
constexpr std::size_t kMaxInputScriptLine = 256;
constexpr std::size_t kMaxInputScriptEvents = 50000;

// Reads the script in text[0..size). False, `out` unchanged, with
// "line N: reason" in `error`, on the first fault. A key marked `debug` is
// refused unless `debugKeys` (the program's debug tools) allows it.
[[nodiscard]] bool ReadInputScript(const char* text, std::size_t size, std::vector<TScriptEvent>& out,
                                   std::string& error, bool debugKeys = false);
// Reads the script file at `path`; a file that cannot be read, or is larger
// than the limit, is refused with the reason.
[[nodiscard]] bool LoadInputScript(const char* path, std::vector<TScriptEvent>& out, std::string& error,
                                   bool debugKeys = false);

// Feeds a read script, frame by frame, from the shell's frame hook.
class CInputScriptPlayer {
public:
    explicit CInputScriptPlayer(std::vector<TScriptEvent> events) : mEvents(std::move(events)) {}

    // Sends the events of `frame` (the frame just drawn) into the shell's
    // view (touches) and the input queue (keys).
    void Feed(std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell);
    // The frame hook that feeds `user`, a CInputScriptPlayer.
    static void OnFrame(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell);

    std::size_t GetFed() const { return mNext; }

    // The script holds debug keys that only the debug tools may send, and
    // the program's options did not turn them on: before its first event
    // the player checks that the application has turned the debug keys on
    // (from its settings); otherwise it feeds nothing, asks the shell to
    // quit and keeps `reason` as its refusal.
    void NeedDebugKeys(std::string reason) { mNeedDebugKeys = std::move(reason); }
    // Why the script was refused, or the empty text.
    const std::string& GetRefusal() const { return mRefusal; }

private:
    std::string mNeedDebugKeys;
    std::string mRefusal;
    std::vector<TScriptEvent> mEvents;
    std::size_t mNext = 0;
    int mFingersDown = 0;
};

} // namespace qorhockey
