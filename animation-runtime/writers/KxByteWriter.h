// The clip writers lay their records out in the encoder's byte buffer.
#pragma once

#include "ByteWriter.h"

namespace kxtest {

using ByteWriter = qclip::ByteWriter;

} // namespace kxtest
