#include "vyn/io/DataFileName.h"

namespace qor {

bool IsDataFileName(const char* file)
{
    if (!file || !file[0] || file[0] == '/' || file[0] == '\\') return false;
    const char* part = file;
    for (const char* c = file;; ++c) {
        if (*c == ':') return false; // a drive or a scheme: not a name in the data
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*c == 0) return true;
            part = c + 1;
        }
    }
}

} // namespace qor
