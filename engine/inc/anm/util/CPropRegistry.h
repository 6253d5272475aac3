#pragma once
// The registry of animatable properties: which property names an animation
// can drive, the value type of each, and for every value type the functions
// that write frames and tables (anm/util/PropBlend.h) and the creators of its
// raw codecs.
//
// A property's registry index (its position in the records) is also the index
// of its provider in every codec manager and the property id of bind lists.
// Records and types are only appended, so indices stay valid while the module
// lives. Names compare by interned identity, types by pointer identity of
// their direct property type.
//
// After construction the records are, by index: 0 "Positions", 1 "Rotations",
// 2 "Scales", 3 "BonePos", 4 "BoneRot", 5 "Fov", 6 "AspectRatio", 7 "SHr",
// 8 "SHg", 9 "SHb"; the types, by index: 0 float, 1 GVec3<unsigned char>,
// 2 GVec3<float>, 3 GMat4x4<float>, 4 TQuaternion<float>; the type names
// "float", "Vec3ub", "Vec3f" and "Mat4x4f" (the quaternion type has none).
//
// Main thread only.

#include <cstdint>

#include "anm/util/IAnimCodecs.h"
#include "anm/util/PropBlend.h"
#include "dtl/pair.h"
#include "dtl/vector.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CPropRegistry {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    using TCopyFrame = void (*)(ptable&, TArray<const void>, TArray<TBindAnim>);
    using TCopyBlendFrame = void (*)(ptable&, TArray<const void>, TArray<TBindAnim>, float);
    using TCopyTables = void (*)(ptable&, const ptable&, TArray<TBindAnim>);
    using TBlendTables = void (*)(ptable&, const ptable&, TArray<TBindMixer>);
    using TBlendTablesWithFade = void (*)(ptable&, const ptable&, TArray<TBindMixer>, float);
    using TResolveCopyStep = bool (*)(const ptable&, const TBindAnim&, TCopyStep&);
    using TCopyFrameResolved = void (*)(ptable&, TArray<const void>, TArray<const TCopyStep>);
    using TCopyFrameDirect = void (*)(ptable&, TArray<const void>, TArray<const TCopyStep>, std::uint32_t);

    struct TRecord {
        HStr mName;              // property name (one reference held)
        std::uint32_t mType = 0; // index into the types
    };

    struct TTypeData {
        const CPropType* mType = nullptr; // direct property type of the value type
        TCopyFrame mCopyFrame = nullptr;
        TCopyBlendFrame mCopyBlendFrame = nullptr;
        TCopyTables mCopyTables = nullptr;
        TBlendTables mBlendTables = nullptr;
        TBlendTablesWithFade mBlendTablesWithFade = nullptr;
        // mCopyFrame in two steps, for writers that copy many frames into one
        // layout: each bind checked once, then the frames copied.
        TResolveCopyStep mResolveCopyStep = nullptr;
        TCopyFrameResolved mCopyFrameResolved = nullptr;
        // mCopyFrameResolved for steps that all name direct entries.
        TCopyFrameDirect mCopyFrameDirect = nullptr;
        TCodecCreator mInterpCodec = nullptr; // raw interpolated codec of the type; null when none
        TCodecCreator mStaticCodec = nullptr; // raw static codec of the type; null when none
    };

    using TTypeName = dtl::pair<HStr, const CPropType*>;

    // Registers the built-in types, names and type names above, with the raw
    // codec creators that `codecs` gives for the built-in types. `codecs`
    // must outlive the registry (AddTransforms asks it again).
    explicit CPropRegistry(IAnimCodecs& codecs);
    ~CPropRegistry();
    CPropRegistry(const CPropRegistry&) = delete;
    CPropRegistry& operator=(const CPropRegistry&) = delete;

    // Registry index of the record named `name`, or GetCount() when absent.
    std::uint32_t FindByName(const HStr& name) const;
    // Type index of the value type whose direct property type is `type`, or
    // GetTypeCount() when absent (a pointer variant is not a registered type).
    std::uint32_t FindType(const CPropType* type) const;

    // Appends the record (name, type's index). False, nothing changed, when
    // the type is not registered, a record with that name exists, the name
    // is empty, or memory runs out.
    [[nodiscard]] bool Add(const HStr& name, const CPropType* type);
    // Adds `name` under the value type registered as `typeName`. True when
    // the type name is known, even when the record itself was refused (a
    // name that an earlier document already registered stays as it was);
    // false when the type name is unknown.
    [[nodiscard]] bool Add(const HStr& name, const HStr& typeName);
    // Appends the pair (typeName, type), sorting the pairs by name identity
    // first when there are more than 16 and the unsorted tail is more than a
    // quarter of them. Duplicates are not looked for.
    void AddPropType(const HStr& typeName, const CPropType* type);
    // The value type registered under `typeName`, or null.
    const CPropType* FindPropType(const HStr& typeName) const;

    // Registers GVec3<float> and TQuaternion<float> and puts "Positions",
    // "Rotations" and "Scales" in front as the records 0, 1 and 2.
    void AddTransforms();

    // Registers value type T with its seven functions and the given codec
    // creators, unless T's property type is registered already (then nothing
    // changes). False only when memory runs out. T needs a TPropMix
    // specialisation.
    template <class T> [[nodiscard]] bool AddType(TCodecCreator interp = nullptr, TCodecCreator stat = nullptr)
    {
        const CPropType* type = PropTypeOf<T>();
        if (FindType(type) != mTypes.size()) return true;
        TTypeData data;
        data.mType = type;
        data.mCopyFrame = &CopyFrame<T>;
        data.mCopyBlendFrame = &CopyBlendFrame<T>;
        data.mCopyTables = &CopyTables<T>;
        data.mBlendTables = &BlendTables<T>;
        data.mBlendTablesWithFade = &BlendTablesWithFade<T>;
        data.mResolveCopyStep = &ResolveCopyStep<T>;
        data.mCopyFrameResolved = &CopyFrameResolved<T>;
        data.mCopyFrameDirect = &CopyFrameDirect<T>;
        data.mInterpCodec = interp;
        data.mStaticCodec = stat;
        return mTypes.push_back(data) != nullptr;
    }

    std::uint32_t GetCount() const { return mRecords.size(); }
    std::uint32_t GetTypeCount() const { return mTypes.size(); }
    // Record i / type i; null past the end.
    const TRecord* GetRecord(std::uint32_t i) const { return i < mRecords.size() ? &mRecords[i] : nullptr; }
    const TTypeData* GetTypeData(std::uint32_t i) const { return i < mTypes.size() ? &mTypes[i] : nullptr; }
    // The type data of record i's value type; null when i is out of range.
    const TTypeData* GetRecordType(std::uint32_t i) const
    {
        const TRecord* r = GetRecord(i);
        return r ? GetTypeData(r->mType) : nullptr;
    }
    // The value type of the record named `name`, or null.
    const CPropType* GetTypeOf(const HStr& name) const
    {
        const TTypeData* t = GetRecordType(FindByName(name));
        return t ? t->mType : nullptr;
    }
    std::uint32_t GetSortedCount() const { return mSortedCount; }
    // Whether construction registered every built-in record, type and type
    // name (false only when memory ran out).
    bool IsComplete() const { return mComplete; }
    const dtl::vector<TTypeName>& GetTypeNames() const { return mTypeNames; }

private:
    // Registers a built-in type with the raw codecs mCodecs gives for it.
    template <class T> [[nodiscard]] bool AddBuiltinType();

    static constexpr std::uint32_t kBuiltinRecords = 10;
    static constexpr std::uint32_t kBuiltinTypes = 5;
    static constexpr std::uint32_t kBuiltinTypeNames = 4;

    IAnimCodecs& mCodecs;
    bool mComplete = false;
    dtl::vector<TRecord> mRecords;
    dtl::vector<TTypeData> mTypes;
    dtl::vector<TTypeName> mTypeNames;
    std::uint32_t mSortedCount = 0;
};

} // namespace qor::anm
