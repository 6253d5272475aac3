// Colours as property values.
#include "gal/base/ColorProp.h"

#include "vyn/ptable/PropTypes.h"

QOR_PROP_TYPE_INSTANTIATE(::qor::gal::TColor);
