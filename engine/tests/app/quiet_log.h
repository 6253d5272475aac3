#pragma once
// A shell log sink that drops every line, for tests that make the shell log
// on purpose.

namespace qor::apptest {

inline void Quiet(const char*) {}

} // namespace qor::apptest
