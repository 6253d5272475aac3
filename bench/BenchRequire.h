#pragma once
// Set-up steps of a benchmark that must succeed: a benchmark that timed a
// half-built fixture would report a figure for work it never did.
#include <cstdio>
#include <cstdlib>

inline void BenchRequire(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
}
