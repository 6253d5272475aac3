// The text resource parser: one recursive-descent reader over the scanner,
// building cells of an editable resource through its handles.
//
// Every form answers true when it read its text, false with the error flag
// clear when the text at the cursor is not its form (the cursor then stays
// where it was, apart from skippable text already passed), and false with
// the flag set when its text began and then went wrong. Once set, the flag
// fails every later step, so the whole parse fails.

#include "res/parser.h"

#include "EditIndex.h"
#include "res/CScanner.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/resFileId.h"
#include "vyn/streams/MemInputStream.h"
#include "res/TextSyntax.h"
#include "res/textNumber.h"
#include "sal/libc/libc.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/HashString.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qor::res {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned int HexValue(unsigned char c)
{
    if (IsDigit(c)) return c - '0';
    return (c | 0x20u) - 'a' + 10u;
}
bool IsIdStart(unsigned char c) { return text::IsLetter(c) || c == '_'; }
// Hexadecimal digit values by table, 0xFF for every other byte: a binary
// array's run of pairs is read with two loads and one test per pair.
constexpr auto kHexValues = [] {
    struct TTable {
        unsigned char mValue[256];
    } table{};
    for (int c = 0; c < 256; ++c) {
        table.mValue[c] = 0xFF;
        if (c >= '0' && c <= '9') table.mValue[c] = static_cast<unsigned char>(c - '0');
        if (c >= 'a' && c <= 'f') table.mValue[c] = static_cast<unsigned char>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') table.mValue[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
    return table;
}();
// The bytes a quoted id's first scan stops at: its end, the end of the
// input, and a line end (after which a plain scan finds the end).
constexpr auto kQuotedIdStops = [] {
    struct TTable {
        bool mIs[256];
    } table{};
    for (const unsigned char c : {'\'', '\n', '\0'}) table.mIs[c] = true;
    return table;
}();
// The bytes that end a run of a string's ordinary bytes.
constexpr auto kStringStops = [] {
    struct TTable {
        bool mIs[256];
    } table{};
    for (const unsigned char c : {'"', '\\', '\n', '\r', '\0'}) table.mIs[c] = true;
    return table;
}();
// The bytes that may follow a plain id, a carriage return aside (it must
// start a CR LF): white space and brackets.
constexpr auto kIdEnds = [] {
    struct TTable {
        bool mIs[256];
    } table{};
    for (const unsigned char c : {' ', '\t', '\n', '[', '{', '(', ']', '}', ')'}) table.mIs[c] = true;
    return table;
}();

// A byte buffer of the runtime allocator, grown by doubling, in which tokens,
// typed-array elements and binary bytes are assembled.
class CBytes {
public:
    CBytes() = default;
    ~CBytes() { vyn::mem::Free(mData); }
    CBytes(const CBytes&) = delete;
    CBytes& operator=(const CBytes&) = delete;

    bool Reserve(std::uint32_t n)
    {
        if (n <= mCapacity) return true;
        std::uint64_t capacity = mCapacity ? std::uint64_t(mCapacity) * 2 : 64;
        while (capacity < n) capacity *= 2;
        if (capacity > 0xFFFFFFF0u) capacity = n;
        void* grown = vyn::mem::Realloc(mData, static_cast<unsigned int>(capacity), vyn::mem::kDefaultCategory);
        if (!grown) return false;
        mData = static_cast<unsigned char*>(grown);
        mCapacity = static_cast<std::uint32_t>(capacity);
        return true;
    }
    bool Push(unsigned char c)
    {
        if (mSize == mCapacity && !Reserve(mSize + 1)) return false;
        mData[mSize++] = c;
        return true;
    }
    bool Append(const void* p, std::uint32_t n)
    {
        if (!Reserve(mSize + n)) return false;
        std::memcpy(mData + mSize, p, n);
        mSize += n;
        return true;
    }
    // Ends the text with a zero byte that does not count in the size.
    const char* Text()
    {
        if (!Push(0)) return nullptr;
        --mSize;
        return reinterpret_cast<const char*>(mData);
    }
    void Clear() { mSize = 0; }

    unsigned char* mData = nullptr;
    std::uint32_t mSize = 0;
    std::uint32_t mCapacity = 0;
};

// The keys of the dictionaries being read, for the duplicate-key check. A
// key is one word: an id by its interned item (never null here, and aligned,
// so its low bit is clear), an unsigned number as (n << 1) | 1. The keys of
// all open dictionaries share one stack, each dictionary owning the run from
// where it started (an inner dictionary's run is gone before its outer one
// lists the key it belongs to). A run is searched directly while short; past
// kScanKeys it is mirrored in a hash table of its nesting level, so a large
// dictionary costs linear time rather than a search of every earlier key per
// pair.
class CKeyStack {
public:
    static constexpr std::uint32_t kScanKeys = 16;

    CKeyStack() = default;
    ~CKeyStack()
    {
        for (std::uint32_t i = 0; i < mTableCount; ++i) vyn::mem::Free(mTables[i].mSlots);
        vyn::mem::Free(mTables);
        vyn::mem::Free(mKeys);
    }
    CKeyStack(const CKeyStack&) = delete;
    CKeyStack& operator=(const CKeyStack&) = delete;

    std::uint32_t Size() const { return mSize; }

    // Lists `key` in the run that starts at `base` (the dictionary at
    // nesting `level`). Answers 1 when it is new, 0 when the run holds it
    // already, -1 when memory ran out (the key may then be listed or not:
    // the caller stops trusting the run).
    int Add(std::uint32_t base, std::uint32_t level, std::uint64_t key)
    {
        const std::uint32_t count = mSize - base;
        if (count < kScanKeys) {
            for (std::uint32_t i = base; i < mSize; ++i)
                if (mKeys[i] == key) return 0;
        } else {
            TTable* table = Table(level);
            if (!table) return -1;
            if (table->mUsed == 0) {
                for (std::uint32_t i = base; i < mSize; ++i)
                    if (Insert(*table, mKeys[i]) < 0) return -1;
            }
            const int added = Insert(*table, key);
            if (added <= 0) return added;
        }
        return Push(key) ? 1 : -1;
    }

    // Drops the run of the dictionary at `level` that started at `base`.
    void Close(std::uint32_t base, std::uint32_t level)
    {
        mSize = base;
        if (level < mTableCount && mTables[level].mUsed) {
            std::memset(mTables[level].mSlots, 0, std::size_t(mTables[level].mMask + 1) * sizeof(std::uint64_t));
            mTables[level].mUsed = 0;
        }
    }

private:
    struct TTable {
        std::uint64_t* mSlots; // 0: empty slot (no key is 0)
        std::uint32_t mMask;
        std::uint32_t mUsed;
    };

    bool Push(std::uint64_t key)
    {
        if (mSize == mCapacity) {
            const std::uint64_t capacity = mCapacity ? std::uint64_t(mCapacity) * 2 : 64;
            if (capacity * sizeof(std::uint64_t) > 0xFFFFFFF0u) return false;
            void* grown = vyn::mem::Realloc(mKeys, static_cast<unsigned int>(capacity * sizeof(std::uint64_t)),
                                            vyn::mem::kDefaultCategory);
            if (!grown) return false;
            mKeys = static_cast<std::uint64_t*>(grown);
            mCapacity = static_cast<std::uint32_t>(capacity);
        }
        mKeys[mSize++] = key;
        return true;
    }

    TTable* Table(std::uint32_t level)
    {
        if (level >= mTableCount) {
            const std::uint32_t count = level + 1;
            void* grown = vyn::mem::Realloc(mTables, count * static_cast<unsigned int>(sizeof(TTable)),
                                            vyn::mem::kDefaultCategory);
            if (!grown) return nullptr;
            mTables = static_cast<TTable*>(grown);
            for (std::uint32_t i = mTableCount; i < count; ++i) mTables[i] = TTable{nullptr, 0, 0};
            mTableCount = count;
        }
        return &mTables[level];
    }

    static std::uint32_t Slot(std::uint64_t key, std::uint32_t mask)
    {
        // An id's item, as the id table's index hashes it: items made one
        // after another (the new names of a large dictionary) go to
        // neighbouring slots. Numbers are spread.
        if ((key & 1) == 0)
            return static_cast<std::uint32_t>((key >> 4) + (((key >> 20) * 0x9E3779B97F4A7C15ull) >> 32)) & mask;
        return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    // 1: inserted, 0: present, -1: out of memory.
    static int Insert(TTable& table, std::uint64_t key)
    {
        // At most half full, so probe runs stay short.
        if (!table.mSlots || (std::uint64_t(table.mUsed) + 1) * 2 > std::uint64_t(table.mMask) + 1) {
            if (!Grow(table)) return -1;
        }
        for (std::uint32_t i = Slot(key, table.mMask);; i = (i + 1) & table.mMask) {
            if (table.mSlots[i] == key) return 0;
            if (table.mSlots[i] == 0) {
                table.mSlots[i] = key;
                ++table.mUsed;
                return 1;
            }
        }
    }

    static bool Grow(TTable& table)
    {
        const std::uint64_t size = table.mSlots ? (std::uint64_t(table.mMask) + 1) * 2 : 64;
        if (size * sizeof(std::uint64_t) > 0x7FFFFFFFu) return false;
        auto* slots = static_cast<std::uint64_t*>(
            vyn::mem::Alloc(static_cast<unsigned int>(size * sizeof(std::uint64_t)), vyn::mem::kDefaultCategory));
        if (!slots) return false;
        std::memset(slots, 0, std::size_t(size) * sizeof(std::uint64_t));
        const auto mask = static_cast<std::uint32_t>(size - 1);
        if (table.mSlots) {
            for (std::uint32_t k = 0; k <= table.mMask; ++k) {
                const std::uint64_t key = table.mSlots[k];
                if (!key) continue;
                std::uint32_t i = Slot(key, mask);
                while (slots[i]) i = (i + 1) & mask;
                slots[i] = key;
            }
            vyn::mem::Free(table.mSlots);
        }
        table.mSlots = slots;
        table.mMask = mask;
        return true;
    }

    std::uint64_t* mKeys = nullptr;
    std::uint32_t mSize = 0;
    std::uint32_t mCapacity = 0;
    TTable* mTables = nullptr;
    std::uint32_t mTableCount = 0;
};

class CParser {
public:
    explicit CParser(EditRes& res) : mRes(res) { mScratch.Reserve(1024); }

    bool Start(vyn::IInputStream* stream)
    {
        if (mScanner.Init(stream)) return true;
        mError = 1;
        mErrorInfo.mLine = 1;
        mErrorInfo.mColumn = 1;
        mErrorInfo.mReason = stream ? "the document is empty" : "no stream";
        return false;
    }

    // Kept out of line so that Skip, its test for the common case, stays
    // small enough to be inlined at every call.
    [[gnu::noinline]] bool _SkipInvalids();
    // _SkipInvalids without a call when there is nothing to skip.
    void Skip()
    {
        if (!mScanner.PassPlainOrSingleSpace()) _SkipInvalids();
    }
    bool _ParseValue(EditResRef& cell);
    bool _ParseDict(EditResRef& cell);
    bool _ParseArray(EditResRef& cell);
    bool _ParseBinArray(EditResRef& cell);
    bool _ParseFunc(EditResRef& cell);
    bool _ParseRef(EditResRef& cell);
    template <class T> bool _ParseTypedArray(EditResRef& cell);
    bool _ParseID(HStrNS& id);
    bool _ParseID(EditResRef& cell);
    bool _Parse(unsigned int& value);
    bool _Parse(int& value);
    bool _Parse(float& value);
    // The place just past the run of digits that starts `i` bytes after the
    // cursor (`i` itself when there is none).
    unsigned int DigitsEnd(unsigned int i);
    // A decimal number at the cursor read from the buffer in one pass, digits
    // summed as they are scanned: the cell type and value bits that the
    // unsigned, int and float readers would give, the cursor moved past it.
    // Only the plain cases are taken: the whole number and the byte after it
    // buffered, at most nine digits for an integer and 19 bytes for a float,
    // no letter after an integer, a float that fits, and the type `only`
    // unless that is eNull. False, nothing moved, for everything else, which
    // the readers then take in full.
    bool ScanNumber(EType only, EType& type, std::uint32_t& bits);
    bool _ParseFileRef(EditResRef& cell);
    bool _ParseString(EditResRef& cell);

    std::uint8_t mError = 0;
    TTextError mErrorInfo;
    // Cells made and set one general step at a time (LoadPlain).
    bool mPlain = false;

private:
    // Sets the error flag and keeps the first place and reason; answers
    // false so that a form can end with `return Fail(...)`.
    bool Fail(const char* reason)
    {
        if (!mError) {
            mError = 1;
            mErrorInfo.mLine = mScanner.GetLine();
            mErrorInfo.mColumn = mScanner.GetColumn();
            mErrorInfo.mReason = reason;
        }
        return false;
    }
    void ClearError()
    {
        mError = 0;
        mErrorInfo = TTextError();
    }
    // A fresh null cell for an element, argument, key or value.
    bool NewCell(EditResRef& cell)
    {
        cell = mRes.Create(eNull);
        return !cell.IsEmpty() || Fail("out of memory");
    }
    [[gnu::always_inline]] inline bool SetScalar(EditResRef& cell, EType type, std::uint32_t bits);
    // Makes `cell` an empty container of `type` (eDict or eArray) as SetType
    // and then Clear would, and gives the index of the cell it names in
    // `target` (kNoCell when none). A fresh null cell, every value the parser
    // made, is retyped in place in one step. False where SetType or Clear
    // would be.
    bool StartContainer(EditResRef& cell, EType type, std::uint32_t& target);
    // A plain id at the cursor: its length, the cursor left on it. False
    // when it runs into a byte that may not follow an id (the error is set).
    bool ScanPlainId(unsigned int& length);
    // An id read as _ParseID reads it, given as its index in the resource's
    // id table (added when new) and its interned item. Same answers as
    // _ParseID, and an id the table cannot take is an error.
    bool ParseIdIndex(std::uint32_t& index, const void*& item);
    // The index of a freshly read id in the resource's id table, added when
    // new. Every entry of the table holds a reference on its item, so an
    // item that `id` (this parser's own handle) alone holds is not listed
    // and is appended without a look-up. The plain reading always looks up:
    // it is the reference this shortcut is checked against.
    std::uint32_t AddParsedId(const HStrNS& id)
    {
        const vyn::CHStrMgr::TItem* item = id.GetItem();
        if (!mPlain && item && item->mReferences == 1) return mRes._AppendNewID(id);
        return mRes._AddID(id);
    }
    // ParseIdIndex for every case but a plain id met before whose bytes and
    // the two after them are buffered, which ParseIdIndex answers itself.
    [[gnu::noinline]] bool ParseIdIndexSlow(std::uint32_t& index, const void*& item);
    // Attaches a freshly parsed element (or key and value) to the container
    // `container` being read through `cell`; false where the handle's Add
    // (AddPair) would be false.
    bool AddElement(EditResRef& cell, std::uint32_t container, EditResRef& element);
    bool AddPair(EditResRef& cell, std::uint32_t dict, EditResRef& key, EditResRef& value);
    // Reads a dictionary key (an id or an unsigned number) and makes its
    // cell and a null cell for its value, in that order, the key cell typed
    // and set at once. `identity` is the key as the key stack lists it. On
    // failure the two cells are made null all the same, as they were made
    // before the key was read.
    bool ParseKey(std::uint32_t& key, std::uint32_t& value, std::uint64_t& identity);
    // The same through fresh null cells retyped and set by SetScalar.
    bool ParseKeyPlain(EditResRef& key, EditResRef& value, std::uint64_t& identity);

    EditRes& mRes;
    CScanner mScanner;
    CBytes mScratch;
    CBytes mBinary;
    CKeyStack mKeys;
    // Plain ids met in this parse by the key of their name, so that a name
    // used again (every key of a list of records) is found without the
    // string manager and the id table.
    struct TIdCacheEntry {
        const vyn::CHStrMgr::TItem* mItem = nullptr;
        std::uint32_t mIndex = 0;
        // The spelling's length and its first and last (up to) eight bytes,
        // as IdCacheSlot reads them: a different name that shares the slot is
        // told apart here, without reading the item from the string store.
        std::uint32_t mLength = 0;
        std::uint64_t mHead = 0;
        std::uint64_t mTail = 0;
    };
    struct TIdKey {
        std::uint64_t mHead;
        std::uint64_t mTail;
    };
    // `readable`: how many bytes from `text` on may be read (at least
    // `length`).
    static TIdKey IdKey(const char* text, unsigned int length, unsigned int readable);
    static std::uint32_t IdCacheSlot(const TIdKey& key, unsigned int length);
    // A plain id of `length` bytes at the cursor, checked as ScanPlainId
    // checks it and missing from the cache under `key`: interned, added to
    // the resource's id table and the cache, the cursor moved past it.
    [[gnu::noinline]] bool InternPlainId(std::uint32_t length, const TIdKey& key, std::uint32_t& index,
                                         const void*& item);
    static constexpr std::uint32_t kIdCacheSize = 256;
    TIdCacheEntry mIdCache[kIdCacheSize];
    unsigned int mDepth = 0;
    unsigned int mDictLevel = 0;
};

bool CParser::_SkipInvalids()
{
    // Most calls land on a value or a bracket, or have a few blanks to pass
    // first: the loop below would start with exactly these steps.
    if (!mScanner.EnsureLine()) return true;
    mScanner.SkipBlanks();
    if (mScanner.AtPlainByte()) return true;
    enum { kCode, kLineComment, kBlockComment } mode = kCode;
    for (;;) {
        if (!mScanner.EnsureLine()) return true;
        // Runs of blanks, and the body of a line comment, in one step.
        if (mode != kBlockComment && mScanner.SkipBuffered(mode == kLineComment) != 0) continue;
        const unsigned char c = mScanner.Peek();
        if (c == 0) return true;
        if (c == '\n' || (c == '\r' && mScanner.Peek(1) == '\n')) {
            mScanner += (c == '\n') ? 1 : 2;
            if (mode == kLineComment) mode = kCode;
            continue;
        }
        if (c <= 0x20 || c > 0x7E) {
            mScanner += 1;
            continue;
        }
        if (mode == kLineComment) {
            mScanner += 1;
            continue;
        }
        if (mode == kBlockComment) {
            if (c == '*' && mScanner.Peek(1) == '/') {
                mScanner += 2;
                mode = kCode;
            } else {
                mScanner += 1;
            }
            continue;
        }
        if (c == '/' && mScanner.Peek(1) == '/') {
            mScanner += 2;
            mode = kLineComment;
            continue;
        }
        if (c == '/' && mScanner.Peek(1) == '*') {
            mScanner += 2;
            mode = kBlockComment;
            continue;
        }
        return true;
    }
}

bool CParser::SetScalar(EditResRef& cell, EType type, std::uint32_t bits)
{
    TEditCell* raw = mRes.GetCell(cell.mOffset);
    if (raw && raw->mType != TEditCell::kTypeRef && raw->mParent == TEditCell::kDetached && raw->WordCount() == 0) {
        // The cell names itself, hangs in no dictionary and has no children,
        // which is every cell the parser made: retyping it (SetType) is Init
        // alone, and setting its value is Init again.
        if (raw->mType != CellType(type)) (void)raw->Init(type, 0, 0, 0);
        return raw->Init(type, 0, 0, bits);
    }
    // The cells parsed into are new and detached (or the root), so their
    // words can be set directly once the type is right. A root that is a
    // reference with a path would have had its target retyped: refused.
    if (!mRes.SetType(cell.mOffset, type)) return false;
    raw = mRes.GetCell(cell.mOffset);
    return raw && raw->mType == CellType(type) && raw->Init(type, 0, 0, bits);
}

bool CParser::StartContainer(EditResRef& cell, EType type, std::uint32_t& target)
{
    TEditCell* raw = mPlain ? nullptr : mRes.GetCell(cell.mOffset);
    if (raw && raw->mType == TEditCell::kTypeNull && raw->mParent == TEditCell::kDetached && raw->WordCount() == 0) {
        // Hanging nowhere, the cell changes no dictionary's keys; emptying a
        // container without children only counts a revision.
        (void)raw->Init(type, 0, 0, 0);
        ++raw->mRevision;
        target = cell.mOffset;
        return true;
    }
    if (!mRes.SetType(cell.mOffset, type) || !cell.Clear()) return false;
    if (!mRes._Target(cell.mOffset, target)) target = EditRes::kNoCell;
    return true;
}

bool CParser::_ParseValue(EditResRef& cell)
{
    if (mError) return false;
    // Leaves count as a level: kMaxDepth containers may still hold values.
    if (mDepth > CTextParser::kMaxDepth) return Fail("values nest too deep");
    ++mDepth;
    struct TLeave {
        unsigned int& depth;
        ~TLeave() { --depth; }
    } leave{mDepth};

    Skip();

    // NULL in any letter case. All four letters must be there: a text that
    // ends after N, NU or NUL is read as an id instead.
    if (text::Lower(mScanner.Peek(0)) == 'n' && text::Lower(mScanner.Peek(1)) == 'u' &&
        text::Lower(mScanner.Peek(2)) == 'l' && text::Lower(mScanner.Peek(3)) == 'l') {
        if (!mRes.SetType(cell.mOffset, eNull)) return Fail("the cell cannot take a value");
        mScanner += 4;
        return true;
    }

    // The forms are tried in a fixed order, each answering "not mine" at
    // once unless the first byte is one it can start with; only the forms
    // that the byte can start are tried, in that same order.
    const unsigned char first = mScanner.Peek(0);
    const auto parseFloat = [&]() {
        float f = 0.0f;
        if (!_Parse(f)) return false;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return SetScalar(cell, eFloat, bits) || Fail("the cell cannot take a value");
    };
    if (!mPlain && (IsDigit(first) || first == '+' || first == '-')) {
        EType type = eNull;
        std::uint32_t bits = 0;
        if (ScanNumber(eNull, type, bits)) return SetScalar(cell, type, bits) || Fail("the cell cannot take a value");
    }
    switch (first) {
    case '[':
        if (_ParseBinArray(cell)) return true;
        if (mError) return false;
        if (_ParseDict(cell)) return true;
        if (mError) return false;
        if (_ParseArray(cell)) return true;
        break;
    case '{':
        if (_ParseDict(cell)) return true;
        break;
    case '@':
        if (_ParseFileRef(cell)) return true;
        break;
    case '>':
        if (_ParseRef(cell)) return true;
        break;
    case '"':
        if (_ParseString(cell)) return true;
        break;
    case '(':
        if (_ParseFunc(cell)) return true;
        break;
    case '<':
        if (_ParseTypedArray<unsigned int>(cell)) return true;
        if (mError) return false;
        if (_ParseTypedArray<int>(cell)) return true;
        if (mError) return false;
        if (_ParseTypedArray<float>(cell)) return true;
        break;
    case '+':
    case '-': {
        if (parseFloat()) return true;
        if (mError) return false;
        int i = 0;
        if (_Parse(i)) {
            if (!SetScalar(cell, eInt, static_cast<std::uint32_t>(i))) return Fail("the cell cannot take a value");
            return true;
        }
        break;
    }
    default:
        if (IsDigit(first)) {
            // Digits and then a point are a float, which the unsigned reader
            // would scan only to give up on.
            if (mScanner.Peek(DigitsEnd(0)) == '.') {
                if (parseFloat()) return true;
                break;
            }
            unsigned int u = 0;
            if (_Parse(u)) {
                if (!SetScalar(cell, eUnsigned, u)) return Fail("the cell cannot take a value");
                return true;
            }
            if (mError) return false;
            if (parseFloat()) return true;
        } else if (first == '\'' || IsIdStart(first)) {
            if (_ParseID(cell)) return true;
        }
        break;
    }
    if (mError) return false;
    return Fail(mScanner.Peek() == 0 ? "the document ends where a value should be" : "no value can start here");
}

bool CParser::_Parse(unsigned int& value)
{
    if (mError) return false;
    unsigned int i = 0;
    std::uint32_t v = 0;
    bool overflow = false;
    if (mScanner.Peek(0) == '0' && mScanner.Peek(1) == 'x') {
        i = 2;
        if (!IsHex(mScanner.Peek(i))) {
            mScanner += 2;
            return Fail("0x must be followed by hexadecimal digits");
        }
        for (unsigned char c; IsHex(c = mScanner.Peek(i)); ++i) {
            if (v > 0x0FFFFFFFu) overflow = true;
            v = (v << 4) | HexValue(c);
        }
    } else if (IsDigit(mScanner.Peek(0))) {
        const auto step = [&](unsigned char c) {
            const std::uint64_t next = std::uint64_t(v) * 10u + (c - '0');
            if (next > 0xFFFFFFFFu) overflow = true;
            v = static_cast<std::uint32_t>(next);
        };
        // The buffered digits straight from the buffer; Peek reads on past them.
        const unsigned char* here = mScanner.Here();
        const std::uint32_t buffered = mScanner.Available();
        for (unsigned char c; i < buffered && IsDigit(c = here[i]); ++i) step(c);
        if (i >= buffered)
            for (unsigned char c; IsDigit(c = mScanner.Peek(i)); ++i) step(c);
    } else {
        return false;
    }
    const unsigned char after = mScanner.Peek(i);
    if (after == '.') return false; // a float
    if (text::IsLetter(after)) {
        mScanner += i;
        return Fail("a number must not run into a letter");
    }
    if (overflow) return Fail("the number does not fit in 32 bits");
    mScanner.SkipInLine(i); // digits only: no line end
    value = v;
    return true;
}

bool CParser::_Parse(int& value)
{
    if (mError) return false;
    const unsigned char sign = mScanner.Peek(0);
    if (sign != '+' && sign != '-') return false;
    if (!IsDigit(mScanner.Peek(1))) {
        mScanner += 1;
        return Fail("a sign must be followed by digits");
    }
    unsigned int i = 1;
    std::uint64_t v = 0;
    for (unsigned char c; IsDigit(c = mScanner.Peek(i)); ++i) {
        v = v * 10u + (c - '0');
        if (v > 0x80000000u) v = 0x80000001u; // past every int: stays out of range
    }
    const unsigned char after = mScanner.Peek(i);
    if (after == '.') return false; // a float
    if (text::IsLetter(after)) {
        mScanner += i;
        return Fail("a number must not run into a letter");
    }
    const std::uint64_t limit = sign == '-' ? 0x80000000u : 0x7FFFFFFFu;
    if (v > limit) return Fail("the number does not fit in 32 bits");
    mScanner.SkipInLine(i);
    value = sign == '-' ? static_cast<int>(0u - static_cast<std::uint32_t>(v)) : static_cast<int>(v);
    return true;
}

bool CParser::ScanNumber(EType only, EType& type, std::uint32_t& bits)
{
    const unsigned char* here = mScanner.Here();
    const std::uint32_t buffered = mScanner.Available();
    if (buffered == 0) return false;
    const unsigned char first = here[0];
    const bool sign = first == '+' || first == '-';
    const std::uint32_t start = sign ? 1u : 0u;
    // At most 19 bytes are summed, so the mantissa cannot wrap; a longer
    // number stops the scan on a digit and is left to the readers.
    const std::uint32_t limit = buffered < start + 19 ? buffered : start + 19;
    std::uint32_t i = start;
    std::uint64_t mantissa = 0;
    for (unsigned int digit; i < limit && (digit = here[i] - static_cast<unsigned int>('0')) <= 9; ++i)
        mantissa = mantissa * 10u + digit;
    if (i == start || i >= buffered || IsDigit(here[i])) return false;
    if (here[i] != '.') {
        // An integer: "0x" and a letter after the digits, and ten digits or
        // more (which may not fit), are the readers' to answer.
        if (text::IsLetter(here[i]) || i - start > 9) return false;
        const EType found = sign ? eInt : eUnsigned;
        if (only != eNull && only != found) return false;
        const auto v = static_cast<std::uint32_t>(mantissa);
        type = found;
        bits = first == '-' ? 0u - v : v;
        mScanner.SkipInLine(i);
        return true;
    }
    if (only != eNull && only != eFloat) return false;
    const std::uint32_t fraction = ++i;
    for (unsigned int digit; i < limit + 1 && i < buffered && (digit = here[i] - static_cast<unsigned int>('0')) <= 9;
         ++i)
        mantissa = mantissa * 10u + digit;
    if (i >= buffered || IsDigit(here[i])) return false;
    float f = 0.0f;
    if (i - start <= 19 && text::ExactDecimalToFloat(mantissa, i - fraction, f)) {
        if (first == '-') f = -f;
    } else if (!text::DecimalToFloat(reinterpret_cast<const char*>(here) + start, i - start, first == '-', f)) {
        return false;
    }
    type = eFloat;
    std::memcpy(&bits, &f, sizeof bits);
    mScanner.SkipInLine(i);
    return true;
}

unsigned int CParser::DigitsEnd(unsigned int i)
{
    // The buffered digits straight from the buffer; Peek reads on past them.
    const unsigned char* here = mScanner.Here();
    const std::uint32_t buffered = mScanner.Available();
    while (i < buffered && IsDigit(here[i])) ++i;
    if (i >= buffered)
        while (IsDigit(mScanner.Peek(i))) ++i;
    return i;
}

bool CParser::_Parse(float& value)
{
    if (mError) return false;
    unsigned int i = 0;
    const unsigned char sign = mScanner.Peek(0);
    if (sign == '+' || sign == '-') i = 1;
    if (!IsDigit(mScanner.Peek(i))) return false;
    const unsigned int start = i;
    i = DigitsEnd(i);
    if (mScanner.Peek(i) != '.') return false;
    i = DigitsEnd(i + 1);

    // Peek has seen every byte up to i, so they lie in the buffer as they are.
    const char* digits = reinterpret_cast<const char*>(mScanner.Here()) + start;
    float f = 0.0f;
    if (!text::DecimalToFloat(digits, i - start, sign == '-', f)) return Fail("the number is too large for a float");
    mScanner.SkipInLine(i);
    value = f;
    return true;
}

bool CParser::_ParseID(HStrNS& id)
{
    if (mError) return false;
    const unsigned char first = mScanner.Peek(0);
    mScratch.Clear();
    unsigned int passed = 0;
    if (first == '\'') {
        // Every byte up to the closing quote, line ends included. A quote
        // already buffered: the id is interned from the buffer.
        const unsigned char* here = mScanner.Here();
        const std::uint32_t buffered = mScanner.Available();
        unsigned int end = 1;
        while (end < buffered && !kQuotedIdStops.mIs[here[end]]) ++end;
        const bool lineEnds = end < buffered && here[end] == '\n';
        while (end < buffered && here[end] != '\'' && here[end] != 0) ++end;
        if (end < buffered) {
            if (here[end] == 0) return false;
            id = HStrNS(reinterpret_cast<const char*>(here) + 1, reinterpret_cast<const char*>(here) + end);
            // Most quoted ids hold no line end: then the step counts none.
            if (lineEnds)
                mScanner += end + 1;
            else
                mScanner.SkipInLine(end + 1);
            return true;
        }
        unsigned int i = 1;
        for (unsigned char c; (c = mScanner.Peek(i)) != '\''; ++i) {
            if (c == 0) return false;
            if (!mScratch.Push(c)) return Fail("out of memory");
        }
        passed = i + 1;
    } else if (IsIdStart(first)) {
        unsigned int length = 0;
        if (!ScanPlainId(length)) return false;
        // The id's bytes are in the buffer (Peek has seen past them): intern
        // them from there rather than through the scratch copy.
        const char* here = reinterpret_cast<const char*>(mScanner.Here());
        id = HStrNS(here, here + length);
        mScanner.SkipInLine(length);
        return true;
    } else {
        return false;
    }
    const char* text = mScratch.Text();
    if (!text) return Fail("out of memory");
    id = HStrNS(text, mScratch.mSize);
    mScanner += passed;
    return true;
}

bool CParser::ScanPlainId(unsigned int& length)
{
    unsigned int i = 1;
    // The buffered bytes straight from the buffer; Peek reads on past them.
    const unsigned char* here = mScanner.Here();
    const std::uint32_t buffered = mScanner.Available();
    while (i < buffered && text::IsIdChar(here[i])) ++i;
    if (i >= buffered)
        while (text::IsIdChar(mScanner.Peek(i))) ++i;
    const unsigned char after = mScanner.Peek(i);
    const bool ends = after == ' ' || after == '\t' || after == '\n' ||
                      (after == '\r' && mScanner.Peek(i + 1) == '\n') || after == '[' || after == '{' || after == '(' ||
                      after == ']' || after == '}' || after == ')';
    if (!ends) {
        mScanner += i;
        return Fail("an id must be followed by white space or a bracket");
    }
    length = i;
    return true;
}

CParser::TIdKey CParser::IdKey(const char* text, unsigned int length, unsigned int readable)
{
    // Fixed-size copies where the id is long enough, so that they compile to
    // plain loads; a copy of a variable size goes through a call whose byte
    // stores the 8-byte read then waits on.
    std::uint64_t head = 0, tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else if (std::endian::native == std::endian::little && readable >= 8) {
        // A short id with eight bytes to read: one load, the bytes past the
        // id masked off.
        std::memcpy(&head, text, 8);
        head &= (std::uint64_t(1) << (8 * length)) - 1;
        tail = head;
    } else {
        // Little-endian, as the copy of the `length` bytes into a zero word.
        for (unsigned int i = 0; i < length; ++i) head |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
        tail = head;
    }
    return TIdKey{head, tail};
}

std::uint32_t CParser::IdCacheSlot(const TIdKey& key, unsigned int length)
{
    // The first and last (up to) eight bytes and the length: cheap, and
    // enough to spread the names of one document.
    const std::uint64_t h = (key.mHead * 0x9E3779B97F4A7C15ull) ^ (key.mTail * 0xC2B2AE3D27D4EB4Full) ^ length;
    return static_cast<std::uint32_t>(h >> 40) % kIdCacheSize;
}

bool CParser::ParseIdIndex(std::uint32_t& index, const void*& item)
{
    if (mError) return false;
    // Nearly every key and id of a document is a plain name used before: it
    // is read here from the buffer and found in the cache without a call.
    // Anything else (a new name, a quoted id, an id near the end of the
    // buffered text, a bad one) takes the full reading, which scans the
    // bytes again and gives the same answer.
    const unsigned char* here = mScanner.Here();
    const std::uint32_t buffered = mScanner.Available();
    if (!mPlain && buffered != 0 && IsIdStart(here[0])) {
        // Four bytes to one bound test while that many are buffered, then
        // the rest one at a time: the same run as ScanPlainId's walk.
        std::uint32_t length = 1;
        for (;;) {
            if (std::uint64_t(length) + 4 > buffered) {
                while (length < buffered && text::IsIdChar(here[length])) ++length;
                break;
            }
            if (!text::IsIdChar(here[length])) break;
            if (!text::IsIdChar(here[length + 1])) {
                length += 1;
                break;
            }
            if (!text::IsIdChar(here[length + 2])) {
                length += 2;
                break;
            }
            if (!text::IsIdChar(here[length + 3])) {
                length += 3;
                break;
            }
            length += 4;
        }
        // The byte after the id and the one after that (for a CR LF) are
        // buffered, so ScanPlainId would see the same bytes.
        const bool ends = std::uint64_t(length) + 1 < buffered &&
                          (kIdEnds.mIs[here[length]] || (here[length] == '\r' && here[length + 1] == '\n'));
        if (ends) {
            const TIdKey key = IdKey(reinterpret_cast<const char*>(here), length, buffered);
            const TIdCacheEntry& entry = mIdCache[IdCacheSlot(key, length)];
            if (entry.mItem && entry.mLength == length && entry.mHead == key.mHead && entry.mTail == key.mTail &&
                (length <= 16 ||
                 (entry.mItem->mLength == length && std::memcmp(entry.mItem->mText, here, length) == 0))) {
                mScanner.SkipInLine(length);
                index = entry.mIndex;
                item = entry.mItem;
                return true;
            }
            // A name not met before (or pushed out of the cache): the bytes
            // were read as ScanPlainId reads them.
            return InternPlainId(length, key, index, item);
        }
    }
    return ParseIdIndexSlow(index, item);
}

bool CParser::InternPlainId(std::uint32_t length, const TIdKey& key, std::uint32_t& index, const void*& item)
{
    const char* here = reinterpret_cast<const char*>(mScanner.Here());
    const HStrNS id(here, here + length);
    mScanner.SkipInLine(length);
    index = AddParsedId(id);
    if (index == CResContext::kNoIndex) return Fail("the cell cannot take a value");
    item = id.GetItem();
    if (id.GetItem())
        mIdCache[IdCacheSlot(key, length)] = TIdCacheEntry{id.GetItem(), index, length, key.mHead, key.mTail};
    return true;
}

bool CParser::ParseIdIndexSlow(std::uint32_t& index, const void*& item)
{
    if (IsIdStart(mScanner.Peek(0))) {
        unsigned int length = 0;
        if (!ScanPlainId(length)) return false;
        const char* here = reinterpret_cast<const char*>(mScanner.Here());
        const TIdKey key = IdKey(here, length, mScanner.Available());
        TIdCacheEntry& entry = mIdCache[IdCacheSlot(key, length)];
        // The same bytes as the spelling of an item met before are that
        // item, and the resource's table lists it where it did then (the
        // table only grows while a parse runs, and holds the item alive).
        // Up to 16 bytes, the first and last eight are all of them, so the
        // spelling that made the entry is this one; a longer id is compared
        // with the item's text.
        if (entry.mItem && entry.mLength == length && entry.mHead == key.mHead && entry.mTail == key.mTail &&
            (length <= 16 || (entry.mItem->mLength == length && std::memcmp(entry.mItem->mText, here, length) == 0))) {
            mScanner.SkipInLine(length);
            index = entry.mIndex;
            item = entry.mItem;
            return true;
        }
        return InternPlainId(length, key, index, item);
    }
    HStrNS id;
    if (!_ParseID(id)) return false;
    index = AddParsedId(id);
    if (index == CResContext::kNoIndex) return Fail("the cell cannot take a value");
    item = id.GetItem();
    return true;
}

bool CParser::_ParseID(EditResRef& cell)
{
    std::uint32_t index = 0;
    const void* item = nullptr;
    if (!ParseIdIndex(index, item)) return false;
    return SetScalar(cell, eId, index) || Fail("the cell cannot take a value");
}

bool CParser::AddElement(EditResRef& cell, std::uint32_t container, EditResRef& element)
{
    TEditCell* c = container == cell.mOffset ? mRes.GetCell(container) : nullptr;
    TEditCell* e = mRes.GetCell(element.mOffset);
    if (c && e && c->IsPlainArray() && e->mParent == TEditCell::kDetached && element.mOffset != container) {
        // A cell the parser just made hangs nowhere and has nothing of the
        // array above it: what Add checks holds, and appending is what it does.
        if (!c->AddCell(&mRes, element.mOffset)) return false;
        e->mParent = container;
        return true;
    }
    return cell.Add(element);
}

bool CParser::AddPair(EditResRef& cell, std::uint32_t dict, EditResRef& key, EditResRef& value)
{
    TEditCell* d = dict == cell.mOffset ? mRes.GetCell(dict) : nullptr;
    TEditCell* k = mRes.GetCell(key.mOffset);
    TEditCell* v = mRes.GetCell(value.mOffset);
    if (!d || !k || !v || !d->IsPlainDict() ||
        (k->mType != TEditCell::kTypeId && k->mType != TEditCell::kTypeUnsigned) ||
        k->mParent != TEditCell::kDetached || v->mParent != TEditCell::kDetached || key.mOffset == value.mOffset ||
        key.mOffset == dict || value.mOffset == dict)
        return cell.AddPair(key, value);
    // The pair's cells are new and the key is new to the dictionary (the
    // caller checked): AddPair's own search would find nothing.
    const std::uint32_t revision = d->mRevision;
    if (!d->AppendPair(&mRes, key.mOffset, value.mOffset)) return false;
    k->mParent = dict;
    v->mParent = dict;
    if (d->mIndex) DictIndexAppended(mRes, *d, revision, d->mCount - 1);
    return true;
}

bool CParser::_ParseFileRef(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '@' || mScanner.Peek(1) != '"') return false;
    mScratch.Clear();
    unsigned int i = 2;
    for (unsigned char c; (c = mScanner.Peek(i)) != '"'; ++i) {
        if (c == 0) {
            mScanner += 2;
            return Fail("the file reference is not closed");
        }
        if (mScratch.mSize >= text::kMaxFileName) {
            mScanner += 2;
            return Fail("the file name is too long");
        }
        mScratch.Push(c);
    }
    const char* text = mScratch.Text();
    if (!text) return Fail("out of memory");
    const resFileId file(text);
    const std::uint32_t index = mRes.mContext.AddFile(file);
    if (index == CResContext::kNoIndex || !SetScalar(cell, eFileId, index)) return Fail("the cell cannot take a value");
    mScanner += i + 1;
    return true;
}

bool CParser::_ParseString(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '"') return false;
    mScanner += 1;
    mScratch.Clear();
    for (;;) {
        // A run of ordinary bytes at once, straight from the buffer.
        const unsigned char* run = mScanner.Here();
        const std::uint32_t buffered = mScanner.Available();
        std::uint32_t k = 0;
        while (k < buffered && !kStringStops.mIs[run[k]]) ++k;
        if (k < buffered && run[k] == '"' && mScratch.mSize == 0 && !mPlain) {
            // The whole string in one run, as most are: its bytes go to the
            // cell straight from the buffer.
            mScanner.SkipInLine(k);
            if (!mRes.SetVal(cell.mOffset, StrData(reinterpret_cast<const char*>(run), k)))
                return Fail("the cell cannot take a value");
            mScanner += 1;
            return true;
        }
        if (k != 0) {
            if (!mScratch.Append(run, k)) return Fail("out of memory");
            mScanner.SkipInLine(k);
            continue;
        }
        const unsigned char c = mScanner.Peek(0);
        if (c == 0) return Fail("the string is not closed");
        if (c == '"') break;
        if (c == '\\') {
            // The next byte as it is: \" and \\ give the character, \n gives n.
            const unsigned char e = mScanner.Peek(1);
            if (e == 0) {
                mScanner += 1;
                return Fail("the string is not closed");
            }
            if (!mScratch.Push(e)) return Fail("out of memory");
            mScanner += 2;
            continue;
        }
        if (c == '\n' || (c == '\r' && mScanner.Peek(1) == '\n')) {
            // Line ends inside strings read as CR LF whatever the file holds.
            if (!mScratch.Push('\r') || !mScratch.Push('\n')) return Fail("out of memory");
            mScanner += (c == '\n') ? 1 : 2;
            continue;
        }
        if (!mScratch.Push(c)) return Fail("out of memory");
        mScanner += 1;
    }
    const char* text = mScratch.Text();
    if (!text) return Fail("out of memory");
    if (!mRes.SetVal(cell.mOffset, StrData(text, mScratch.mSize))) return Fail("the cell cannot take a value");
    mScanner += 1;
    return true;
}

