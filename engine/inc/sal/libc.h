#pragma once
// The system layer's C-library functions: memory (libc/libc.h) and texts (libc/stringOps.h).
#include "sal/libc/libc.h"
#include "sal/libc/stringOps.h"
