// Command output as typed lines, and its resource form. This file lives
// apart from the other string sources because it builds resources: it
// belongs to the resource library, above the runtime core.
#include "vyn/writer/CTextWriter.h"

#include "res/CResLock.h"
#include "res/EditRes.h"
#include "sal/libc.h"
#include "vyn/mem/memory.h"

namespace qor::vyn {

namespace {

using HStrNS = HashString<CHStrMgrNS>;

constexpr int kMemCategory = 2;
constexpr unsigned int kFormatBufferSize = CTextWriter::kMaxLineLength + 1;

// The stored keys: static names, resolved again each time the name manager
// starts, so a handle never names an item a previous run freed.
const HStrNS& KeyLines()
{
    static const StaticHashString<CHStrMgrNS> key("Lines");
    return key;
}
const HStrNS& KeyType()
{
    static const StaticHashString<CHStrMgrNS> key("Type");
    return key;
}
const HStrNS& KeyText()
{
    static const StaticHashString<CHStrMgrNS> key("Text");
    return key;
}

} // namespace

// "Tittle" is the stored spelling of the title kind; documents already sent
// and the tools that read them depend on it.
const char* const CTextWriter::TLineInfo::sLineStrs[4] = {"None", "Normal", "Tittle", "Error"};

CTextWriter::TLineInfo::TLineInfo(const TLineInfo& other) : mType(other.mType)
{
    if (!other.mText || other.mCapacity == 0) return;
    mText = static_cast<char*>(mem::Alloc(other.mCapacity, kMemCategory));
    if (!mText) {
        mType = eNone;
        return;
    }
    sal::MemoryCopy(mText, other.mText, other.mCapacity);
    mCapacity = other.mCapacity;
}

CTextWriter::TLineInfo::~TLineInfo() { mem::Free(mText); }

const char* CTextWriter::TLineInfo::ELineTypeToStr(ELineType type)
{
    const auto index = static_cast<std::uint32_t>(type);
    return index < 4 ? sLineStrs[index] : sLineStrs[eNone];
}

CTextWriter::TLineInfo::ELineType CTextWriter::TLineInfo::StrToELineType(const char* text)
{
    if (!text) return eNone;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (sal::StrCompare(text, sLineStrs[i]) == 0) return static_cast<ELineType>(i);
    return eNone;
}

bool CTextWriter::Init()
{
    if (mInitialized) End();
    mInitialized = true;
    mLineCount = 0;
    return true;
}

bool CTextWriter::Init(const res::CResLock& lock) { return Init() && Load(lock); }

void CTextWriter::End() { mInitialized = false; }

void CTextWriter::Clear() { mLineCount = 0; }

void CTextWriter::Reset()
{
    for (TLineInfo& slot : mLines) {
        slot.mType = TLineInfo::eNone;
        if (slot.mText) slot.mText[0] = '\0';
    }
    mLineCount = 0;
}

CTextWriter::TLineInfo* CTextWriter::AddLine(int length)
{
    if (length < 0) length = 0;
    const auto needed = static_cast<unsigned int>(length) + 1u;
    const auto index = static_cast<std::uint32_t>(mLineCount);
    if (index >= mLines.size()) {
        if (!mLines.push_back(TLineInfo())) return nullptr;
    }
    TLineInfo& slot = mLines[index];
    if (slot.mCapacity < needed) {
        char* text = static_cast<char*>(mem::Alloc(needed, kMemCategory));
        if (!text) return nullptr;
        mem::Free(slot.mText);
        slot.mText = text;
        slot.mCapacity = needed;
    }
    ++mLineCount;
    return &slot;
}

void CTextWriter::Write(TLineInfo::ELineType type, const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    const int result = sal::VSPrintf(buffer, sizeof buffer, format, args);
    if (result <= 0) return;
    const int length = result > static_cast<int>(kMaxLineLength) ? static_cast<int>(kMaxLineLength) : result;
    TLineInfo* slot = AddLine(length);
    if (!slot) return;
    sal::MemoryCopy(slot->mText, buffer, static_cast<unsigned int>(length));
    slot->mText[length] = '\0';
    slot->mType = type;
}

void CTextWriter::WriteNormal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(TLineInfo::eNormal, format, args);
    va_end(args);
}

void CTextWriter::WriteTitle(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(TLineInfo::eTittle, format, args);
    va_end(args);
}

void CTextWriter::WriteError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(TLineInfo::eError, format, args);
    va_end(args);
}

bool CTextWriter::Save(res::EditRes* res) const
{
    if (!res) return false;
    res::EditResRef lines = res->Create(res::eArray);
    if (lines.IsEmpty()) return false;
    // Only the current lines: slots past the line count hold what an earlier
    // Clear discarded and must not come back in the output.
    for (int i = 0; i < mLineCount; ++i) {
        const TLineInfo& slot = mLines[static_cast<std::uint32_t>(i)];
        if (slot.mType == TLineInfo::eNone) continue;
        res::EditResRef line = res->Create(res::eDict);
        if (line.IsEmpty()) return false;
        const char* kind = TLineInfo::ELineTypeToStr(slot.mType);
        const char* text = slot.mText ? slot.mText : "";
        if (!line.AddPair(KeyType(), res::StrData(kind, sal::StrLength(kind))).mSuccess) return false;
        if (!line.AddPair(KeyText(), res::StrData(text, sal::StrLength(text))).mSuccess) return false;
        if (!lines.Add(line)) return false;
    }
    res::EditResRef root = res->GetRoot();
    return root.AddPair(KeyLines(), lines).mSuccess;
}

bool CTextWriter::Save(res::CRes* res) const
{
    if (!res) return false;
    res::EditRes tree;
    if (!Save(&tree)) return false;
    return tree.Binarize(*res);
}

bool CTextWriter::Load(const res::CResLock& lock)
{
    const res::CResLock lines = lock.DictFind(KeyLines());
    // A plain array only: typed and binary arrays have no line nodes.
    if (lines.GetType() != res::eArray || lines.GetSize() != 0) return true;
    const std::uint32_t count = lines.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock line = lines.ArrayVal(i);
        const res::CResLock text = line.DictFind(KeyText());
        const res::CResLock type = line.DictFind(KeyType());

        const char* chars = "";
        std::uint32_t length = 0;
        if (text.GetType() == res::eString) {
            chars = text.AsChar("");
            // The stored length bounds the copy; a text that ends early at a
            // zero byte is taken up to it.
            length = text.GetCount();
            const std::uint32_t actual = sal::StrLength(chars);
            if (actual < length) length = actual;
        }
        const char* kind = type.GetType() == res::eString ? type.AsChar("None") : "None";

        TLineInfo* slot = AddLine(static_cast<int>(length));
        if (!slot) continue;
        sal::MemoryCopy(slot->mText, chars, length);
        slot->mText[length] = '\0';
        slot->mType = TLineInfo::StrToELineType(kind);
    }
    return true;
}

} // namespace qor::vyn