bool CParser::_ParseDict(EditResRef& cell)
{
    if (mError) return false;
    unsigned char close = 0;
    const unsigned char open = mScanner.Peek(0);
    if (open == '{') {
        close = '}';
        mScanner += 1;
    } else if (open == '[') {
        // "[ .key value ]" is a dictionary too; "[" alone starts an array.
        // A plain byte other than a point right after the bracket, or after
        // one space, is where the skip below would stop: an array, known
        // without saving the place.
        const unsigned char next = mScanner.Peek(1);
        const unsigned char first = next == ' ' ? mScanner.Peek(2) : next;
        if (first > 0x20 && first <= 0x7E && first != '/' && first != '.') return false;
        if (!mScanner.Push()) return Fail("out of memory");
        mScanner += 1;
        Skip();
        if (mScanner.Peek(0) != '.') {
            mScanner.Restore();
            return false;
        }
        mScanner.Drop();
        close = ']';
    } else {
        return false;
    }
    std::uint32_t dict = EditRes::kNoCell;
    if (!StartContainer(cell, eDict, dict)) return Fail("the cell cannot take a dictionary");

    // The dictionary is empty now and only this loop fills it: its keys are
    // the ones listed in this run of the key stack, as long as the run could
    // be kept (out of memory, the handle's own search takes over).
    struct TRun {
        CKeyStack& keys;
        unsigned int& level;
        std::uint32_t base;
        ~TRun()
        {
            --level;
            keys.Close(base, level);
        }
    } run{mKeys, mDictLevel, mKeys.Size()};
    const std::uint32_t level = mDictLevel++;
    bool listed = dict == cell.mOffset;
    // One handle each for every key and value of the dictionary: the cells
    // they name change, the resource's count of handles does not.
    EditResRef key(&mRes, 0);
    EditResRef value(&mRes, 0);

    for (;;) {
        Skip();
        const unsigned char c = mScanner.Peek(0);
        if (c == close) {
            mScanner += 1;
            return true;
        }
        if (c == 0) return Fail("the dictionary is not closed");
        if (c != '.') return Fail("a dictionary entry must start with a point");
        mScanner += 1;
        Skip();
        std::uint64_t identity = 0;
        if (mPlain) {
            if (!ParseKeyPlain(key, value, identity)) return false;
        } else {
            std::uint32_t keyCell = 0;
            if (!ParseKey(keyCell, value.mOffset, identity)) return false;
            key.mOffset = keyCell;
        }
        if (!_ParseValue(value)) return false;
        if (listed && identity != 0) {
            const int added = mKeys.Add(run.base, level, identity);
            if (added > 0) {
                if (!AddPair(cell, dict, key, value)) return Fail("the key is already used for another value");
                continue;
            }
            // A key met before: the handle decides (an equal value is taken
            // as the same pair, anything else is refused); the run stays right.
            if (added == 0) {
                if (!cell.AddPair(key, value)) return Fail("the key is already used for another value");
                continue;
            }
        }
        listed = false;
        if (!cell.AddPair(key, value)) return Fail("the key is already used for another value");
    }
}

