// The code version: major, minor and patch numbers, formatted once.
#include "version/CodeVersion.h"

#include <cstdio>

namespace {

constexpr int kMajor = 1;
constexpr int kMinor = 0;
constexpr int kPatch = 0;
constexpr int kNumber = 10000;

struct TVersionText {
    // Three numbers of up to five digits and two dots fit.
    char mText[20] = {};
    TVersionText() { std::snprintf(mText, sizeof mText, "%d.%d.%d", kMajor, kMinor, kPatch); }
};

} // namespace

const char* Brevinar_GetCodeVersionString()
{
    // Formatted on first use; a local static is made once even when two
    // threads ask together.
    static const TVersionText text;
    return text.mText;
}

int Brevinar_GetCodeVersionNumber() { return kNumber; }
