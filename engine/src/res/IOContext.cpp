#include "res/IOContext.h"

#include <cstring>

#include "ResStreams.h"
#include "vyn/mem/memory.h"
#include "sal/libc.h"
#include "sal/streams/CompressedOutputStream.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/strings/crc32.h"

namespace qor::res {

using namespace detail;

namespace {

// Index width in bytes for a list of `count` names. Versions 1 and 2 allowed
// one byte up to 256 names (indices stay below 256); version 3 stops at 255.
std::uint32_t IndexWidth(std::uint32_t version, std::uint32_t count)
{
    const std::uint64_t bias = version >= 3 ? 1 : 0;
    if (count + bias <= 256) return 1;
    if (count + bias <= 65536) return 2;
    return 4;
}

bool WriteIndex(vyn::IOutputStream* out, std::uint32_t width, std::uint32_t index)
{
    const unsigned char b[4] = {static_cast<unsigned char>(index), static_cast<unsigned char>(index >> 8),
                                static_cast<unsigned char>(index >> 16), static_cast<unsigned char>(index >> 24)};
    return WriteExact(out, b, width);
}

// The first list position of each name, found by its interned item: an open
// addressing table sized for every name a block can list, so building the
// list stays linear however many names a context holds.
class CListIndex {
public:
    explicit CListIndex(std::uint64_t names)
    {
        std::uint64_t slots = 16;
        while (slots < 2 * names) slots *= 2;
        if (slots * sizeof(TSlot) > 0xFFFFFFFFull) return;
        mSlots = static_cast<TSlot*>(
            vyn::mem::Alloc(static_cast<unsigned int>(slots * sizeof(TSlot)), vyn::mem::kDefaultCategory));
        if (!mSlots) return;
        mMask = slots - 1;
        for (std::uint64_t i = 0; i < slots; ++i) mSlots[i].item = 0;
    }
    ~CListIndex() { vyn::mem::Free(mSlots); }
    CListIndex(const CListIndex&) = delete;
    CListIndex& operator=(const CListIndex&) = delete;

    bool Ok() const { return mSlots != nullptr; }

    // The position stored for `item`, or `index` after storing it there.
    std::uint32_t FindOrAdd(const void* item, std::uint32_t index)
    {
        // Items are aligned, so 1 stands for a handle without item and 0
        // can mark the empty slots.
        const std::uintptr_t key = item ? reinterpret_cast<std::uintptr_t>(item) : 1u;
        std::uint64_t at = (key >> 4) * 0x9E3779B97F4A7C15ull;
        for (;; ++at) {
            TSlot& slot = mSlots[at & mMask];
            if (slot.item == key) return slot.index;
            if (slot.item == 0) {
                slot.item = key;
                slot.index = index;
                return index;
            }
        }
    }

private:
    struct TSlot {
        std::uintptr_t item;
        std::uint32_t index;
    };
    TSlot* mSlots = nullptr;
    std::uint64_t mMask = 0;
};

} // namespace

// ---- Reading ----------------------------------------------------------------

bool IOReader::LoadContext(CResContext& ctx)
{
    std::uint32_t tag;
    if (!mStream || !ReadU32(mStream, tag)) return false;
    switch (tag) {
    case kCtxTagV0: return LoadVersion0(ctx);
    case kCtxTagV1: return LoadListed(ctx, 1);
    case kCtxTagV2: return LoadListed(ctx, 2);
    case kCtxTagV3: return LoadListed(ctx, 3);
    default: return false;
    }
}

bool IOReader::ReadText(char* buffer, std::uint32_t& length)
{
    // Texts end at a zero byte; one that has none within the id bound is
    // refused rather than read without end.
    for (length = 0; length <= kMaxIdLength; ++length) {
        if (!ReadExact(mStream, buffer + length, 1)) return false;
        if (buffer[length] == 0) return true;
    }
    return false;
}

bool IOReader::LoadVersion0(CResContext& ctx)
{
    std::uint32_t ids, files;
    if (!ReadU32(mStream, ids) || !ReadU32(mStream, files)) return false;
    char text[kMaxIdLength + 1];
    std::uint32_t length;
    for (std::uint32_t i = 0; i < ids; ++i) {
        if (!ReadText(text, length) || !ctx.mIDHnd.push_back(HStrNS(text, text + length))) return false;
    }
    for (std::uint32_t i = 0; i < files; ++i) {
        if (!ReadText(text, length) || !ctx.mFileHnd.push_back(resFileId(text))) return false;
    }
    return ctx.mIDHnd.size() == ids && ctx.mFileHnd.size() == files;
}

template <class TIndex> bool IOReader::ReadIndex(std::uint32_t listSize, std::uint32_t& index)
{
    unsigned char b[sizeof(TIndex)];
    if (!ReadExact(mStream, b, sizeof b)) return false;
    index = 0;
    for (std::uint32_t i = 0; i < sizeof b; ++i) index |= std::uint32_t(b[i]) << (8 * i);
    return index < listSize;
}

namespace {

// A stored folder that is already in its normal form, and not empty, is the
// name the folder text would normalise to.
bool IsNormalFolder(const char* text)
{
    if (!text[0]) return false;
    char form[kMaxIdLength + 2];
    return vyn::io::CPath::NormalizePath(text, form, sizeof form) && std::strcmp(form, text) == 0;
}

} // namespace

template <class TIndex>
bool IOReader::ReadFileIDs(CResContext& ctx, std::uint32_t count, const dtl::vector<HStrNS>& list)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t path, name, ext;
        if (!ReadIndex<TIndex>(list.size(), path) || !ReadIndex<TIndex>(list.size(), name) ||
            !ReadIndex<TIndex>(list.size(), ext))
            return false;
        const HStrNS& folder = list[path];
        const HStrNS& file = list[name];
        const HStrNS& extension = list[ext];
        // A folder in normal form with a name and an extension makes the
        // same three names as the texts would: the id takes the names as
        // they are and builds its case-sensitive cache on first need, which
        // a copy drops anyway, instead of interning all three again.
        // Anything else (an empty part, a folder to normalise) goes the
        // long way.
        const bool asNames = file.GetLength() != 0 && extension.GetLength() != 0 && IsNormalFolder(folder.c_str());
        if (!ctx.mFileHnd.push_back(asNames ? resFileId(folder, file, extension)
                                            : resFileId(folder.c_str(), file.c_str(), extension.c_str())))
            return false;
    }
    return true;
}