bool CParser::ParseKey(std::uint32_t& key, std::uint32_t& value, std::uint64_t& identity)
{
    EType type = eId;
    std::uint32_t bits = 0;
    const void* item = nullptr;
    bool read = ParseIdIndex(bits, item);
    if (read) {
        identity = reinterpret_cast<std::uintptr_t>(item);
    } else if (!mError) {
        type = eUnsigned;
        read = _Parse(bits);
        if (read)
            identity = (std::uint64_t(bits) << 1) | 1u;
        else if (!mError)
            Fail("a key must be an id or an unsigned number");
    }
    if (!read) {
        (void)mRes._NewCell(eNull, 0, 0, 0);
        (void)mRes._NewCell(eNull, 0, 0, 0);
        return false;
    }
    return mRes._NewCellAndNull(type, bits, key, value) || Fail("out of memory");
}

bool CParser::ParseKeyPlain(EditResRef& key, EditResRef& value, std::uint64_t& identity)
{
    if (!NewCell(key) || !NewCell(value)) return false;
    std::uint32_t index = 0;
    const void* item = nullptr;
    if (ParseIdIndex(index, item)) {
        if (!SetScalar(key, eId, index)) return Fail("the cell cannot take a value");
        identity = reinterpret_cast<std::uintptr_t>(item);
        return true;
    }
    if (mError) return false;
    unsigned int u = 0;
    if (!_Parse(u)) return mError ? false : Fail("a key must be an id or an unsigned number");
    if (!SetScalar(key, eUnsigned, u)) return Fail("the cell cannot take a value");
    identity = (std::uint64_t(u) << 1) | 1u;
    return true;
}

