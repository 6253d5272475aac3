#pragma once
// Property types: how to build, copy, destroy and print one value of one value
// type inside a property table.
//
// Every value type T has one builder, `CPropTypeBuilder<T>::sInstance`, which
// owns two property types:
// - the direct variant (`CPropTypeDirect<T>`): the value lives inside the
//   table slot;
// - the pointer variant (`CPropTypePointer<T>`): the slot holds the address of
//   a variable owned elsewhere; the table never constructs or destroys it.
// The direct variant is *the* property type of T. Both variants name their
// builder, so "does this entry hold a T" is `type->mBuilder == &builder of T`,
// which accepts either variant.
//
// Slots: a table slot is the type's storage size for a direct type and one
// pointer for a pointer type. Storage sizes are rounded up to kSlotAlign, so
// every value in a table is aligned for 8-byte numbers and pointers.
//
// Adding a value type: any copyable, default-constructible type that stays
// valid when its bytes move can be stored. Its text form comes from a
// specialisation of `qor::dtl::TToStr<T>` or `qor::TPropToStr<T>` (the fixed
// "not specialized" text otherwise). A module that wants the property types of its type built once,
// in its own library, puts QOR_PROP_TYPE_EXTERN(T) in its header and
// QOR_PROP_TYPE_INSTANTIATE(T) in one source file.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "dtl/type_info.h"
#include "vyn/ptable/PropToStr.h"

namespace qor {

// Alignment of every table slot, and the granularity of slot sizes: enough for
// pointers, 64-bit integers and doubles.
inline constexpr std::uint32_t kPropSlotAlign = alignof(void*) > 8 ? alignof(void*) : 8;
// Slot of a pointer-variant entry: one address.
inline constexpr std::uint32_t kPropPointerSlot = static_cast<std::uint32_t>(sizeof(void*));

constexpr std::uint32_t PropSlotSizeOf(std::uint32_t valueSize)
{
    return (valueSize + (kPropSlotAlign - 1u)) & ~(kPropSlotAlign - 1u);
}

class CPropType;

// Identity of a value-type family: the two variants of one value type.
class CPropTypeBuilderBase {
public:
    const CPropType* mDirect = nullptr;  // the property type of the value type
    const CPropType* mPointer = nullptr; // its pointer variant
};

class CPropType : public dtl::TTypeInfo {
public:
    enum EKind : std::uint32_t { eDirect = 0, ePointer = 1 };

    CPropType(std::uint32_t valueSize, std::uint32_t storageSize, dtl::TTypeId typeId,
              const CPropTypeBuilderBase* builder, EKind kind, bool plain)
        : dtl::TTypeInfo(valueSize, storageSize, typeId), mBuilder(builder), mKind(kind), mPlain(plain)
    {}
    ~CPropType() override = default;

    // Bytes the value takes in a table slot: the storage size for a direct
    // type, one pointer for a pointer type, 0 for any other kind.
    std::uint32_t GetSlotSize() const
    {
        return mKind == eDirect ? mStorageSize : (mKind == ePointer ? kPropPointerSlot : 0u);
    }
    bool IsPointer() const { return mKind == ePointer; }
    // True when both types belong to the same value type (either variant).
    bool IsSameFamily(const CPropType* other) const { return other && other->mBuilder == mBuilder; }

    const CPropTypeBuilderBase* mBuilder; // value-type family
    std::uint32_t mKind;                  // EKind
    // A copy of the slot's bytes is a copy of the value and its destruction
    // does nothing: whole tables copy and free such values as bytes.
    bool mPlain;
};

template <class T> class CPropTypeDirect final : public CPropType {
    static_assert(alignof(T) <= kPropSlotAlign, "table slots are not aligned enough for this value type");

public:
    explicit CPropTypeDirect(const CPropTypeBuilderBase* builder)
        : CPropType(static_cast<std::uint32_t>(sizeof(T)), PropSlotSizeOf(static_cast<std::uint32_t>(sizeof(T))),
                    dtl::TypeId<T>(), builder, eDirect,
                    std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>)
    {}

    void Create(void* dst) const override { ::new (dst) T(); }
    void CreateCopy(void* dst, const void* src) const override { ::new (dst) T(*static_cast<const T*>(src)); }
    void Destroy(void* p) const override { static_cast<T*>(p)->~T(); }
    void Copy(void* dst, const void* src) const override { *static_cast<T*>(dst) = *static_cast<const T*>(src); }
    char* ToStr(char* buffer, int size, const void* p) const override { return TPropToStr<T>::ToStr(buffer, size, p); }
};

template <class T> class CPropTypePointer final : public CPropType {
public:
    explicit CPropTypePointer(const CPropTypeBuilderBase* builder)
        : CPropType(kPropPointerSlot, kPropPointerSlot, dtl::TypeId<T>(), builder, ePointer, true)
    {}

    // The slot holds the variable's address (a `T*`); the variable belongs to
    // its owner. Addresses move as bytes so that any `T*` can be stored and
    // read back whatever pointer type the caller used.
    void Create(void* dst) const override
    {
        const void* none = nullptr;
        std::memcpy(dst, &none, sizeof none);
    }
    void CreateCopy(void* dst, const void* src) const override { std::memcpy(dst, src, sizeof(void*)); }
    void Destroy(void*) const override {}
    void Copy(void* dst, const void* src) const override { std::memmove(dst, src, sizeof(void*)); }
    // `p` is the variable itself (the stored pointer already followed), so
    // both variants print the same text for the same value. An entry whose
    // variable was never set prints nothing (null).
    char* ToStr(char* buffer, int size, const void* p) const override
    {
        return p ? TPropToStr<T>::ToStr(buffer, size, p) : nullptr;
    }
};

template <class T> class CPropTypeBuilder final : public CPropTypeBuilderBase {
public:
    // The builder of T, constructed on first use (safe from any static
    // initialiser) and destroyed at exit.
    static CPropTypeBuilder& Get()
    {
        static CPropTypeBuilder sBuilder;
        return sBuilder;
    }
    // The same builder under its usual name. Code that may run during static
    // initialisation calls Get() instead.
    static CPropTypeBuilder& sInstance;

    CPropTypeBuilder(const CPropTypeBuilder&) = delete;
    CPropTypeBuilder& operator=(const CPropTypeBuilder&) = delete;

    CPropTypePointer<T> mPointerType{this};
    CPropTypeDirect<T> mDirectType{this};

private:
    CPropTypeBuilder()
    {
        mDirect = &mDirectType;
        mPointer = &mPointerType;
    }
};

template <class T> CPropTypeBuilder<T>& CPropTypeBuilder<T>::sInstance = CPropTypeBuilder<T>::Get();

// The property type of T (direct variant) and its pointer variant.
template <class T> inline const CPropType* PropTypeOf() { return CPropTypeBuilder<T>::Get().mDirect; }
template <class T> inline const CPropType* PropPointerTypeOf() { return CPropTypeBuilder<T>::Get().mPointer; }
// True when `type` is a property type of T, either variant.
template <class T> inline bool IsPropTypeOf(const CPropType* type)
{
    return type && type->mBuilder == &CPropTypeBuilder<T>::Get();
}

} // namespace qor

// One builder per value type in the whole program, built in the library that
// owns the type: the header declares it, one source file instantiates it.
#define QOR_PROP_TYPE_EXTERN(...) extern template class ::qor::CPropTypeBuilder<__VA_ARGS__>
#define QOR_PROP_TYPE_INSTANTIATE(...) template class ::qor::CPropTypeBuilder<__VA_ARGS__>