template bool IOReader::ReadFileIDs<std::uint8_t>(CResContext&, std::uint32_t, const dtl::vector<HStrNS>&);
template bool IOReader::ReadFileIDs<std::uint16_t>(CResContext&, std::uint32_t, const dtl::vector<HStrNS>&);
template bool IOReader::ReadFileIDs<std::uint32_t>(CResContext&, std::uint32_t, const dtl::vector<HStrNS>&);

template <class TIndex>
bool IOReader::ReadFunctions(CResContext& ctx, std::uint32_t count, const dtl::vector<HStrNS>& list)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index;
        if (!ReadIndex<TIndex>(list.size(), index) || !ctx.mFnHnd.push_back(FnHnd(list[index]))) return false;
    }
    return true;
}

bool IOReader::ReadRecords(dtl::vector<HStrNS>& list, std::uint32_t listed, std::uint64_t& total)
{
    // Each record's text is read together with the head (hash and length) of
    // the record after it: one read per id instead of two, and every byte
    // read still belongs to a record the list announced.
    unsigned char head[8];
    if (listed && !ReadExact(mStream, head, sizeof head)) return false;
    char text[kMaxIdLength + 1 + sizeof head];
    for (std::uint32_t i = 0; i < listed; ++i) {
        const std::uint32_t length = vyn::LoadU32(head + 4);
        if (length > kMaxIdLength) return false;
        const std::uint32_t next = i + 1 < listed ? sizeof head : 0;
        // The text and its zero byte; the zero is not checked, the length
        // rules. A zero inside the text would make an id whose text reads
        // shorter than its length, and which no writer could store again.
        if (!ReadExact(mStream, text, length + 1 + next) || std::memchr(text, 0, length)) return false;
        if (!list.push_back(HStrNS(text, text + length))) return false;
        std::memcpy(head, text + length + 1, next);
        total += 9 + length;
    }
    return true;
}

bool IOReader::ReadRecordsInPlace(dtl::vector<HStrNS>& list, std::uint32_t listed, std::uint64_t& total)
{
    // The stream reader's checks on the block's own bytes: a record must lie
    // whole inside what is left of the block. A name is interned from its
    // range, so the zero after it needs no copy either.
    if (listed == 0) return true;
    vyn::CMemInputStream& in = *mMemory;
    if (!in.mData || in.mPosition >= in.mSize) return false;
    const auto* bytes = static_cast<const unsigned char*>(in.mData);
    std::uint32_t at = in.mPosition;
    for (std::uint32_t i = 0; i < listed; ++i) {
        if (in.mSize - at < 8) return false;
        const std::uint32_t length = vyn::LoadU32(bytes + at + 4);
        if (length > kMaxIdLength || in.mSize - at - 8 < length + 1) return false;
        const char* text = reinterpret_cast<const char*>(bytes + at + 8);
        if (std::memchr(text, 0, length) || !list.push_back(HStrNS(text, text + length))) return false;
        at += 9 + length;
        total += 9 + length;
    }
    in.mPosition = at;
    return true;
}

