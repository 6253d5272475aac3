#pragma once
// Run-time description of a value type: how to build, copy, destroy and print
// one value in raw storage. Property types derive from TTypeInfo; `any` holds
// a pointer to the TTypedInfo instance of its value's type.

#include <cstdint>
#include <new>

#include "dtl/to_str.h"
#include "dtl/type_id.h"

namespace qor::dtl {

class TTypeInfo {
public:
    TTypeInfo(std::uint32_t valueSize, std::uint32_t storageSize, TTypeId typeId)
        : mValueSize(valueSize), mStorageSize(storageSize), mTypeId(typeId)
    {}
    virtual ~TTypeInfo();

    // Default-constructs a value in raw storage `dst`.
    virtual void Create(void* dst) const = 0;
    // Copy-constructs the value at `src` into raw storage `dst`.
    virtual void CreateCopy(void* dst, const void* src) const = 0;
    // Runs the destructor of the value at `p`; the storage stays.
    virtual void Destroy(void* p) const = 0;
    // Assigns the value at `src` to the constructed value at `dst`.
    virtual void Copy(void* dst, const void* src) const = 0;
    // Writes the text form of the value at `p` into `buffer` (`size` bytes);
    // returns the buffer, or null when nothing was written.
    virtual char* ToStr(char* buffer, int size, const void* p) const = 0;

    std::uint32_t mValueSize;   // size of one value in bytes
    std::uint32_t mStorageSize; // value size rounded up to a multiple of 4
    TTypeId mTypeId;            // TypeId of the value type
};

// Room a value takes in a table: its size rounded up to a multiple of 4.
constexpr std::uint32_t StorageSizeOf(std::uint32_t valueSize) { return (valueSize + 3u) & ~3u; }

template <class T, bool Flag = false> class TTypedInfo : public TTypeInfo {
public:
    // The one instance for T, built on first use and destroyed at exit.
    static const TTypedInfo& Get()
    {
        static const TTypedInfo sInstance;
        return sInstance;
    }

    void Create(void* dst) const override { ::new (dst) T(); }
    void CreateCopy(void* dst, const void* src) const override { ::new (dst) T(*static_cast<const T*>(src)); }
    void Destroy(void* p) const override { static_cast<T*>(p)->~T(); }
    void Copy(void* dst, const void* src) const override { *static_cast<T*>(dst) = *static_cast<const T*>(src); }
    char* ToStr(char* buffer, int size, const void* p) const override { return TToStr<T>::ToStr(buffer, size, p); }

private:
    TTypedInfo()
        : TTypeInfo(static_cast<std::uint32_t>(sizeof(T)), StorageSizeOf(static_cast<std::uint32_t>(sizeof(T))),
                    TypeId<T>())
    {}
};

} // namespace qor::dtl
