// Platform services that are empty on this device, and Sleep.
#include "sal/libc/libc.h"

#include <unistd.h>

namespace qor::sal {

void ReportFreeMemory() {}

int GetFreeMemory(int*, int*) { return 0; }

namespace sys {
void Sleep(unsigned int seconds) { ::sleep(seconds); }
}

} // namespace qor::sal
