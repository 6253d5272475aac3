/*
 * Keeps one shared screen description; references from GetScreenInfo see later SetScreenInfo
 * calls.
 */
#include "sal/display/ScreenInfo.h"

namespace qor::sal {

namespace {
TScreenInfo sScreenInfo;
} // namespace

void SetScreenInfo(const TScreenInfo& info) { sScreenInfo = info; }
const TScreenInfo& GetScreenInfo() { return sScreenInfo; }

} // namespace qor::sal
