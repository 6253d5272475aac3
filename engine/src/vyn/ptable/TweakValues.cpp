// Property types of the tweak and statistics panels' value types, built once
// in the core library.
#include "vyn/ptable/TweakValues.h"

QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::TSequenceTag);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::TFlagMask);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::TEnumerated);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::GNumberInRange<int>);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::GNumberInRange<unsigned int>);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::GNumberInRange<float>);
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::GNumberInRange<double>);
