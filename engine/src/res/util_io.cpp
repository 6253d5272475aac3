#include "res/util_io.h"

#include <cstring>

#include "ResStreams.h"
#include "res/CResContext.h"
#include "res/IOContext.h"
#include "res/VerifiedDocs.h"
#include "sal/libc.h"
#include "sal/streams/CompressedOutputStream.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/CMD5.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::res {

using namespace detail;

namespace {

// Payloads from this size on are written straight to their file, uncompressed.
constexpr std::uint64_t kDirectWriteSize = 0x2000000;
// First allocation when reading a block image; it doubles as bytes arrive.
constexpr std::uint32_t kFirstImageStep = 1u << 22;

// Holds one count on a new context until a resource takes its own.
class CContextHold {
public:
    CContextHold() : mContext(CResContext::Create())
    {
        if (mContext) mContext->AddRef();
    }
    ~CContextHold()
    {
        if (mContext) mContext->Release();
    }
    CContextHold(const CContextHold&) = delete;
    CContextHold& operator=(const CContextHold&) = delete;
    CResContext* Get() const { return mContext; }

private:
    CResContext* mContext;
};

// Reads `size` bytes into one block of the runtime allocator, growing it as
// the bytes arrive; null when the stream ends first or memory runs out. The
// first block is taken unfilled: the read overwrites all of it, or it is
// freed.
void* ReadImage(vyn::IInputStream* in, std::uint32_t size)
{
    std::uint32_t capacity = size < kFirstImageStep ? size : kFirstImageStep;
    void* block = vyn::mem::AllocUnfilled(capacity, vyn::mem::kDefaultCategory);
    std::uint32_t filled = 0;
    while (block) {
        if (!ReadExact(in, static_cast<unsigned char*>(block) + filled, capacity - filled)) break;
        filled = capacity;
        if (filled == size) return block;
        capacity = size - capacity < capacity ? size : capacity * 2;
        void* grown = vyn::mem::Realloc(block, capacity, vyn::mem::kDefaultCategory);
        if (!grown) break;
        block = grown;
    }
    vyn::mem::Free(block);
    return nullptr;
}

// Passes a document's bytes on and keeps a copy of them, so that their
// digest is checked once they have all arrived, by the run's verified
// documents (which skip the digesting for a document they already hold).
// Past CVerifiedDocs::kMaxDocument bytes, which is never kept, or when memory
// for the copy runs out, it digests as the bytes pass instead.
class CCheckedInputStream : public vyn::IInputStream {
public:
    explicit CCheckedInputStream(vyn::IInputStream* source) : mSource(source) {}
    ~CCheckedInputStream() override { vyn::mem::Free(mKept); }
    CCheckedInputStream(const CCheckedInputStream&) = delete;
    CCheckedInputStream& operator=(const CCheckedInputStream&) = delete;

    unsigned int Read(void* buffer, unsigned int count) override
    {
        unsigned int got = mSource->Read(buffer, count);
        if (got > count) got = count;
        if (got) _Pass(static_cast<const unsigned char*>(buffer), got);
        return got;
    }

    // Whether `stored` (kResDigestSize bytes) is the digest of every byte read.
    bool Check(const unsigned char* stored)
    {
        if (!mDigesting) return CVerifiedDocs::OfThisRun().Check(mKept, mSize, stored);
        unsigned char computed[kResDigestSize];
        mMD5.GetHash(computed);
        return sal::MemoryCmp(computed, stored, kResDigestSize) == 0;
    }

private:
    void _Pass(const unsigned char* bytes, unsigned int count)
    {
        if (!mDigesting) {
            const std::uint64_t size = std::uint64_t(mSize) + count;
            if (size <= CVerifiedDocs::kMaxDocument && _Reserve(static_cast<std::uint32_t>(size))) {
                std::memcpy(mKept + mSize, bytes, count);
                mSize = static_cast<std::uint32_t>(size);
                return;
            }
            mMD5.AddData(mKept, mSize);
            vyn::mem::Free(mKept);
            mKept = nullptr;
            mDigesting = true;
        }
        mMD5.AddData(bytes, count);
    }

    bool _Reserve(std::uint32_t size)
    {
        if (size <= mCapacity) return true;
        std::uint32_t capacity = mCapacity ? mCapacity : 4096;
        while (capacity < size) capacity *= 2; // kMaxDocument bounds it
        void* grown = vyn::mem::Realloc(mKept, capacity, vyn::mem::kDefaultCategory);
        if (!grown) return false;
        mKept = static_cast<unsigned char*>(grown);
        mCapacity = capacity;
        return true;
    }