bool CParser::_ParseArray(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '[') return false;
    std::uint32_t array = EditRes::kNoCell;
    if (!StartContainer(cell, eArray, array)) return Fail("the cell cannot take an array");
    mScanner += 1;
    // One handle for every element, as for a dictionary's values.
    EditResRef element(&mRes, 0);
    for (;;) {
        Skip();
        const unsigned char c = mScanner.Peek(0);
        if (c == ']') {
            mScanner += 1;
            return true;
        }
        if (c == '}') return Fail("an array must close with ]");
        if (c == 0) return Fail("the array is not closed");
        if (mPlain) {
            if (!NewCell(element)) return false;
        } else {
            element.mOffset = mRes._NewCell(eNull, 0, 0, 0);
            if (element.mOffset == EditRes::kNoCell) return Fail("out of memory");
        }
        if (!_ParseValue(element)) return false;
        if (!AddElement(cell, array, element)) return Fail("the element cannot be added");
    }
}

bool CParser::_ParseBinArray(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '[' || mScanner.Peek(1) != '!') return false;
    mScanner += 2;
    if (!mRes.SetType(cell.mOffset, eArray)) return Fail("the cell cannot take an array");
    Skip();

    if (!IsDigit(mScanner.Peek(0))) return Fail("a binary array starts with its element size");
    unsigned int i = 0;
    std::uint32_t size = 0;
    for (unsigned char c; IsDigit(c = mScanner.Peek(i)); ++i)
        if (size <= text::kMaxElementSize) size = size * 10u + (c - '0');
    const unsigned char after = mScanner.Peek(i);
    if (after == '.' || text::IsLetter(after)) return Fail("the element size must be a whole number");
    if (size == 0 || size > text::kMaxElementSize) return Fail("the element size must be 1 to 127");
    mScanner += i;

    mBinary.Clear();
    if (!mBinary.Reserve(65536)) return Fail("out of memory");
    for (;;) {
        Skip();
        const unsigned char c = mScanner.Peek(0);
        if (c == ']') {
            if (mBinary.mSize % size != 0) return Fail("the bytes do not fill whole elements");
            if (!mRes.SetVal(cell.mOffset, BinArray(mBinary.mData, size, mBinary.mSize / size)))
                return Fail("the cell cannot take a binary array");
            mScanner += 1;
            return true;
        }
        const unsigned char d = mScanner.Peek(1);
        if (!IsHex(c) || !IsHex(d)) return Fail("a binary array holds pairs of hexadecimal digits");
        // Pairs may touch: read a run of them at once, the buffered pairs
        // straight from the buffer (Peek reads on past them). Hex digits
        // hold no line end, so the cursor moves in line.
        unsigned int k = 0;
        const unsigned char* here = mScanner.Here();
        const std::uint32_t buffered = mScanner.Available();
        // Bytes go straight into the room the scratch has, which is made
        // again only when it runs out.
        unsigned char* out = mBinary.mData + mBinary.mSize;
        std::uint32_t room = mBinary.mCapacity - mBinary.mSize;
        for (; k + 1 < buffered; k += 2) {
            const unsigned int high = kHexValues.mValue[here[k]];
            const unsigned int low = kHexValues.mValue[here[k + 1]];
            if ((high | low) > 0x0F) break;
            if (room == 0) {
                mBinary.mSize = static_cast<std::uint32_t>(out - mBinary.mData);
                if (!mBinary.Reserve(mBinary.mSize + 1)) return Fail("out of memory");
                out = mBinary.mData + mBinary.mSize;
                room = mBinary.mCapacity - mBinary.mSize;
            }
            *out++ = static_cast<unsigned char>((high << 4) | low);
            --room;
        }
        mBinary.mSize = static_cast<std::uint32_t>(out - mBinary.mData);
        if (k + 1 >= buffered)
            for (unsigned char h, l; IsHex(h = mScanner.Peek(k)) && IsHex(l = mScanner.Peek(k + 1)); k += 2)
                if (!mBinary.Push(static_cast<unsigned char>((HexValue(h) << 4) | HexValue(l))))
                    return Fail("out of memory");
        mScanner.SkipInLine(k);
    }
}

