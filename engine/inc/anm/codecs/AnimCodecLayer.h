#pragma once
// The codec layer's side of anm/util/IAnimCodecs.h: codec managers over the
// layer's channel codecs, channel samples through them, and the raw codecs of
// the registry's built-in value types.
//
// Hand it to the animation module when the module is made:
//   qor::anm::CAPI::Create(parts, &resourceManager, qor::anm::AnimCodecLayer());

#include "anm/util/IAnimCodecs.h"

namespace qor::anm {

// The layer's codecs. They hold no state, so one object serves every module
// and lives as long as the program.
IAnimCodecs& AnimCodecLayer();

} // namespace qor::anm
