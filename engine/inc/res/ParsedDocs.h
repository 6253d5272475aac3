#pragma once
// Binary documents loaded before in this run, kept with what reading them
// made: their context (the interned names, files and functions) and where
// their block image lies in their bytes. A later load of byte-for-byte the
// same document shares that context and copies the image, instead of
// interning every name again: a front end that comes back to a screen reads
// the same UI file each time. The bytes themselves are the key, compared in
// full, so no other content can pass for a kept document.
//
// Contexts count their references without atomics, so only the thread that
// kept the first document shares them; loads on any other thread take the
// long way. The kept contexts let their names go before the name table
// ends.

#include <cstdint>
#include <mutex>
#include <thread>

#include "res/CRes.h"

namespace qor::res {

class CResContext;

class CParsedDocs {
public:
    // Bounds on what is kept: the oldest documents are let go first.
    static constexpr std::uint32_t kMaxCount = 16;
    static constexpr std::uint32_t kMaxTotal = 4u << 20;
    // Larger documents are never kept.
    static constexpr std::uint32_t kMaxDocument = 1u << 20;

    CParsedDocs() = default;
    ~CParsedDocs() { Clear(); }
    CParsedDocs(const CParsedDocs&) = delete;
    CParsedDocs& operator=(const CParsedDocs&) = delete;

    // The documents kept by the loaders of this run.
    static CParsedDocs& OfThisRun();

    // Sets `res` from a kept document of exactly these `size` bytes: the
    // kept context shared, a copy of the image from `bytes`. False when none
    // is kept, on another thread than the keeping one, or when `res` refuses
    // the data; `res` is then untouched.
    [[nodiscard]] bool Load(const unsigned char* bytes, std::uint32_t size, CRes& res);

    // Keeps a copy of `bytes` with the context read from them (a reference
    // taken) and the image's place and counts. Nothing is kept past the
    // bounds or off the keeping thread.
    void Keep(const unsigned char* bytes, std::uint32_t size, CResContext* context, std::uint32_t imageAt,
              const TResCounts& counts);

    // Lets every kept document go.
    void Clear();

    [[nodiscard]] std::uint32_t GetCount() const;

private:
    struct TEntry {
        unsigned char* mBytes;
        std::uint32_t mSize;
        std::uint32_t mImageAt;
        TResCounts mCounts;
        CResContext* mContext;
    };

    bool _OnKeepingThread();
    void _DropOldest();

    mutable std::mutex mLock;
    std::thread::id mThread;         // the keeping thread; none until the first keep
    TEntry mEntries[kMaxCount] = {}; // oldest first
    std::uint32_t mCount = 0;
    std::uint64_t mBytes = 0;
};

} // namespace qor::res