    vyn::IInputStream* mSource;
    unsigned char* mKept = nullptr;
    std::uint32_t mSize = 0;
    std::uint32_t mCapacity = 0;
    bool mDigesting = false;
    vyn::CMD5 mMD5;
};

// A file's bytes read up to a bound; when the file is longer, the bytes read
// so far stay for the reader that takes over.
struct CWholeFile {
    ~CWholeFile() { vyn::mem::Free(mBytes); }

    // True when the whole stream (at most `limit` bytes) was read.
    bool Read(vyn::IInputStream* in, std::uint32_t limit)
    {
        std::uint32_t capacity = 0;
        for (;;) {
            if (mSize == capacity) {
                if (capacity > limit) return false;
                const std::uint32_t grown = capacity ? capacity * 2 : 4096;
                void* block = mBytes ? vyn::mem::Realloc(mBytes, grown, vyn::mem::kDefaultCategory)
                                     : vyn::mem::AllocUnfilled(grown, vyn::mem::kDefaultCategory);
                if (!block) return false;
                mBytes = static_cast<unsigned char*>(block);
                capacity = grown;
            }
            const unsigned int got = in->Read(mBytes + mSize, capacity - mSize);
            if (got == 0) return true;
            mSize += got > capacity - mSize ? capacity - mSize : got;
        }
    }

    unsigned char* mBytes = nullptr;
    std::uint32_t mSize = 0;
};

// Bytes already read, then the rest of their stream.
class CPrefixedInputStream : public vyn::IInputStream {
public:
    CPrefixedInputStream(const unsigned char* prefix, std::uint32_t size, vyn::IInputStream* rest)
        : mPrefix(prefix), mSize(size), mRest(rest)
    {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        if (mAt < mSize) {
            const std::uint32_t n = count < mSize - mAt ? count : mSize - mAt;
            std::memcpy(buffer, mPrefix + mAt, n);
            mAt += n;
            return n;
        }
        return mRest->Read(buffer, count);
    }

private:
    const unsigned char* mPrefix;
    std::uint32_t mSize;
    std::uint32_t mAt = 0;
    vyn::IInputStream* mRest;
};

// Everything after the file header: the context block, the data header and
// the block image, read through `reader`'s stream. `block` receives the
// image (owned by the caller).
bool ReadPayload(IOReader reader, CResContext& ctx, TResCounts& counts, void*& block)
{
    if (!reader.LoadContext(ctx)) return false;
    vyn::IInputStream* in = reader.mStream;
    std::uint32_t tag;
    if (!ReadU32(in, tag) || tag != kResTagData || !ReadU32(in, counts.mNodeCount) ||
        !ReadU32(in, counts.mDataPtrCount) || !ReadU32(in, counts.mStrPtrCount) || !ReadU32(in, counts.mDataSize) ||
        !ReadU32(in, counts.mStrSize))
        return false;
    const std::uint64_t size = counts.BlockSize();
    if (counts.mNodeCount == 0 || size > kMaxResImageSize) return false;
    block = ReadImage(in, static_cast<std::uint32_t>(size));
    return block != nullptr;
}

} // namespace

bool detail::WriteUncompressedHeader(vyn::IOutputStream* out)
{
    return WriteU32(out, kResMagicV1) && WriteU32(out, eCompressionNone);
}

bool detail::WriteDataHeader(vyn::IOutputStream* out, const TResCounts& c)
{
    // The six words go out in one write.
    const std::uint32_t words[6] = {kResTagData,    c.mNodeCount, c.mDataPtrCount,
                                    c.mStrPtrCount, c.mDataSize,  c.mStrSize};
    unsigned char header[sizeof words];
    for (std::uint32_t i = 0; i < 6; ++i) vyn::StoreU32(header + 4 * i, words[i]);
    return WriteExact(out, header, sizeof header);
}

bool detail::AppendDigest(vyn::CDynamicMemOutputStream& out, std::uint32_t start)
{
    // The buffer may have moved while it grew: the digest reads it as it is now.
    unsigned char digest[kResDigestSize];
    vyn::CMD5 md5;
    md5.AddData(out.mData + start, out.mSize - start);
    md5.GetHash(digest);
    return WriteExact(&out, digest, kResDigestSize);
}

