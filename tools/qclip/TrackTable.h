// Reads the plain-text table qclip encodes: a few header lines, then one
// line per frame and channel with the channel's local transform.
//
//   fps 30
//   channels 2
//   frames 3
//   trajectory           (optional: one more line per frame follows the bones)
//   <px py pz qx qy qz qw>   frames × channels lines, frame by frame
//   <px py pz qx qy qz qw>   frames lines of root motion, when declared
//
// '#' starts a comment; blank lines are skipped. Quaternions are normalised.
#pragma once

#include "ZnaEncoder.h"

#include <string>

namespace qclip {

// False with "line N: reason" in error for a table it cannot read: an
// unknown or repeated header, counts past the encoder's limits, a line
// without seven finite numbers, a zero-length quaternion, or too few or
// too many lines.
[[nodiscard]] bool parseTrackTable(const std::string& text, Tracks& tracks, std::string& error);

} // namespace qclip
