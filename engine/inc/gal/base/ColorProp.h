#pragma once
// Colours as property values (inspection tables, tweak panels).

#include "gal/base/Color.h"
#include "vyn/ptable/CPropType.h"

QOR_PROP_TYPE_EXTERN(::qor::gal::TColor);
