// Device, screen, language and music queries on a desktop system.
#include "sal/platform/DeviceQueries.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sal/display/ScreenInfo.h"

namespace qor::sal::app::iPhone {

namespace {
// Answers device questions from the screen info, the environment and uname, with fixed answers for
// a few. The tablet flag is read once and kept until ResetDeviceKind, while the language is worked
// out anew on each call into a shared buffer.
bool sProcessed = false;
bool sIsIPad = false;
float sRenderFactor = 1.0f;
char sLanguage[4] = "en";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

bool IsIPadDevice()
{
    if (!sProcessed) {
        sIsIPad = GetScreenInfo().mTablet;
        sProcessed = true;
    }
    return sIsIPad;
}

void ResetDeviceKind() { sProcessed = false; }

bool IsRetinaDisplay() { return GetScreenInfo().mRenderFactor == 2.0f; }

bool IsLandscapeLeft() { return GetScreenInfo().mLandscapeLeft; }

bool IsIOS4Device() { return true; }

float GetiOSRenderFactor() { return sRenderFactor; }

// Factors below 1, and NaN, which fails the comparison, become 1.
void SetiOSRenderFactor(float factor) { sRenderFactor = factor >= 1.0f ? factor : 1.0f; }

// The returned buffer is overwritten by the next call. "pt_BR.UTF-8" gives "pt"; "C" and "POSIX"
// have no two or three letter language and give "en".
const char* GetDefaultDisplayLanguage()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // The first variable that is not empty decides, even if unusable: LC_ALL=C with LANG=de_DE
        // gives "en".
        if (v && *v) {
            value = v;
            break;
        }
    }
    // A locale name is language[_territory][.codeset][@modifier]; only the
    // language of two or three letters is kept.
    int length = 0;
    // Counting up to four letters tells a longer word from a three-letter language.
    if (value)
        while (length < 4 && IsLetter(value[length])) ++length;
    const bool named =
        (length == 2 || length == 3) && (value[length] == 0 || value[length] == '_' || value[length] == '.' ||
                                         value[length] == '@' || value[length] == '-');
    if (!named) {
        std::strcpy(sLanguage, "en");
        return sLanguage;
    }
    for (int i = 0; i < length; ++i) {
        const char c = value[i];
        sLanguage[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    sLanguage[length] = 0;
    return sLanguage;
}

bool IsIPodPlayingMusic() { return false; }

} // namespace qor::sal::app::iPhone

namespace qor::sal {

namespace {
// Matches whole machine names only, and answers false when uname fails.
bool MachineIs(std::initializer_list<const char*> names)
{
    utsname info;
    if (uname(&info) != 0) return false;
    for (const char* name : names)
        if (std::strcmp(info.machine, name) == 0) return true;
    return false;
}
} // namespace

bool InSilentProfile() { return false; }

bool IsIPhone3GOrLower() { return MachineIs({"iPod1,1", "iPod2,1", "iPhone1,1", "iPhone1,2"}); }

// A failed uname therefore counts as support.
bool GetBlueToohSupport() { return !MachineIs({"iPod1,1"}); }

} // namespace qor::sal
