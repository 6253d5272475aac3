// The fuzz targets linked into the one fuzz program, by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    // Null when the target needs no set-up.
    int (*init)(int* argc, char*** argv);
};

extern const FuzzTarget gFuzzTargets[];
extern const size_t gFuzzTargetCount;