namespace {

// The payload's writes, the same for measuring and for the real thing.
bool WritePayload(vyn::IOutputStream* out, const CRes& res)
{
    if (!res.GetContext() || !res.GetRoot()) return false;
    if (!IOWriter(out).SaveContext(res.GetContext())) return false;
    const TResCounts c = res.GetCounts();
    if (!WriteDataHeader(out, c)) return false;
    // The block is position-independent: its tables already hold offsets
    // into their areas, so it is stored exactly as it is held. A resource
    // read from inside a larger block (CUnmanagedRes::TakeSubtree) keeps
    // unread nodes between its tables and its own: its parts go one by one.
    const auto* block = static_cast<const unsigned char*>(res.GetBlock());
    if (reinterpret_cast<const unsigned char*>(res.GetRoot()) == block + c.TablesSize())
        return WriteExact(out, block, static_cast<std::uint32_t>(c.BlockSize()));
    const auto part = [&](const void* from, std::uint64_t bytes) {
        return bytes == 0 || WriteExact(out, from, static_cast<std::uint32_t>(bytes));
    };
    return part(res.GetDataTable(), 4ull * c.mDataPtrCount) && part(res.GetStrTable(), 4ull * c.mStrPtrCount) &&
           part(res.GetRoot(), 8ull * c.mNodeCount) && part(res.GetDataArea(), c.mDataSize) &&
           part(res.GetStrArea(), c.mStrSize);
}

} // namespace

bool LoadRes(vyn::IInputStream* stream, CRes& res)
{
    if (!stream || res.GetLockCount() != 0) return false;
    CCheckedInputStream digested(stream);
    std::uint32_t magic, compression = eCompressionNone;
    if (!ReadU32(&digested, magic)) return false;
    if (magic == kResMagicV1) {
        if (!ReadU32(&digested, compression)) return false;
    } else if (magic != kResMagicV0) {
        return false;
    }
    if (compression != eCompressionNone && compression != eCompressionZlib) return false;

    CContextHold ctx;
    if (!ctx.Get()) return false;
    TResCounts counts;
    void* block = nullptr;
    bool ok;
    if (compression == eCompressionNone) {
        ok = ReadPayload(IOReader(&digested), *ctx.Get(), counts, block);
    } else {
        vyn::CCompressedInputStream unzip(&digested);
        ok = ReadPayload(IOReader(&unzip), *ctx.Get(), counts, block);
        // The compressed stream must end where the writer ended it: its last
        // block may still wait in the source, before the digest.
        unsigned char rest[256];
        while (ok && unzip.Read(rest, sizeof rest) != 0) {}
        ok = ok && unzip.IsOk();
    }
    if (ok) {
        unsigned char stored[kResDigestSize];
        ok = ReadExact(stream, stored, kResDigestSize) && digested.Check(stored);
    }
    if (ok) ok = res.SetData(ctx.Get(), block, counts);
    if (!ok) vyn::mem::Free(block);
    return ok;
}

namespace {

// The digest of `size` bytes at `body` against the one stored at `digest`.
bool DigestMatches(const unsigned char* body, std::uint32_t size, const unsigned char* digest)
{
    unsigned char computed[kResDigestSize];
    vyn::CMD5 md5;
    md5.AddData(body, size);
    md5.GetHash(computed);
    return std::memcmp(computed, digest, kResDigestSize) == 0;
}

// `remember`: consult and fill the run's verified documents.
bool LoadFromMemory(const unsigned char* bytes, std::uint32_t size, CRes& res, bool remember)
{
    if (!bytes || res.GetLockCount() != 0) return false;
    constexpr std::uint32_t kHeader = 8;
    if (size < kHeader) {
        vyn::CMemInputStream whole(bytes, size);
        return LoadRes(&whole, res);
    }
    const std::uint32_t magic = vyn::LoadU32(bytes);
    const std::uint32_t compression = vyn::LoadU32(bytes + 4);
    if (magic != kResMagicV1 || compression != eCompressionNone) {
        // Version 0 and compressed files take the stream reader's path.
        vyn::CMemInputStream whole(bytes, size);
        return LoadRes(&whole, res);
    }

    CContextHold ctx;
    if (!ctx.Get()) return false;
    TResCounts counts;
    void* block = nullptr;
    vyn::CMemInputStream in(bytes + kHeader, size - kHeader);
    bool ok = ReadPayload(IOReader(&in), *ctx.Get(), counts, block);
    // The digest covers the header and every payload byte read, and
    // follows them; the position never passes the block's end.
    const std::uint32_t digested = kHeader + in.mPosition;
    bool imageChecked = false;
    if (ok) {
        ok = size - digested >= kResDigestSize;
        if (!remember)
            ok = ok && DigestMatches(bytes, digested, bytes + digested);
        else
            ok = ok && CVerifiedDocs::OfThisRun().Check(bytes, digested, bytes + digested, &imageChecked);
    }
    if (ok) {
        // The image is made from the verified bytes alone (the context is
        // new): the same bytes make the same image, which passed its check
        // when they were met before in this run.
        ok = imageChecked ? res.SetValidatedData(ctx.Get(), block, counts) : res.SetData(ctx.Get(), block, counts);
        if (ok && remember && !imageChecked)
            CVerifiedDocs::OfThisRun().MarkImageChecked(bytes, digested, bytes + digested);
    }
    if (!ok) vyn::mem::Free(block);
    return ok;
}

} // namespace

