#include "anm/util/CPropRegistry.h"

#include "anm/util/anmGID.h"
#include "dtl/heapsort.h"

namespace qor::anm {

namespace {
// Sorting pairs by the identity of their interned name (HashString's <).
struct TByName {
    bool operator()(const CPropRegistry::TTypeName& a, const CPropRegistry::TTypeName& b) const
    {
        return a.first < b.first;
    }
};
} // namespace

template <class T> bool CPropRegistry::AddBuiltinType()
{
    const TCodecCreators creators = mCodecs.BuiltinRawCodecs(PropTypeOf<T>());
    return AddType<T>(creators.mInterp, creators.mStatic);
}

CPropRegistry::CPropRegistry(IAnimCodecs& codecs) : mCodecs(codecs)
{
    // Hints: both tables grow on demand.
    (void)mRecords.reserve(10);
    (void)mTypes.reserve(7);

    bool ok = AddBuiltinType<float>();
    ok = AddBuiltinType<GVec3<unsigned char>>() && ok;
    ok = AddBuiltinType<GVec3<float>>() && ok;
    ok = AddBuiltinType<GMat4x4<float>>() && ok;
    AddTransforms();

    const CPropType* vec = PropTypeOf<GVec3<float>>();
    const CPropType* quat = PropTypeOf<numeric::TQuaternion<float>>();
    const CPropType* real = PropTypeOf<float>();
    const CPropType* mat = PropTypeOf<GMat4x4<float>>();
    ok = Add(gid_BonePos, vec) && ok;
    ok = Add(gid_BoneRot, quat) && ok;
    ok = Add(gid_Fov, real) && ok;
    ok = Add(gid_AspectRatio, real) && ok;
    ok = Add(gid_SHr, mat) && ok;
    ok = Add(gid_SHg, mat) && ok;
    ok = Add(gid_SHb, mat) && ok;

    AddPropType(gid_float, real);
    AddPropType(gid_Vec3ub, PropTypeOf<GVec3<unsigned char>>());
    AddPropType(gid_Vec3f, vec);
    AddPropType(gid_Mat4x4f, mat);
    // Without memory for every built-in the registry would answer for fewer
    // names and types than animations and other modules take for granted.
    mComplete = ok && mRecords.size() == kBuiltinRecords && mTypes.size() == kBuiltinTypes &&
                mTypeNames.size() == kBuiltinTypeNames;
}

CPropRegistry::~CPropRegistry() = default;

void CPropRegistry::AddTransforms()
{
    // Whether both types made it is looked up below.
    (void)AddBuiltinType<GVec3<float>>();
    (void)AddBuiltinType<numeric::TQuaternion<float>>();
    (void)AddBuiltinType<GVec3<float>>();

    const std::uint32_t vec = FindType(PropTypeOf<GVec3<float>>());
    const std::uint32_t quat = FindType(PropTypeOf<numeric::TQuaternion<float>>());
    if (vec == mTypes.size() || quat == mTypes.size()) return;
    const struct {
        const HStr* name;
        std::uint32_t type;
    } transforms[3] = {{&gid_Positions, vec}, {&gid_Rotations, quat}, {&gid_Scales, vec}};
    // The transforms lead the records, so that providers 0 to 2 are always
    // positions, rotations and scales. A second call adds nothing: inserting
    // again in front would move every registry index.
    for (std::uint32_t k = 0; k < 3; ++k) {
        if (FindByName(*transforms[k].name) != mRecords.size()) continue;
        TRecord record;
        record.mName = *transforms[k].name;
        record.mType = transforms[k].type;
        const std::uint32_t at = k < mRecords.size() ? k : mRecords.size();
        // Stop at the first that finds no room: a later one would take its
        // index.
        if (!mRecords.insert(mRecords.begin() + at, record)) return;
    }
}

std::uint32_t CPropRegistry::FindByName(const HStr& name) const
{
    const std::uint32_t n = mRecords.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mRecords[i].mName == name) return i;
    return n;
}

std::uint32_t CPropRegistry::FindType(const CPropType* type) const
{
    const std::uint32_t n = mTypes.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mTypes[i].mType == type) return i;
    return n;
}

bool CPropRegistry::Add(const HStr& name, const CPropType* type)
{
    if (name.IsEmpty()) return false;
    const std::uint32_t t = FindType(type);
    if (t == mTypes.size() || FindByName(name) != mRecords.size()) return false;
    TRecord record;
    record.mName = name;
    record.mType = t;
    return mRecords.push_back(record) != nullptr;
}

const CPropType* CPropRegistry::FindPropType(const HStr& typeName) const
{
    // The sorted prefix first, by binary search on the name's identity.
    std::uint32_t lo = 0;
    std::uint32_t hi = mSortedCount;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const HStr& key = mTypeNames[mid].first;
        if (key == typeName) return mTypeNames[mid].second;
        if (key < typeName)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::uint32_t i = mSortedCount; i < mTypeNames.size(); ++i)
        if (mTypeNames[i].first == typeName) return mTypeNames[i].second;
    return nullptr;
}

bool CPropRegistry::Add(const HStr& name, const HStr& typeName)
{
    const CPropType* type = FindPropType(typeName);
    if (!type) return false;
    // A refused record leaves the name as an earlier document registered it.
    (void)Add(name, type);
    return true;
}

void CPropRegistry::AddPropType(const HStr& typeName, const CPropType* type)
{
    const std::uint32_t count = mTypeNames.size();
    if (count > 16 && count / 4 < count - mSortedCount) {
        dtl::__heapsort(mTypeNames.data(), count, TByName());
        mSortedCount = count;
    }
    // A name without room is not registered; looking it up then finds nothing.
    (void)mTypeNames.push_back(TTypeName(typeName, type));
}

} // namespace qor::anm
