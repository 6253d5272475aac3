#pragma once
// The CPU store behind one side of a geometry buffer: one contiguous run of
// elements that grows and shrinks at its end, new elements reading as zero.
//
// A small store lives in a block of the runtime allocator and grows by
// reallocation. Past kHeapLimit bytes it moves, once, into a reservation of
// address space as large as the store may become (ReserveBytes) and from
// then on grows in place: its bytes never move again, and pages that it never
// held are already zero, so growth over them writes nothing. Bytes that the
// store held before (cut back, then grown again) are zeroed again. When the
// system refuses a reservation the store stays in the runtime allocator. A
// store that outgrows its reservation moves to a larger one.
//
// A store that goes away leaves its reservation to the next store that needs
// one (up to four are kept, any thread): their memory past kMaxSpareBytes
// goes back to the system, and whatever the kept front still holds is zeroed
// again as the new store grows over it.
//
// Shrinking keeps the memory. Main thread only, like the buffer that owns it.

#include <cstddef>
#include <cstdint>

namespace qor::gal {

class CGeometryStoreBytes {
public:
    // Stores up to this size stay in the runtime allocator.
    static constexpr std::size_t kHeapLimit = 64 * 1024;
    // Memory a reservation left for the next store may keep.
    static constexpr std::size_t kMaxSpareBytes = 1024 * 1024;

    CGeometryStoreBytes() = default;
    ~CGeometryStoreBytes();
    CGeometryStoreBytes(const CGeometryStoreBytes&) = delete;
    CGeometryStoreBytes& operator=(const CGeometryStoreBytes&) = delete;

    // The reservation a store asks for once it leaves the runtime allocator
    // (rounded to pages; at least the size it then needs). Set it before the
    // store passes kHeapLimit; later calls affect only a later move.
    void SetReserveBytes(std::size_t bytes) { mReserveHint = bytes; }

    // Sets the size to `bytes`; new bytes read as zero, the first ones stay.
    // False, nothing changed, when memory runs out.
    [[nodiscard]] bool ResizeBytes(std::size_t bytes);

    std::size_t SizeBytes() const { return mBytes; }
    std::size_t CapacityBytes() const { return mCapacity; }
    // Null while the store never held memory. The bytes handed out may be
    // written through the pointer, so the store notes how far they reach.
    unsigned char* Bytes() const
    {
        if (mBytes > mTouched) mTouched = mBytes;
        return mData;
    }
    // True once the store lives in its own reservation.
    bool IsReserved() const { return mReserved != 0; }

private:
    // Makes room for `bytes`; the size and the bytes held do not change.
    bool _Grow(std::size_t bytes);
    bool _GrowHeap(std::size_t bytes);
    // Moves the store into a new reservation of at least `bytes`.
    bool _MoveToReservation(std::size_t bytes);
    void _Free();

    unsigned char* mData = nullptr;
    std::size_t mBytes = 0;
    // Usable bytes: the heap block, or the committed front of the reservation.
    std::size_t mCapacity = 0;
    // Size of the reservation; 0 while the store is in the runtime allocator.
    std::size_t mReserved = 0;
    // In a reservation, bytes from here on were never handed out through
    // Bytes() (nor copied in), so they are still zero: growth over them
    // writes nothing, and pages that nobody wrote are never touched.
    mutable std::size_t mTouched = 0;
    std::size_t mReserveHint = 0;
    // The system refused a reservation once: stay in the runtime allocator.
    bool mNoReservation = false;
};

// The typed face: element counts instead of bytes.
template <class T> class CGeometryStore {
public:
    std::uint32_t size() const { return static_cast<std::uint32_t>(mBytes.SizeBytes() / sizeof(T)); }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(mBytes.CapacityBytes() / sizeof(T)); }
    bool empty() const { return mBytes.SizeBytes() == 0; }
    T* data() { return reinterpret_cast<T*>(mBytes.Bytes()); }
    const T* data() const { return reinterpret_cast<const T*>(mBytes.Bytes()); }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    // Not range-checked.
    T& operator[](std::uint32_t i) { return data()[i]; }
    const T& operator[](std::uint32_t i) const { return data()[i]; }

    // `n` elements, new ones zero; false, nothing changed, when memory runs out.
    [[nodiscard]] bool resize(std::uint32_t n) { return mBytes.ResizeBytes(std::size_t(n) * sizeof(T)); }
    // See CGeometryStoreBytes::SetReserveBytes; in elements.
    void SetReserve(std::uint64_t n)
    {
        // Past the address space (a 32-bit build): as much as there is; the
        // reservation then fails and the store stays in the runtime allocator.
        const std::uint64_t bytes = n > ~std::uint64_t(0) / sizeof(T) ? ~std::uint64_t(0) : n * sizeof(T);
        mBytes.SetReserveBytes(bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes));
    }
    bool IsReserved() const { return mBytes.IsReserved(); }

private:
    CGeometryStoreBytes mBytes;
};

} // namespace qor::gal
