#pragma once
// Small pieces shared by the channel codecs: the stored fixed-point forms,
// decoding a stored element, splitting a sample position, and reading a
// channel block's "Data" and "Offset" arrays with their bounds.

#include <cstdint>
#include <cstring>

#include "anm/util/TArray.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CRes.h"
#include "res/CResData.h"
#include "res/CResLock.h"

namespace qor::anm {

// A stored fixed-point number: the value times 2^N in an integer of type T.
template <unsigned N, class T> struct TFixed {
    T mRaw;
};
// Positions: three signed 32-bit integers with 12 fraction bits.
using TFixedVec3 = GVec3<TFixed<12u, std::int32_t>>;
// Rotations: x, y, z, w as signed 16-bit integers with 14 fraction bits.
using TFixedQuat = numeric::TQuaternion<TFixed<14u, std::int16_t>>;
static_assert(sizeof(TFixedVec3) == 12 && sizeof(TFixedQuat) == 8, "stored layouts");

namespace CodecImpl {

// Stored element -> decoded value. Same types copy the bytes; fixed point
// converts each integer to float and multiplies it by the float 2^-N.
// Forms that convert per component also give kComponents (floats per value)
// and Run, the same conversion over m consecutive values into m x
// kComponents floats; kComponents is 0 for the plain copies.
template <class TStored, class TOut> struct TDecode {
    static_assert(sizeof(TStored) == sizeof(TOut), "a plain stored type decodes to itself");
    static constexpr std::uint32_t kComponents = 0;
    static TOut Do(const unsigned char* p)
    {
        TOut v;
        std::memcpy(static_cast<void*>(&v), p, sizeof(TOut));
        return v;
    }
};

// Fixed-point components: N integers of TInt, each worth 1/kOne. One value
// at a time (Get) or a run of m values converted in one plain loop the
// compiler can vectorise (Run); both scale alike, bit for bit.
template <class TInt, std::uint32_t N, int kOne> struct TFixedComponents {
    static constexpr std::uint32_t kComponents = N;
    static constexpr float kScale = 1.0f / float(kOne);
    static void Get(const unsigned char* p, float (&out)[N])
    {
        TInt r[N];
        std::memcpy(r, p, sizeof r);
        for (std::uint32_t i = 0; i < N; ++i) out[i] = float(r[i]) * kScale;
    }
    static void Run(const unsigned char* p, std::uint32_t m, float* out)
    {
        const std::uint32_t c = m * kComponents;
        for (std::uint32_t i = 0; i < c; ++i) {
            TInt r;
            std::memcpy(&r, p + std::uintptr_t(i) * sizeof r, sizeof r);
            out[i] = float(r) * kScale;
        }
    }
};

template <> struct TDecode<TFixedVec3, GVec3<float>> : TFixedComponents<std::int32_t, 3, 4096> {
    static GVec3<float> Do(const unsigned char* p)
    {
        float v[3];
        Get(p, v);
        return {v[0], v[1], v[2]};
    }
};

template <> struct TDecode<TFixedQuat, numeric::TQuaternion<float>> : TFixedComponents<std::int16_t, 4, 16384> {
    static numeric::TQuaternion<float> Do(const unsigned char* p)
    {
        float v[4];
        Get(p, v);
        return {v[0], v[1], v[2], v[3]};
    }
};

// A sample position split into the sample index and the fraction towards
// the next sample. Negative positions and NaN give sample 0 with no
// fraction; positions beyond 32 bits give the last index (converting them
// to an integer would be undefined).
struct TSamplePos {
    std::uint32_t mIndex = 0;
    float mFraction = 0.0f;
};

inline TSamplePos SplitPosition(float position)
{
    if (!(position > 0.0f)) return {};
    if (position >= 4294967296.0f) return {0xFFFFFFFFu, 0.0f};
    TSamplePos s;
    s.mIndex = static_cast<std::uint32_t>(position);
    s.mFraction = position - static_cast<float>(s.mIndex);
    if (!(s.mFraction > 0.0f)) s.mFraction = 0.0f;
    return s;
}

// "Data" (second entry) and "Offset" (third entry) of a channel block.
struct TChannelArrays {
    const unsigned char* mData = nullptr;
    std::uint32_t mDataCount = 0; // elements of the stored size
    const unsigned char* mOffsets = nullptr;
    std::uint32_t mOffsetCount = 0;
};

constexpr std::uint32_t kDataEntry = 1;
constexpr std::uint32_t kOffsetEntry = 2;

// The array value of entry i of a dictionary node, read in place: the same
// checks and answers as channel.DictVal(i).AsBinArray({}) (a dictionary node,
// an entry inside it, a target inside the document's node table, a number or
// binary array whose contents lie inside the data area), without taking and
// dropping the document locks that each step would. Codecs run this for
// every channel of every frame.
inline res::BinArray DictArray(const res::CResLock& channel, std::uint32_t i)
{
    const res::CRes* doc = channel.GetRes();
    const res::CResData* dict = channel.GetNode();
    if (!dict || dict->GetType() != res::eDict || i >= dict->GetCount()) return {};
    const res::CResData* node = dict->GetChild(2 * i + 1)->Follow();
    const res::CResData* root = doc->HasData() ? doc->GetRoot() : nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const auto first = reinterpret_cast<std::uintptr_t>(root);
    if (!root || at < first || (at - first) % res::CRes::kNodeSize != 0 ||
        (at - first) / res::CRes::kNodeSize >= doc->GetNodeCount())
        return {};
    const std::uint32_t count = node->GetCount();
    std::uint32_t elemSize = 0;
    if (node->IsNumberArray())
        elemSize = 4;
    else if (node->IsBinaryArray() && count > 0)
        elemSize = node->GetSize();
    if (!elemSize) return {};
    const void* contents = doc->GetArrayData(node->GetValue(), std::uint64_t(elemSize) * count);
    if (!contents) return {};
    return {contents, elemSize, count};
}

// The two arrays when "Data" holds elements of `storedSize` bytes and
// "Offset" 16-bit indices; false (nothing to decode) otherwise.
[[nodiscard]] inline bool ReadChannelArrays(const res::CResLock& channel, std::uint32_t storedSize, TChannelArrays& out)
{
    const res::BinArray data = DictArray(channel, kDataEntry);
    const res::BinArray offsets = DictArray(channel, kOffsetEntry);
    if (!data.mData || data.mElemSize != storedSize) return false;
    if (!offsets.mData || offsets.mElemSize != sizeof(std::int16_t)) return false;
    out.mData = static_cast<const unsigned char*>(data.mData);
    out.mDataCount = data.mCount;
    out.mOffsets = static_cast<const unsigned char*>(offsets.mData);
    out.mOffsetCount = offsets.mCount;
    return true;
}

// "Offset" alone, for codecs that take their values from elsewhere.
[[nodiscard]] inline bool ReadOffsets(const res::CResLock& channel, TChannelArrays& out)
{
    const res::BinArray offsets = DictArray(channel, kOffsetEntry);
    if (!offsets.mData || offsets.mElemSize != sizeof(std::int16_t)) return false;
    out.mOffsets = static_cast<const unsigned char*>(offsets.mData);
    out.mOffsetCount = offsets.mCount;
    return true;
}

// The frame element that value i goes to: "Offset"[i] when it lies inside
// the frame's `frameCount` elements.
inline bool SlotOf(const TChannelArrays& arrays, std::uint32_t i, std::uint32_t frameCount, std::uint32_t& slot)
{
    std::int16_t o;
    std::memcpy(&o, arrays.mOffsets + std::uintptr_t(i) * sizeof o, sizeof o);
    if (o < 0 || static_cast<std::uint32_t>(o) >= frameCount) return false;
    slot = static_cast<std::uint32_t>(o);
    return true;
}

// "Offset"[i] as an unsigned slot, unchecked: for callers that ran SlotsInside.
inline std::uint32_t SlotAt(const TChannelArrays& arrays, std::uint32_t i)
{
    std::int16_t o;
    std::memcpy(&o, arrays.mOffsets + std::uintptr_t(i) * sizeof o, sizeof o);
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(o));
}

// True when every "Offset" value lies inside the frame's `frameCount`
// elements (so SlotOf would accept each one).
inline bool SlotsInside(const TChannelArrays& arrays, std::uint32_t frameCount)
{
    // Negative offsets read as 0x8000 and above as unsigned 16-bit values, so
    // one unsigned maximum below 0x8000 also says that none is negative.
    std::uint16_t top = 0;
    for (std::uint32_t i = 0; i < arrays.mOffsetCount; ++i) {
        std::uint16_t o;
        std::memcpy(&o, arrays.mOffsets + std::uintptr_t(i) * sizeof o, sizeof o);
        top = o > top ? o : top;
    }
    return top < 0x8000u && std::uint32_t(top) < frameCount;
}

// True when "Offset"[i] is i for every value (the values fill the first
// elements of the frame in order).
inline bool SlotsInOrder(const TChannelArrays& arrays)
{
    for (std::uint32_t i = 0; i < arrays.mOffsetCount; ++i) {
        std::int16_t o;
        std::memcpy(&o, arrays.mOffsets + std::uintptr_t(i) * sizeof o, sizeof o);
        if (o < 0 || static_cast<std::uint32_t>(o) != i) return false;
    }
    return true;
}

// Writes `value` into frame element `slot` (the frame's storage carries no
// type, so the bytes are copied).
template <class T> inline void Store(TArray<void>& frame, std::uint32_t slot, const T& value)
{
    std::memcpy(static_cast<unsigned char*>(frame.mData) + std::uintptr_t(slot) * sizeof(T), &value, sizeof(T));
}

template <class T> inline T Load(const TArray<void>& frame, std::uint32_t slot)
{
    T value;
    std::memcpy(static_cast<void*>(&value),
                static_cast<const unsigned char*>(frame.mData) + std::uintptr_t(slot) * sizeof(T), sizeof(T));
    return value;
}

// True when `frame` can take values of T.
template <class T> inline bool FrameFits(const TArray<void>& frame)
{
    return frame.mData != nullptr && frame.mElemSize == sizeof(T);
}

} // namespace CodecImpl
} // namespace qor::anm