template <class T> bool CParser::_ParseTypedArray(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '<') return false;
    if (!mScanner.Push()) return Fail("out of memory");
    mScanner += 1;
    mBinary.Clear();
    for (;;) {
        Skip();
        if (mScanner.Peek(0) == '>') {
            mScanner += 1;
            mScanner.Drop();
            const std::uint32_t count = mBinary.mSize / sizeof(T);
            // A typed array needs at least one element: with none the cell
            // would read as a scalar holding its word index. The empty form
            // is kept as an empty array.
            const bool stored = count == 0
                                    ? (mRes.SetType(cell.mOffset, eArray) && cell.Clear())
                                    : mRes.SetPtr(cell.mOffset, reinterpret_cast<const T*>(mBinary.mData), count);
            return stored || Fail("the cell cannot take a typed array");
        }
        T element{};
        constexpr EType kKind = std::is_same_v<T, float> ? eFloat : std::is_same_v<T, int> ? eInt : eUnsigned;
        EType kind = eNull;
        std::uint32_t bits = 0;
        if (!mPlain && ScanNumber(kKind, kind, bits)) {
            std::memcpy(&element, &bits, sizeof element);
        } else if (!_Parse(element)) {
            const bool first = mBinary.mSize == 0;
            mScanner.Restore();
            if (first) {
                // Not this kind of typed array; the next kind may read it.
                ClearError();
                return false;
            }
            return mError ? false : Fail("the elements of a typed array must all be of one kind");
        }
        if (!mBinary.Append(&element, sizeof element)) {
            mScanner.Restore();
            return Fail("out of memory");
        }
    }
}

