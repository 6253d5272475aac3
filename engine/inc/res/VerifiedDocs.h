#pragma once
// Binary documents whose trailing MD5 digest was checked in this run, kept
// whole. A later load of byte-for-byte the same document trusts that check
// instead of digesting it again: the bytes themselves are the key, compared
// in full, so no other content (nor the same buffer changed since) can pass
// for a kept one.

#include <cstdint>
#include <mutex>

namespace qor::res {

class CVerifiedDocs {
public:
    static constexpr std::uint32_t kDigestSize = 16;
    // Bounds on what is kept: the oldest documents are let go first.
    static constexpr std::uint32_t kMaxCount = 32;
    static constexpr std::uint32_t kMaxTotal = 8u << 20;
    // Larger documents are checked every time and never kept.
    static constexpr std::uint32_t kMaxDocument = 2u << 20;

    CVerifiedDocs() = default;
    ~CVerifiedDocs() { Clear(); }
    CVerifiedDocs(const CVerifiedDocs&) = delete;
    CVerifiedDocs& operator=(const CVerifiedDocs&) = delete;

    // The documents verified by the loaders of this run.
    static CVerifiedDocs& OfThisRun();

    // True when `digest` (kDigestSize bytes) is the MD5 digest of the `size`
    // bytes at `body`. Answered without digesting when the same body and
    // digest were checked before and are still kept; otherwise the digest is
    // computed, and a body that matches (up to kMaxDocument bytes) is kept as
    // a copy, so later changes to the caller's bytes do not touch it. Both
    // buffers stay owned by the caller. Null pointers answer false (an empty
    // body needs no pointer). Safe to call from several threads.
    // `imageChecked`, when given, tells whether a kept document was also
    // marked by MarkImageChecked (false whenever the digest was computed).
    [[nodiscard]] bool Check(const unsigned char* body, std::uint32_t size, const unsigned char* digest,
                             bool* imageChecked = nullptr);

    // Marks a kept document whose image, read from exactly these bytes,
    // passed ValidateResImage: a later load of the same bytes may install
    // the image it reads without checking it again. Nothing happens when
    // the document is not kept.
    void MarkImageChecked(const unsigned char* body, std::uint32_t size, const unsigned char* digest);

    // Whether byte-for-byte this body and digest are kept (no digesting).
    [[nodiscard]] bool IsKept(const unsigned char* body, std::uint32_t size, const unsigned char* digest) const;

    // Lets every kept document go.
    void Clear();

    [[nodiscard]] std::uint32_t GetCount() const;
    [[nodiscard]] std::uint32_t GetKeptBytes() const;

private:
    struct TEntry {
        unsigned char* mBody;
        std::uint32_t mSize;
        unsigned char mDigest[kDigestSize];
        bool mImageChecked; // the image read from the body passed its check
    };

    int _Find(const unsigned char* body, std::uint32_t size, const unsigned char* digest) const;
    void _Keep(const unsigned char* body, std::uint32_t size, const unsigned char* digest);
    void _DropOldest();

    mutable std::mutex mLock;
    TEntry mEntries[kMaxCount] = {}; // oldest first
    std::uint32_t mCount = 0;
    std::uint32_t mBytes = 0;
};

} // namespace qor::res
