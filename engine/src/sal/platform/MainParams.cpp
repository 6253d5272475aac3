// The argument vector the application sees on this platform.
#include "sal/platform/MainParams.h"

namespace qor::sal::app {

namespace {
char sDummyParam[] = "DummyParam";
} // namespace

char* sParams[2] = {sDummyParam, nullptr};

namespace {
int sArgC = 0;
char** sArgV = nullptr;
} // namespace

void GetMainParams(int* argc, char*** argv)
{
    if (argc) *argc = sArgV ? sArgC : 1;
    if (argv) *argv = sArgV ? sArgV : sParams;
}

void SetMainParams(int argc, char** argv)
{
    const bool usable = argv && argc >= 1;
    sArgC = usable ? argc : 0;
    sArgV = usable ? argv : nullptr;
}

} // namespace qor::sal::app