bool CParser::_ParseFunc(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '(') return false;
    mScanner += 1;
    Skip();
    HStrNS name;
    if (!_ParseID(name)) return mError ? false : Fail("a function starts with its name");
    if (!cell.SetVal(FnHnd(name))) return Fail("the cell cannot take a function");
    for (;;) {
        Skip();
        const unsigned char c = mScanner.Peek(0);
        if (c == ')') {
            mScanner += 1;
            return true;
        }
        if (c == 0) return Fail("the function is not closed");
        EditResRef argument;
        if (!NewCell(argument)) return false;
        if (!_ParseValue(argument)) return false;
        if (!cell.Add(argument)) return Fail("the argument cannot be added");
    }
}

bool CParser::_ParseRef(EditResRef& cell)
{
    if (mError) return false;
    if (mScanner.Peek(0) != '>' || mScanner.Peek(1) != '[') return false;
    mScanner += 2;
    if (!mRes.SetType(cell.mOffset, eRef)) return Fail("the cell cannot take a reference");
    EditResRef path = mRes.Create(Array());
    if (path.IsEmpty()) return Fail("out of memory");
    for (;;) {
        Skip();
        const unsigned char c = mScanner.Peek(0);
        if (c == ']') {
            mScanner += 1;
            return cell.Add(path) || Fail("the reference cannot take its path");
        }
        if (c == 0) return Fail("the reference is not closed");
        EditResRef step;
        if (!NewCell(step)) return false;
        if (!_ParseValue(step)) return false;
        if (!path.Add(step)) return Fail("the path step cannot be added");
    }
}