bool IOReader::LoadListed(CResContext& ctx, std::uint32_t version)
{
    std::uint32_t kept, files, functions = 0, listed;
    if (!ReadU32(mStream, kept) || !ReadU32(mStream, files)) return false;
    if (version >= 2 && !ReadU32(mStream, functions)) return false;
    if (!ReadU32(mStream, listed)) return false;
    // The id table is the front of the list. A larger K would pad it with
    // empty ids up to a count that the file alone chooses.
    if (kept > listed) return false;

    // The list is read straight into the id table and cut back to K at the end.
    dtl::vector<HStrNS>& list = ctx.mIDHnd;
    // Room for the list at once, so the table is not copied (each copy a
    // reference taken and given back per id) as it grows. The count comes
    // from the file: the reservation is bounded, and past it the table grows
    // as the ids actually arrive.
    constexpr std::uint32_t kReserveIds = 1u << 14;
    (void)list.reserve(list.size() + (listed < kReserveIds ? listed : kReserveIds));
    std::uint64_t total = 0;
    if (!(mMemory ? ReadRecordsInPlace(list, listed, total) : ReadRecords(list, listed, total))) return false;
    if (list.size() != listed) return false;
    if (version >= 3) {
        unsigned char pad[3];
        if (!ReadExact(mStream, pad, static_cast<std::uint32_t>(total & 3))) return false;
    }

    bool ok = true;
    switch (IndexWidth(version, listed)) {
    case 1:
        ok = ReadFileIDs<std::uint8_t>(ctx, files, list) && ReadFunctions<std::uint8_t>(ctx, functions, list);
        break;
    case 2:
        ok = ReadFileIDs<std::uint16_t>(ctx, files, list) && ReadFunctions<std::uint16_t>(ctx, functions, list);
        break;
    default:
        ok = ReadFileIDs<std::uint32_t>(ctx, files, list) && ReadFunctions<std::uint32_t>(ctx, functions, list);
        break;
    }
    if (!ok) return false;
    return list.resize(kept);
}

// ---- Writing ----------------------------------------------------------------

std::uint32_t IOWriter::SaveID(const HStrNS& id)
{
    // The record (hash, length, lower-cased text and its zero) is built
    // whole and goes out in one write.
    unsigned char record[8 + kMaxIdLength + 1];
    char* text = reinterpret_cast<char*>(record + 8);
    const std::uint32_t length = sal::StrLength(id.c_str());
    if (length > kMaxIdLength) return 0;
    sal::MemoryCopy(text, id.c_str(), length + 1);
    sal::StrLowerCase(text);
    // An item holds the CRC of its lower-cased text: taken from it when the
    // item's text is the whole name, computed otherwise.
    std::uint32_t crc;
    if (id.GetItem() && id.GetLength() == length) {
        crc = id.GetCRC();
    } else {
        unsigned int counted = 0;
        crc = vyn::ComputeCRC32Lower(text, counted);
    }
    const std::uint32_t hash = crc + length;
    vyn::StoreU32(record, hash);
    vyn::StoreU32(record + 4, length);
    if (!WriteExact(mStream, record, 9 + length)) return 0;
    return 9 + length;
}

bool IOWriter::SaveIdList(const HStrNS* ids, std::uint32_t count)
{
    if (!mStream || (count && !ids)) return false;
    // Without files or functions the list is the id table as it is, and no
    // index follows it.
    const std::uint32_t kept = count;
    unsigned char header[20];
    const std::uint32_t words[5] = {kCtxTagV3, kept, 0, 0, kept};
    for (std::uint32_t i = 0; i < 5; ++i) vyn::StoreU32(header + 4 * i, words[i]);
    return WriteExact(mStream, header, sizeof header) && SaveRecords(ids, kept);
}

