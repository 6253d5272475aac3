// The argument vector the application sees on this platform.
#include "sal/platform/MainParams.h"

namespace qor::sal::app {

namespace {
char sDummyParam[] = "DummyParam";
} // namespace

char* sParams[2] = {sDummyParam, nullptr};

void GetMainParams(int* argc, char*** argv)
{
    if (argc)
        *argc = 1;
    if (argv)
        *argv = sParams;
}

} // namespace qor::sal::app