bool Run(CParser& parser, vyn::IInputStream* stream, EditResRef& cell, TTextError* error)
{
    const bool ok = parser.Start(stream) && parser._ParseValue(cell);
    if (error) *error = ok ? TTextError() : parser.mErrorInfo;
    return ok;
}

} // namespace

bool CTextParser::Load(vyn::IInputStream* stream, EditRes& res, TTextError* error)
{
    EditResRef root = res.GetRoot();
    CParser parser(res);
    return Run(parser, stream, root, error);
}

bool CTextParser::LoadPlain(vyn::IInputStream* stream, EditRes& res, TTextError* error)
{
    EditResRef root = res.GetRoot();
    CParser parser(res);
    parser.mPlain = true;
    return Run(parser, stream, root, error);
}

template <> EditResRef EditRes::Create<const char*>(const char* const& text)
{
    EditResRef cell = Create(eNull);
    if (cell.IsEmpty()) return cell;
    vyn::CMemInputStream stream(text, text ? sal::StrLength(text) : 0u);
    CParser parser(*this);
    if (!Run(parser, &stream, cell, nullptr)) {
        // A failed parse leaves the cell null; the cells made on the way stay
        // detached in the resource, as every failed edit leaves them.
        if (!SetType(cell.mOffset, eNull)) return EditResRef();
    }
    return cell;
}

int CTextParser::FormatError(char* buffer, unsigned int size, const char* name, const TTextError& error)
{
    const char* reason = error.mReason ? error.mReason : "no error";
    if (name && *name) return sal::SPrintf(buffer, size, "%s:%u:%u: %s", name, error.mLine, error.mColumn, reason);
    return sal::SPrintf(buffer, size, "%u:%u: %s", error.mLine, error.mColumn, reason);
}

} // namespace qor::res
