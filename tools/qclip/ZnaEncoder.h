// Encodes sampled bone transforms into a "zna" clip: per channel a constant
// key when it never changes, else one quantised key per frame; frames cut
// into sections that repeat their boundary frame, so interpolation across a
// section's end never needs the next section.
#pragma once

#include "QVVector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qclip {

// Per-frame transforms of every channel, frame-major: entry f × numChannels + c.
struct Tracks {
    float sampleFrequency = 30.0f;
    uint32_t numFrames = 0;
    uint32_t numChannels = 0;
    std::vector<QVP::Vector3> positions;
    std::vector<QVP::Quat> orientations;
    // The root's motion, sampled alike (empty for none).
    std::vector<QVP::Vector3> trajectoryPositions;
    std::vector<QVP::Quat> trajectoryOrientations;
};

struct ZnaOptions {
    uint32_t framesPerSection = 30; // frames a section advances by
    float constantTolerance = 0.0f; // largest change of a channel kept unchanging
};

struct ZnaClip {
    std::vector<uint8_t> bytes;
    // Animation channel of each compressed channel, by kind: what the
    // rig-to-animation map's tables 0 (unchanging) and 1 (sampled) list.
    std::vector<uint16_t> unchangingPos, sampledPos, unchangingQuat, sampledQuat;
    // Largest quantisation error the encoding allows: per position component
    // and per quaternion component (before interpolation).
    float posErrorBound = 0.0f;
    float quatErrorBound = 0.0f;
};

// False, with a reason in error, for tracks it cannot encode: fewer than two
// frames, mismatched array sizes, non-finite values, more than 65535
// channels or more than 256 sampled channels of one kind.
[[nodiscard]] bool encodeZNA(const Tracks& tracks, const ZnaOptions& options, ZnaClip& clip, std::string& error);

} // namespace qclip
