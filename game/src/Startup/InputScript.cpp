/*
 * Turns a script's text into a checked list of events, then plays that list into the shell as
 * frames go by. LoadInputScript reads the file's bytes and passes them to ReadInputScript, which
 * judges each line by itself and against the events before it, and hands the list over only when
 * the whole text has passed. Feed relies on those checks: it walks the list once, with mNext as
 * its place, and tests neither frame order nor the range of a code again.
 */
#include "Startup/InputScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/InputEvents.h"

namespace qorhockey {

namespace {

// These three limits are also spelled out in the messages of ReadInputScript, so a changed value
// needs its message changed too.
constexpr std::uint32_t kMaxFrame = 100000000;
constexpr std::uint32_t kMaxFinger = 65535;
constexpr float kMaxPoint = 8192.0f;

struct TKeyName {
    const char* mName;
    std::uint32_t mCode;
};
// Names match in this exact spelling, lower case. A name and its number give the same event: "up"
// and "12" both send code 12.
constexpr TKeyName kKeys[] = {{"up", 12},
                              {"down", 13},
                              {"left", qor::vyn::input::eKeyLeft},
                              {"right", qor::vyn::input::eKeyRight},
                              {"ok", qor::vyn::input::eKeyOk},
                              {"lsk", qor::vyn::input::eKeyLsk},
                              {"rsk", qor::vyn::input::eKeyRsk},
                              {"esc", qor::vyn::input::eKeyEsc}};

bool Fail(std::string& error, std::size_t line, const char* reason)
{
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

// The words of one line (at most `max`); false when it holds more.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::size_t max)
{
    words.clear();
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Blanks at the end of the line lead here; without this test they would add an empty word.
        if (at == line.size()) break;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        // Tested only once a further word is found, so exactly `max` words pass. On false the
        // first `max` words stay in `words`, and the reader still looks at the second to recognise
        // a text line.
        if (words.size() == max) return false;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return true;
}

bool ReadUnsigned(const std::string& word, std::uint32_t low, std::uint32_t high, std::uint32_t& out)
{
    // Digits only, because strtoull would also take a sign or leading blanks. Ten digits are at
    // most 9999999999, which fits the 64-bit result, so no overflow test is needed.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ReadPoint(const std::string& word, float& out)
{
    // This set of characters keeps out signs, exponents, hexadecimal, "inf" and "nan", which
    // strtof would accept.
    if (word.empty() || word.size() > 16 || word.find_first_not_of("0123456789.") != std::string::npos) return false;
    // strtof sets errno only on an error, so a value left by an earlier call would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // The test of *end catches what the character set lets by: "1.2.3" stops at its second point,
    // and "." converts nothing.
    if (errno != 0 || *end || !std::isfinite(v) || v < 0.0f || v > kMaxPoint) return false;
    out = v;
    return true;
}

// Whole UTF-8 characters in their shortest forms, none of them a control
// character.
bool IsTypedText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            ++i;
            continue;
        }
        // The lead byte gives the number n of bytes that follow and the top bits of the code. E2
        // 82 AC has n = 2 and starts with code 2, which grows to 0x82 and then to 0x20AC.
        if ((c & 0xE0) == 0xC0)
            n = 1, code = c & 0x1Fu;
        else if ((c & 0xF0) == 0xE0)
            n = 2, code = c & 0x0Fu;
        else if ((c & 0xF8) == 0xF0)
            n = 3, code = c & 0x07u;
        else
            return false;
        if (i + n >= text.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3Fu);
        }
        // least[n] is the smallest code that needs n following bytes. C0 80 decodes to 0, below
        // 0x80, so this longer spelling of zero is refused, as are surrogates and codes past
        // 0x10FFFF.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

bool ReadInputScript(const char* text, std::size_t size, std::vector<TScriptEvent>& out, std::string& error,
                     bool debugKeys)
{
    if (!text && size) return Fail(error, 0, "no text");
    if (size > kMaxInputScriptBytes) return Fail(error, 0, "the script is larger than 1 MiB");
    // Events gather here and move to `out` only at the end, which leaves `out` untouched on a
    // fault. `down` holds the fingers down at the current line.
    std::vector<TScriptEvent> events;
    std::set<std::uint32_t> down;
    std::vector<std::string> words;
    std::size_t lineNo = 0, at = 0;
    while (at < size) {
        ++lineNo;
        const char* start = text + at;
        const void* nl = std::memchr(start, '\n', size - at);
        std::size_t length = nl ? static_cast<const char*>(nl) - start : size - at;
        // Steps past the newline before a '\r' is cut from the length, so the next line starts at
        // the right place and neither character counts towards the 256 bytes.
        at += length + (nl ? 1 : 0);
        if (length > 0 && start[length - 1] == '\r') --length;
        if (length > kMaxInputScriptLine) return Fail(error, lineNo, "a line longer than 256 bytes");
        const std::string line(start, length);
        if (line.find('\0') != std::string::npos) return Fail(error, lineNo, "a zero byte");
        const std::size_t first = line.find_first_not_of(" \t");
        // Comment lines get this far too, so the length limit and the zero byte test hold for them
        // as well.
        if (first == std::string::npos || line[first] == '#') continue;
        // A text line holds any number of words; its words are counted only
        // to find the kind.
        if (!SplitWords(line, words, 6) && (words.size() < 2 || words[1] != "text"))
            return Fail(error, lineNo, "more words than an event has");
        TScriptEvent e;
        if (!ReadUnsigned(words[0], 1, kMaxFrame, e.mFrame))
            return Fail(error, lineNo, "the frame must be a number from 1 to 100000000");
        // Equal frames pass. Feed stops at the first event of a later frame, so a smaller frame
        // behind it would be sent late.
        if (!events.empty() && e.mFrame < events.back().mFrame)
            return Fail(error, lineNo, "a frame before the previous event's");
        if (words.size() < 2) return Fail(error, lineNo, "an event needs 'touch' or 'key' after its frame");
        if (words[1] == "text") {
            // The text is the rest of the line after "text" and one space,
            // spaces included.
            const std::size_t word = line.find_first_not_of(" \t", first + words[0].size());
            // `word` is where "text" starts, so its space is at word + 4 and the typed text begins
            // at word + 5. In "12 text  hi" word is 3 and the text is " hi", its second space
            // kept. The size test comes first, so line[word + 4] exists when it is read.
            if (word + 5 > line.size() || line[word + 4] != ' ')
                return Fail(error, lineNo, "a text is: FRAME text TEXT");
            e.mText = line.substr(word + 5);
            if (e.mText.empty() || !IsTypedText(e.mText))
                return Fail(error, lineNo, "a text is one or more UTF-8 characters, no control characters");
            e.mKind = TScriptEvent::eText;
        } else if (words[1] == "touch") {
            if (words.size() != 6) return Fail(error, lineNo, "a touch is: FRAME touch began|moved|ended ID X Y");
            if (words[2] == "began")
                e.mKind = TScriptEvent::eTouchBegan;
            else if (words[2] == "moved")
                e.mKind = TScriptEvent::eTouchMoved;
            else if (words[2] == "ended")
                e.mKind = TScriptEvent::eTouchEnded;
            else
                return Fail(error, lineNo, "a touch is began, moved or ended");
            if (!ReadUnsigned(words[3], 0, kMaxFinger, e.mCode))
                return Fail(error, lineNo, "a finger is a number from 0 to 65535");
            if (!ReadPoint(words[4], e.mX) || !ReadPoint(words[5], e.mY))
                return Fail(error, lineNo, "a touch's position is two numbers from 0 to 8192");
            // Only fingers have such a state: a key may go up without having gone down, and a
            // finger may still be down when the script ends.
            const bool isDown = down.count(e.mCode) != 0;
            if (e.mKind == TScriptEvent::eTouchBegan && isDown)
                return Fail(error, lineNo, "the finger is already down");
            if (e.mKind != TScriptEvent::eTouchBegan && !isDown) return Fail(error, lineNo, "the finger is not down");
            if (e.mKind == TScriptEvent::eTouchBegan) down.insert(e.mCode);
            if (e.mKind == TScriptEvent::eTouchEnded) down.erase(e.mCode);
        } else if (words[1] == "key") {
            if (words.size() == 5 && words[4] == "debug") {
                if (!debugKeys)
                    return Fail(error, lineNo, "a debug key needs --debug-tools or the setting \"debug_tools\"");
                e.mDebug = true;
            } else if (words.size() != 4) {
                return Fail(error, lineNo, "a key is: FRAME key down|up KEY [debug]");
            }
            if (words[2] == "down")
                e.mKind = TScriptEvent::eKeyDown;
            else if (words[2] == "up")
                e.mKind = TScriptEvent::eKeyUp;
            else
                return Fail(error, lineNo, "a key goes down or up");
            bool known = false;
            for (const TKeyName& k : kKeys)
                if (words[3] == k.mName) e.mCode = k.mCode, known = true;
            // Tried only when no name matched; e.mCode then takes the number itself.
            if (!known && !ReadUnsigned(words[3], 0, qor::vyn::input::kKeyCount - 1, e.mCode))
                return Fail(error, lineNo, "unknown key (up, down, left, right, ok, lsk, rsk, esc or 0 to 68)");
        } else {
            return Fail(error, lineNo, "an event is 'touch' or 'key'");
        }
        // Tested when one more event is ready to be added, so exactly 50000 pass.
        if (events.size() == kMaxInputScriptEvents) return Fail(error, lineNo, "more than 50000 events");
        events.push_back(e);
    }
    out = std::move(events);
    error.clear();
    return true;
}

bool LoadInputScript(const char* path, std::vector<TScriptEvent>& out, std::string& error, bool debugKeys)
{
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        error = std::string(path ? path : "") + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than the limit: a file that is too large fills it, and ReadInputScript then
    // refuses the size.
    std::string text(kMaxInputScriptBytes + 1, '\0');
    const std::size_t read = std::fread(text.data(), 1, text.size(), file);
    // Must be asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::string(path) + ": the file cannot be read";
        return false;
    }
    if (!ReadInputScript(text.data(), read, out, error, debugKeys)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

void CInputScriptPlayer::Feed(std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    if (!mRefusal.empty()) return;
    // Settled on the first call, before any event is sent: the reason either becomes the refusal,
    // which stops every later call above, or is cleared and not tested again.
    if (!mNeedDebugKeys.empty()) {
        if (!qor::sal::app::DebugKeysOn()) {
            mRefusal = std::move(mNeedDebugKeys);
            shell.Quit();
            return;
        }
        mNeedDebugKeys.clear();
    }
    qor::sal::app::CGLView* view = shell.GetView();
    // With <= rather than ==, events of a frame for which no call came are still sent on the next
    // one. Each `continue` below still advances mNext, so an event that is dropped is not tried
    // again.
    for (; mNext < mEvents.size() && mEvents[mNext].mFrame <= frame; ++mNext) {
        const TScriptEvent& e = mEvents[mNext];
        if (e.mKind == TScriptEvent::eText) {
            // Typed into the field of the running query; none running: lost,
            // as a user's typing would be.
            if (view) (void)view->InsertText(e.mText.c_str());
            continue;
        }
        // Only the press is taken here; the matching release still goes to the input queue as an
        // ordinary key event.
        if (e.mKind == TScriptEvent::eKeyDown && e.mCode == qor::vyn::input::eKeyOk && view && view->IsEditing()) {
            // While the platform's field edits, its keyboard has the keys:
            // the Return key ends the entry.
            (void)view->TextFieldShouldReturn();
            continue;
        }
        if (e.mKind == TScriptEvent::eKeyDown || e.mKind == TScriptEvent::eKeyUp) {
            qor::vyn::input::TKeyboardEvent k;
            k.mEvent = e.mKind == TScriptEvent::eKeyDown ? qor::vyn::input::eKeyPressed : qor::vyn::input::eKeyReleased;
            k.mKey = static_cast<qor::vyn::input::EKeyCode>(e.mCode);
            k.mFlags = e.mDebug ? 1u : 0u;
            qor::vyn::input::InputDispatcher::SendEvent(qor::vyn::input::TInputEvent(k));
            continue;
        }
        // Without a view a touch is lost and leaves mFingersDown as it was, while keys have
        // already been sent above.
        if (!view) continue;
        qor::sal::app::TTouch touch;
        // Finger 0 would be no identity at all for the view.
        touch.mId = std::uintptr_t{e.mCode} + 1u;
        touch.mX = e.mX;
        touch.mY = e.mY;
        if (e.mKind == TScriptEvent::eTouchBegan) {
            ++mFingersDown;
            view->TouchesBegan(&touch, 1);
        } else if (e.mKind == TScriptEvent::eTouchMoved) {
            view->TouchesMoved(&touch, 1);
        } else {
            // The count passed on includes the finger now ending, so it is read before the
            // decrement: with two fingers down, the first end passes 2 and the second 1. It is at
            // least 1 even when the finger's "began" was lost for want of a view.
            const int held = mFingersDown > 0 ? mFingersDown : 1;
            if (mFingersDown > 0) --mFingersDown;
            view->TouchesEnded(&touch, 1, held);
        }
    }
}

// `user` must point to a living CInputScriptPlayer, since the cast cannot check it.
void CInputScriptPlayer::OnFrame(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    static_cast<CInputScriptPlayer*>(user)->Feed(frame, shell);
}

} // namespace qorhockey
