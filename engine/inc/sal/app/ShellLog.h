#pragma once
// The platform shell's log (ShellLog, SetShellLogSink): declared with the
// platform queries, which write it too and sit below the shell.
#include "sal/platform/ShellLog.h"