bool IOWriter::SaveRecords(const HStrNS* ids, std::uint32_t count)
{
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = SaveID(ids[i]);
        if (!size) return false;
        total += size;
    }
    // The remainder of the record total modulo 4: a quirk kept for the
    // readers of "CTX3", not an alignment.
    const unsigned char pad[3] = {0, 0, 0};
    return WriteExact(mStream, pad, static_cast<std::uint32_t>(total & 3));
}

bool IOWriter::SaveContext(const CResContext* ctx)
{
    if (!ctx || !mStream) return false;

    // The list: the id table as it is, then each name that a file or a
    // function uses and the list does not hold yet, found at its first
    // position by its item.
    const std::uint32_t kept = ctx->mIDHnd.size();
    if (ctx->mFileHnd.empty() && ctx->mFnHnd.empty()) return SaveIdList(ctx->mIDHnd.data(), kept);
    CListIndex where(std::uint64_t(kept) + 3ull * ctx->mFileHnd.size() + ctx->mFnHnd.size() + 1);
    dtl::vector<HStrNS> list;
    dtl::vector<std::uint32_t> indices;
    if (!where.Ok() || !list.reserve(kept)) return false;
    bool grown = true;
    for (std::uint32_t i = 0; i < kept; ++i) {
        grown = grown && list.push_back(ctx->mIDHnd[i]);
        where.FindOrAdd(ctx->mIDHnd[i].GetItem(), i);
    }
    auto add = [&](const HStrNS& name) {
        const std::uint32_t index = where.FindOrAdd(name.GetItem(), list.size());
        if (index == list.size()) grown = grown && list.push_back(name);
        grown = grown && indices.push_back(index);
    };
    for (std::uint32_t i = 0; i < ctx->mFileHnd.size(); ++i) {
        const resFileId& file = ctx->mFileHnd[i];
        add(file.GetPath());
        add(file.GetName());
        add(file.GetExtension());
    }
    for (std::uint32_t i = 0; i < ctx->mFnHnd.size(); ++i) add(ctx->mFnHnd[i].mName);
    if (!grown) return false;

    const std::uint32_t listed = list.size();
    if (!WriteU32(mStream, kCtxTagV3) || !WriteU32(mStream, ctx->mIDHnd.size()) ||
        !WriteU32(mStream, ctx->mFileHnd.size()) || !WriteU32(mStream, ctx->mFnHnd.size()) ||
        !WriteU32(mStream, listed))
        return false;
    if (!SaveRecords(list.data(), listed)) return false;
    const std::uint32_t width = IndexWidth(3, listed);
    for (std::uint32_t i = 0; i < indices.size(); ++i)
        if (!WriteIndex(mStream, width, indices[i])) return false;
    return true;
}

// ---- Context files ------------------------------------------------------------

bool SaveContext(vyn::IOutputStream* stream, const CResContext& ctx, ECompressionType compression, bool fast)
{
    if (!stream) return false;
    if (!WriteU32(stream, kResMagicV1) || !WriteU32(stream, compression)) return false;
    if (compression == eCompressionNone) return IOWriter(stream).SaveContext(&ctx);
    if (compression != eCompressionZlib) return false;

    CDummyStream measure;
    const bool measured = IOWriter(&measure).SaveContext(&ctx);
    std::uint64_t block = measure.mSize + 8;
    if (block > kMaxCompressedBlock) block = kMaxCompressedBlock;
    vyn::CCompressedOutputStream zip(stream, measured ? static_cast<std::uint32_t>(block) : 0, fast);
    const bool written = IOWriter(&zip).SaveContext(&ctx);
    // Ending the stream flushes its last block, which must arrive too.
    const bool ended = zip.Reset(nullptr, fast);
    return measured && written && ended;
}

bool LoadContext(vyn::IInputStream* stream, CResContext& ctx)
{
    std::uint32_t magic, compression = eCompressionNone;
    if (!stream || !ReadU32(stream, magic)) return false;
    if (magic == kResMagicV1 && !ReadU32(stream, compression)) return false;
    if (compression == eCompressionNone) return IOReader(stream).LoadContext(ctx);
    if (compression != eCompressionZlib) return false;
    vyn::CCompressedInputStream unzip(stream);
    return IOReader(&unzip).LoadContext(ctx);
}

bool LoadContext(vyn::io::CFileSystem& files, const resFileId& file, CResContext& ctx)
{
    vyn::IInputStream* stream = files.OpenInputStream(vyn::io::CFileId(file));
    if (!stream) return false;
    const bool ok = LoadContext(stream, ctx);
    static_cast<void>(files.Close(stream)); // read already; nothing to lose
    return ok;
}

} // namespace qor::res
