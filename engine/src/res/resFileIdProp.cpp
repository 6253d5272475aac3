// Resource file ids as property values.
#include "res/resFileIdProp.h"

#include "vyn/ptable/PropTypes.h"

QOR_PROP_TYPE_INSTANTIATE(::qor::resFileId);
