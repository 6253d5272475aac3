// The clip formats a host offers, registered with the runtime's format
// registry in the order stored data relies on: "znc" (format id 4), "znb"
// (3) and "zna" (2), which take indices 0, 1 and 2 when registered first.
// Each entry's locate and dislocate are the format's own; the two queuing
// functions of each format belong to the node library and are passed in
// (null where a host has none yet). "znd" is not registered: a host that
// wants it registers it itself with AnimSourceZND's functions.
#pragma once

#include "kxManager.h"

namespace KX {

struct ClipFormatQueuingFns {
    TaskQueuingFn sampleTransforms = nullptr;
    TaskQueuingFn trajectoryDelta = nullptr;
};

// False when the registry refused an entry (it is full); the entries
// registered before it stay.
[[nodiscard]] bool registerClipFormats(const ClipFormatQueuingFns& znc = {}, const ClipFormatQueuingFns& znb = {},
                                       const ClipFormatQueuingFns& zna = {});

} // namespace KX
