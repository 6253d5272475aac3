// libFuzzer target: an input script (--input) read into its events, which
// then keep every promise of the format: frames from 1 that never decrease,
// known kinds, keys below the key count, fingers and positions in range,
// and a finger that moves or ends only while down. A refused script leaves
// the list as it was. The same bytes loaded from a file, as the program
// loads its --input, give the same events; keys marked "debug" read only
// with the debug tools, and a script without them reads the same either way; a read script is then fed frame
// by frame through the shell's frame hook (a shell without a window, as a
// headless run has: keys reach the input queue, touches have no view), and
// every event of a frame is fed by the end of that frame.
//
// Coverage: game/src/Startup/InputScript.cpp
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/InputEvents.h"

namespace {
void Check(bool condition)
{
    if (!condition) std::abort();
}

bool Same(const qorhockey::TScriptEvent& a, const qorhockey::TScriptEvent& b)
{
    return a.mFrame == b.mFrame && a.mKind == b.mKind && a.mCode == b.mCode && a.mX == b.mX && a.mY == b.mY &&
           a.mDebug == b.mDebug;
}

// The input loaded from a file of its own: the same answer as from memory.
void LoadFromFile(const std::uint8_t* data, std::size_t size, bool read,
                  const std::vector<qorhockey::TScriptEvent>& events)
{
    // One scratch file for the process, removed at its end.
    struct TScratch {
        TScratch()
        {
            char name[] = "/tmp/qorinputscript.XXXXXX";
            const int fd = ::mkstemp(name);
            if (fd >= 0) ::close(fd);
            if (fd >= 0) mPath = name;
        }
        ~TScratch()
        {
            if (!mPath.empty()) ::unlink(mPath.c_str());
        }
        std::string mPath;
    };
    static const TScratch sScratch;
    const std::string& sPath = sScratch.mPath;
    if (sPath.empty()) return;
    std::FILE* out = std::fopen(sPath.c_str(), "wb");
    if (!out) return;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return;
    std::vector<qorhockey::TScriptEvent> loaded;
    std::string error;
    Check(qorhockey::LoadInputScript(sPath.c_str(), loaded, error, true) == read);
    if (!read) {
        Check(loaded.empty() && error.rfind(sPath + ": line ", 0) == 0);
        return;
    }
    Check(loaded.size() == events.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) Check(Same(loaded[i], events[i]));
}

// Fed frame by frame: by the end of each frame every event of it is fed.
void Feed(const std::vector<qorhockey::TScriptEvent>& events)
{
    static qor::sal::app::sdl::CSdlShell sShell(nullptr, nullptr);
    qorhockey::CInputScriptPlayer player(events);
    const std::uint32_t last = events.empty() ? 0 : events.back().mFrame;
    std::uint32_t frame = 0;
    for (int step = 0; step < 64 && player.GetFed() < events.size(); ++step) {
        // Frames between events are skipped, a few at a time.
        frame = std::max(frame + 1, events[player.GetFed()].mFrame - (step & 1));
        qorhockey::CInputScriptPlayer::OnFrame(&player, frame, sShell);
        Check(player.GetFed() == events.size() || events[player.GetFed()].mFrame > frame);
    }
    Check(player.GetFed() == events.size() || frame < last);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qorhockey::TScriptEvent;
    std::vector<TScriptEvent> events(1);
    events[0].mFrame = 77;
    std::string error;
    // Without the debug tools a script reads the same or is refused; a key
    // marked "debug" is what it refuses.
    std::vector<TScriptEvent> plain;
    std::string plainError;
    const bool plainRead = qorhockey::ReadInputScript(reinterpret_cast<const char*>(data), size, plain, plainError);
    if (!qorhockey::ReadInputScript(reinterpret_cast<const char*>(data), size, events, error, true)) {
        Check(!plainRead);
        Check(events.size() == 1 && events[0].mFrame == 77);
        Check(error.rfind("line ", 0) == 0);
        LoadFromFile(data, size, false, events);
        return 0;
    }
    if (plainRead) {
        Check(plain.size() == events.size());
        for (std::size_t i = 0; i < plain.size(); ++i) Check(Same(plain[i], events[i]) && !plain[i].mDebug);
    }
    LoadFromFile(data, size, true, events);
    Feed(events);
    Check(events.size() <= qorhockey::kMaxInputScriptEvents);
    std::uint32_t last = 1;
    std::set<std::uint32_t> down;
    for (const TScriptEvent& e : events) {
        Check(e.mFrame >= last && e.mFrame <= 100000000u);
        last = e.mFrame;
        switch (e.mKind) {
        case TScriptEvent::eKeyDown:
        case TScriptEvent::eKeyUp: Check(e.mCode < qor::vyn::input::kKeyCount); break;
        case TScriptEvent::eTouchBegan:
        case TScriptEvent::eTouchMoved:
        case TScriptEvent::eTouchEnded:
            Check(!e.mDebug);
            Check(e.mCode <= 65535u);
            Check(std::isfinite(e.mX) && std::isfinite(e.mY) && e.mX >= 0.0f && e.mY >= 0.0f && e.mX <= 8192.0f &&
                  e.mY <= 8192.0f);
            Check((e.mKind == TScriptEvent::eTouchBegan) != (down.count(e.mCode) != 0));
            if (e.mKind == TScriptEvent::eTouchBegan) down.insert(e.mCode);
            if (e.mKind == TScriptEvent::eTouchEnded) down.erase(e.mCode);
            break;
        default: Check(false);
        }
    }
    return 0;
}
