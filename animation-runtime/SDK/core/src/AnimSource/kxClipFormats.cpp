/*
 * Enters the three clip formats in the runtime's registry, pairing each one's name and id with its
 * locate and dislocate wrappers and the caller's queuing functions.
 */
#include "kxClipFormats.h"

#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"

namespace KX {

bool registerClipFormats(const ClipFormatQueuingFns& znc, const ClipFormatQueuingFns& znb,
                         const ClipFormatQueuingFns& zna)
{
    const struct {
        const char* name;
        uint32_t id;
        AnimLocateFn locate;
        AnimDislocateFn dislocate;
        const ClipFormatQueuingFns& queuing;
    } formats[] = {
        {"znc", 4, AnimSourceZNC::locateFn, AnimSourceZNC::dislocateFn, znc},
        {"znb", 3, AnimSourceZNB::locateFn, AnimSourceZNB::dislocateFn, znb},
        {"zna", 2, AnimSourceZNA::locateFn, AnimSourceZNA::dislocateFn, zna},
    };
    // Stops at the first format the registry refuses; those entered before it stay registered, as
    // nothing here takes them back.
    for (const auto& f : formats)
        if (Manager::registerAnimationFormat(f.name, f.id, f.locate, f.dislocate, f.queuing.sampleTransforms,
                                             f.queuing.trajectoryDelta) == Manager::kInvalidId)
            return false;
    return true;
}

} // namespace KX
