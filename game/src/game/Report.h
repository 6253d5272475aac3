#pragma once
// The play code's one way of saying that data it read was refused or
// replaced: a line on the debug log sinks, formatted like printf. Readers
// report once, where they first know of the fault, naming the file and the
// reason.

namespace qor {

void ReportPlayProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qor
