#pragma once
// Functions the name table calls first when it ends, while every name is
// still there: a cache that holds handles lets them go.

namespace qor::vyn {

constexpr unsigned int kMaxNameTableEndHooks = 4;

// Adds `hook` (kept once however often it is added). False when there is no
// room or `hook` is null.
bool AddNameTableEndHook(void (*hook)());

} // namespace qor::vyn
