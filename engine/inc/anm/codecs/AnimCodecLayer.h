#pragma once
// The codec layer's entries for the animation resource and the property
// registry (anm/AnimCodecLink.h): building and destroying codec managers,
// sampling one channel value, and the raw codecs of the registry's built-in
// value types.
//
// Install them before the animation module is created: the registry takes
// the built-in types' codec creators when it is built.

#include "anm/AnimCodecLink.h"

namespace qor::anm {

// The entries of this layer.
TAnimCodecLink AnimCodecLayerLink();
// gAnimCodecLink = AnimCodecLayerLink().
void InstallAnimCodecLayer();

} // namespace qor::anm
