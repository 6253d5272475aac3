// The observer of calls into the subsystem stand-ins.
#include "gut/app/SeamCalls.h"

namespace qor::seam {

namespace {
TCallObserver sObserver = nullptr;
} // namespace

TCallObserver SetCallObserver(TCallObserver observer)
{
    const TCallObserver previous = sObserver;
    sObserver = observer;
    return previous;
}

void NoteCall(const void* object, const char* call)
{
    if (sObserver)
        sObserver(object, call);
}

} // namespace qor::seam
