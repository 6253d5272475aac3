#pragma once
// Resource file ids as property values (action parameters that name a file).
// No text form of their own: an inspector shows the file name instead.

#include "res/resFileId.h"
#include "vyn/ptable/CPropType.h"

QOR_PROP_TYPE_EXTERN(::qor::resFileId);