bool LoadResFromMemory(const unsigned char* bytes, std::uint32_t size, CRes& res)
{
    return LoadFromMemory(bytes, size, res, true);
}

bool LoadResFromMessage(const unsigned char* bytes, std::uint32_t size, CRes& res)
{
    return LoadFromMemory(bytes, size, res, false);
}

bool ResolveRes(vyn::io::CFileSystem& files, const resFileId& file, vyn::io::TResolvedFile& out)
{
    out = vyn::io::TResolvedFile();
    // Data files are stored under lower-case names.
    char name[resFileId::kFullNameSize];
    if (file.IsEmpty() || !file.GetFullName(name, sizeof name) || name[0] == 0) return false;
    sal::StrLowerCase(name);
    return files.Resolve(vyn::io::CFileId(name), out);
}

bool LoadRes(vyn::io::CFileSystem& files, const vyn::io::TResolvedFile& file, CRes& res)
{
    vyn::IInputStream* stream = files.OpenInputStream(file);
    if (!stream) return false;
    // A file of up to a verified document's size is read whole first and
    // parsed in place: one read instead of one per field.
    CWholeFile whole;
    bool ok;
    if (whole.Read(stream, CVerifiedDocs::kMaxDocument)) {
        ok = LoadResFromMemory(whole.mBytes, whole.mSize, res);
    } else {
        // Larger (or out of memory): what was read goes first, the rest
        // follows from the file.
        CPrefixedInputStream rest(whole.mBytes, whole.mSize, stream);
        ok = LoadRes(&rest, res);
    }
    // Reading is over whatever the close answers: an input stream holds
    // nothing to store.
    (void)files.Close(stream);
    return ok;
}

bool LoadRes(vyn::io::CFileSystem& files, const resFileId& file, CRes& res)
{
    vyn::io::TResolvedFile resolved;
    return ResolveRes(files, file, resolved) && LoadRes(files, resolved, res);
}

bool SaveRes(vyn::IOutputStream* stream, const CRes& res, ECompressionType compression, bool fast)
{
    if (!stream) return false;
    CMD5OutputStream digested(stream);
    const bool header = WriteU32(&digested, kResMagicV1) && WriteU32(&digested, compression);
    bool ok = false;
    if (compression == eCompressionNone) {
        ok = header && WritePayload(&digested, res);
    } else if (compression == eCompressionZlib) {
        CDummyStream measure;
        const bool measured = WritePayload(&measure, res);
        std::uint64_t blockSize = measure.mSize + 8;
        if (blockSize > kMaxCompressedBlock) blockSize = kMaxCompressedBlock;
        vyn::CCompressedOutputStream zip(&digested, measured ? static_cast<std::uint32_t>(blockSize) : 0, fast);
        ok = header && measured && WritePayload(&zip, res);
        // Ending the stream writes its last block; that write counts too.
        ok = zip.Reset(nullptr, fast) && ok;
    }
    if (!ok) return false;
    unsigned char digest[kResDigestSize];
    digested.GetHash(digest);
    return WriteExact(stream, digest, kResDigestSize);
}

bool SaveResToMemory(vyn::CDynamicMemOutputStream& out, const CRes& res)
{
    const std::uint32_t start = out.mSize;
    return WriteUncompressedHeader(&out) && WritePayload(&out, res) && AppendDigest(out, start);
}

bool SaveRes(vyn::io::CFileSystem& files, const resFileId& file, const CRes& res, ECompressionType compression,
             bool fast)
{
    // Measuring runs every check of the payload writer, so a resource that
    // cannot be saved never opens (and so never replaces) its file.
    CDummyStream measure;
    if (!WritePayload(&measure, res)) return false;
    const std::uint64_t size = measure.mSize + 8;
    const vyn::io::CFileId id(file);

    if (size < kDirectWriteSize) {
        vyn::CDynamicMemOutputStream memory(static_cast<std::uint32_t>(size));
        if (!SaveRes(&memory, res, compression, fast)) return false;
        vyn::IOutputStream* out = files.OpenOutputStream(id, vyn::io::OM_WRITE);
        if (!out) return false;
        const bool written = WriteExact(out, memory.mData, memory.mSize);
        // The file system keeps the old file unless the close stored everything.
        const bool closed = files.Close(out);
        return written && closed;
    }
    vyn::IOutputStream* out = files.OpenOutputStream(id, vyn::io::OM_WRITE);
    if (!out) return false;
    const bool written = SaveRes(out, res, eCompressionNone, true);
    const bool closed = files.Close(out);
    return written && closed;
}

} // namespace qor::res
