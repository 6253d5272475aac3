#pragma once
// The stand-ins for subsystems not built yet (GfxSeam.h) do no
// work, so how the engine uses them shows only in the calls they receive.
// Each such call is told to the installed observer, if any; nothing is
// counted or kept here. Goes with the stand-ins when the subsystems are
// built. Main thread only.

namespace qor::seam {

// `object` is the stand-in called, `call` the name of the operation.
using TCallObserver = void (*)(const void* object, const char* call);

// Installs `observer` (null: none) and returns the one installed before.
TCallObserver SetCallObserver(TCallObserver observer);

// Tells the installed observer of `call` on `object`; nothing without one.
void NoteCall(const void* object, const char* call);

} // namespace qor::seam
