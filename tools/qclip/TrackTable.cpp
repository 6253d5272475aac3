/*
 * Turns the text table into a Tracks value in a single pass over the lines. Header lines fill in
 * the rate and the counts; the first transform line fixes how many are expected, and from then on
 * headers are refused. Transforms are appended in reading order, which gives the frame-by-frame
 * layout the encoder indexes. Everything is gathered in a local value and moved to the caller at
 * the end, so a failed read leaves the caller's tracks as they were.
 */
#include "TrackTable.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qclip {

namespace {

// Both limits match the encoder, which keeps channel indexes and the trajectory's frame count in
// 16 bits.
constexpr uint32_t kMaxFrames = 65535;
constexpr uint32_t kMaxChannels = 65535;
// What one table may hold in transforms: keeps a damaged header from
// reserving memory without bound.
constexpr uint64_t kMaxTransforms = 1u << 24;

// Takes digits only, so signs that strtoul would accept are refused. Nine digits at most keep the
// value below 2^32, so the conversion cannot overflow. On failure out is unchanged.
bool parseCount(const std::string& word, uint32_t limit, uint32_t& out)
{
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::strtoul(word.c_str(), nullptr, 10);
    if (v == 0 || v > limit) return false;
    out = uint32_t(v);
    return true;
}

} // namespace

bool parseTrackTable(const std::string& text, Tracks& tracks, std::string& error)
{
    Tracks t;
    bool haveFps = false, haveChannels = false, haveFrames = false, trajectory = false;
    std::istringstream in(text);
    std::string line;
    uint32_t lineNo = 0;
    uint64_t expected = 0, got = 0;
    // Returns false so callers can write return fail(...); lineNo is captured by reference and so
    // is the current line.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        // A number never starts with a lower-case letter here: 'nan' or 'inf' is taken for a
        // header and refused as one.
        const bool header = first.find_first_of("abcdefghijklmnopqrstuvwxyz") == 0;
        if (header) {
            if (got != 0) return fail("header '" + first + "' after the transforms began");
            std::string value, extra;
            words >> value;
            if (words >> extra) return fail("too many words");
            if (first == "fps") {
                char* end = nullptr;
                const float f = std::strtof(value.c_str(), &end);
                // Written as !(f > 0) so that NaN fails too.
                if (haveFps || value.empty() || *end != '\0' || !(f > 0.0f) || !std::isfinite(f))
                    return fail("fps needs one positive number, given once");
                t.sampleFrequency = f;
                haveFps = true;
            } else if (first == "channels") {
                if (haveChannels || !parseCount(value, kMaxChannels, t.numChannels))
                    return fail("channels needs a count from 1 to 65535, given once");
                haveChannels = true;
            } else if (first == "frames") {
                if (haveFrames || !parseCount(value, kMaxFrames, t.numFrames) || t.numFrames < 2)
                    return fail("frames needs a count from 2 to 65535, given once");
                haveFrames = true;
            } else if (first == "trajectory") {
                if (trajectory || !value.empty()) return fail("trajectory takes no value and is given once");
                trajectory = true;
            } else {
                return fail("unknown header '" + first + "'");
            }
            continue;
        }
        if (got == 0) {
            if (!haveFps || !haveChannels || !haveFrames)
                return fail("fps, channels and frames must come before the transforms");
            // With 3 frames, 2 channels and a trajectory this is 3 * (2 + 1) = 9 lines.
            expected = uint64_t(t.numFrames) * (t.numChannels + (trajectory ? 1u : 0u));
            if (expected > kMaxTransforms) return fail("the table would hold more than 16777216 transforms");
        }
        if (got >= expected) return fail("more transform lines than frames × channels");
        float v[7];
        std::istringstream nums(line);
        std::string extra;
        for (float& x : v) {
            std::string w;
            char* end = nullptr;
            // The comma runs strtof before end is read; a word like '1.5x' leaves end on the 'x'
            // and fails.
            if (!(nums >> w) || (x = std::strtof(w.c_str(), &end), *end != '\0') || !std::isfinite(x))
                return fail("a transform is seven finite numbers: px py pz qx qy qz qw");
        }
        if (nums >> extra) return fail("a transform is seven finite numbers: px py pz qx qy qz qw");
        const float n = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
        if (!(n > 1e-6f)) return fail("a quaternion of zero length");
        const QVP::Vector3 p(v[0], v[1], v[2], 0.0f);
        const QVP::Quat q(v[3] / n, v[4] / n, v[5] / n, v[6] / n);
        if (got < uint64_t(t.numFrames) * t.numChannels) {
            t.positions.push_back(p);
            t.orientations.push_back(q);
        } else {
            t.trajectoryPositions.push_back(p);
            t.trajectoryOrientations.push_back(q);
        }
        ++got;
    }
    // Only a table without transform lines gets here lacking a header, as the first transform
    // demands all three.
    if (!haveFps || !haveChannels || !haveFrames) {
        error = "the table lacks fps, channels or frames";
        return false;
    }
    if (got != expected) {
        error = "the table holds " + std::to_string(got) + " transforms, " + std::to_string(expected) + " expected";
        return false;
    }
    tracks = std::move(t);
    return true;
}

} // namespace qclip
