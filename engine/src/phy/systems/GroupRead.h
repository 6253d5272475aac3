/*
 * Reads typed values out of resource dictionaries and reports failure by returning false, so that
 * loaders can chain the calls with && and stop at the first bad value. The scalar and vector
 * readers check kind, count and finiteness; the pose, size and class readers build on them and add
 * ranges or normalisation. An output may already be partly written when a read fails, so callers
 * must use it only after true.
 */
#pragma once
// Checked reads of group descriptors: every value must be present, of a
// number kind, finite and of the expected length, or the read fails.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/posquat.h"
#include "res/CResLock.h"

namespace qor::phy::group {

using HStrNS = res::CResLock::HStrNS;

// The kind alone does not tell a number from a typed array of numbers, since both report the
// element kind. The readers below use the count for that: zero means a single number.
inline bool IsNumberKind(res::EType t) { return t == res::eUnsigned || t == res::eInt || t == res::eFloat; }

// A single number (not an array).
inline bool ReadFloat(const res::CResLock& dict, const char* key, float& out)
{
    const res::CResLock n = dict(HStrNS(key));
    if (!IsNumberKind(n.GetType()) || n.GetCount() != 0) return false;
    out = n.AsFloat(0.0f);
    return std::isfinite(out);
}

// Accepts all three number kinds and widens to 64 bits, so the full unsigned 32-bit range and
// negative values both fit.
inline bool ReadInt(const res::CResLock& dict, const char* key, std::int64_t& out)
{
    const res::CResLock n = dict(HStrNS(key));
    if (!IsNumberKind(n.GetType()) || n.GetCount() != 0) return false;
    if (n.GetType() == res::eUnsigned)
        out = n.AsUnsigned(0u);
    else if (n.GetType() == res::eInt)
        out = n.AsInt(0);
    else {
        const float f = n.AsFloat(0.0f);
        // The limit keeps the cast to an integer well defined. The cast drops the fraction: 2.9
        // becomes 2 and -2.9 becomes -2.
        if (!std::isfinite(f) || std::fabs(f) > 4.0e9f) return false;
        out = static_cast<std::int64_t>(f);
    }
    return true;
}

inline bool ReadBits(const res::CResLock& dict, const char* key, std::uint32_t& out)
{
    std::int64_t v = 0;
    if (!ReadInt(dict, key, v)) return false;
    // Keeps the low 32 bits, so a mask written as -1 arrives as 0xFFFFFFFF.
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Exactly `count` numbers: a typed array or a plain array of numbers.
inline bool ReadVector(const res::CResLock& dict, const char* key, unsigned count, float* out)
{
    const res::CResLock n = dict(HStrNS(key));
    // Checked first for both layouts, so neither loop can write past the count floats the caller
    // provides.
    if (n.GetCount() != count) return false;
    if (n.GetType() == res::eArray) {
        for (unsigned i = 0; i < count; ++i) {
            const res::CResLock e = n.ArrayVal(i);
            if (!IsNumberKind(e.GetType()) || e.GetCount() != 0) return false;
            out[i] = e.AsFloat(0.0f);
        }
    } else if (IsNumberKind(n.GetType())) {
        const res::BinArray a = n.AsBinArray(res::BinArray());
        // The elements are copied as 4-byte units below, so any other element size is refused.
        if (!a.mData || a.mElemSize != 4 || a.mCount != count) return false;
        for (unsigned i = 0; i < count; ++i) {
            std::uint32_t bits;
            // Copied through memcpy, because the data pointer is untyped and may not be aligned;
            // the node's kind then says how the bits are to be read.
            std::memcpy(&bits, static_cast<const char*>(a.mData) + 4 * i, 4);
            if (n.GetType() == res::eFloat)
                std::memcpy(&out[i], &bits, 4);
            else if (n.GetType() == res::eInt)
                out[i] = static_cast<float>(static_cast<std::int32_t>(bits));
            else
                out[i] = static_cast<float>(bits);
        }
    } else {
        return false;
    }
    // One finite check serves both layouts, as a float element can hold NaN or infinity.
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(out[i])) return false;
    return true;
}

// Positions and sizes stay where single-precision steps keep their meaning.
constexpr float kMaxCoordinate = 1.0e5f;

inline bool Bounded(const float* v, unsigned count, float limit)
{
    // The comparison is negated so that NaN fails too. The limit itself is allowed.
    for (unsigned i = 0; i < count; ++i)
        if (!(std::fabs(v[i]) <= limit)) return false;
    return true;
}

inline bool ReadVec3(const res::CResLock& dict, const char* key, GVec3<float>& out)
{
    float v[3];
    // Read into a local first, so out is unchanged when the vector is malformed or out of bounds.
    if (!ReadVector(dict, key, 3, v) || !Bounded(v, 3, kMaxCoordinate)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

// A rotation, normalised; a zero quaternion fails.
inline bool ReadQuat(const float* v, numeric::TQuaternion<float>& out)
{
    // The values (0, 0, 0, 2) give (0, 0, 0, 1). Components so large that the squares overflow
    // make l infinite and are refused as well.
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    if (!(l > 1e-6f) || !std::isfinite(l)) return false;
    out = {v[0] / l, v[1] / l, v[2] / l, v[3] / l};
    return true;
}

inline bool ReadPose(const res::CResLock& dict, GPosQuat<float>& out)
{
    float q[4];
    return ReadVec3(dict, "pos", out.p) && ReadVector(dict, "rot", 4, q) && ReadQuat(q, out.q);
}

inline bool ReadS2P(const res::CResLock& dict, GPosQuat<float>& out)
{
    float v[7];
    // Seven numbers: a position, then a quaternion as x, y, z, w. The bound applies to the
    // position only, since the rotation is normalised anyway.
    if (!ReadVector(dict, "posquat_s2p", 7, v) || !Bounded(v, 3, kMaxCoordinate)) return false;
    out.p = {v[0], v[1], v[2]};
    return ReadQuat(v + 3, out.q);
}

// A shape size: positive and bounded.
inline bool ReadSize(const res::CResLock& dict, const char* key, float& out)
{
    return ReadFloat(dict, key, out) && out >= 1e-4f && out <= 1e4f;
}

// Unlike NonEmpty, this accepts an empty dictionary or array: it only asks whether the key has a
// value.
inline bool Present(const res::CResLock& dict, const char* key)
{
    const res::CResLock n = dict(HStrNS(key));
    return !n.IsEmpty() && n.GetType() != res::eNull;
}

// Present and with content (a dictionary or array with entries).
inline bool NonEmpty(const res::CResLock& n)
{
    // The count is tested for containers only, because a plain number also reports a count of
    // zero.
    return !n.IsEmpty() && n.GetType() != res::eNull &&
           !((n.GetType() == res::eDict || n.GetType() == res::eArray) && n.GetCount() == 0);
}

struct TCOPValues {
    std::uint32_t mValues[5];
};

inline bool ReadCOP(const res::CResLock& dict, TCOPValues& out)
{
    // The order here is the order of mValues, which ApplyCOP copies by index.
    static const char* const kKeys[5] = {"collision_class", "collision_filter", "intersection_class",
                                         "intersection_filter", "intersection_response"};
    for (unsigned i = 0; i < 5; ++i)
        if (!ReadBits(dict, kKeys[i], out.mValues[i])) return false;
    return true;
}

} // namespace qor::phy::group
