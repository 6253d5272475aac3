// The text resource writer: a child-first walk over the editable cells that
// writes each one in the notation the parser reads.
//
// Layout: dictionaries always open their own lines; an array is written on
// one line unless it has more than five elements or holds a container, a
// function unless it has more than three arguments or holds a container.
// Lines end in "\r\n" and each level is indented by four spaces.
//
// Every cell is written so that it reads back as the same cell; a cell that
// has no such text fails the save instead of writing text that reads back as
// something else.

#include "res/parser.h"

#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/CResLock.h"
#include "res/textNumber.h"
#include "sal/libc/libc.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/Stream.h"

#include <cstdint>

namespace qor::res {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

constexpr int kCategory = vyn::mem::kDefaultCategory;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr unsigned int kMaxElementSize = 127;

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdChar(unsigned char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == ':'; }

class TEditEnum : public EditResRef::IEnumerate {
public:
    explicit TEditEnum(vyn::IOutputStream* stream) : mStream(stream) { mFrames.reserve(16); }
    ~TEditEnum() override { vyn::mem::Free(mParents); }

    bool OnDictOpen(const EditResRef& ref) override { return Open(ref, '{'); }
    bool OnDictClose(const EditResRef&) override { return Close('}'); }
    bool OnArrayOpen(const EditResRef& ref) override { return Open(ref, '['); }
    bool OnArrayClose(const EditResRef&) override { return Close(']'); }
    bool OnRefOpen(const EditResRef&) override { return false; }
    bool OnRefClose(const EditResRef& ref) override;
    bool OnKey(const EditResRef& key) override;
    bool OnVal(const EditResRef& value) override;
    bool OnFnOpen(const EditResRef& ref) override { return Open(ref, '('); }
    bool OnFnClose(const EditResRef&) override { return Close(')'); }

private:
    struct TFrame {
        EditResRef mCell;
        bool mMultiLine;
    };

    bool Put(const void* p, unsigned int n) { return n == 0 || mStream->Write(p, n) == n; }
    bool Put(const char* text) { return Put(text, sal::StrLength(text)); }
    bool LineEnd() { return Put("\r\n", 2); }
    bool Indent(std::uint32_t level);
    bool Open(const EditResRef& ref, char bracket);
    bool Close(char bracket);
    bool WriteBinaryBody(const TEditCell& cell, std::uint32_t level);
    bool WriteValue(const EditResRef& ref);
    bool WriteId(const HStrNS& id);
    bool WriteString(const char* text, std::uint32_t length);
    bool WriteNumber(std::uint32_t type, std::uint32_t bits);
    bool WriteKeyText(const EditResRef& key);
    bool WritePath(const EditResRef& ref);
    bool BuildParents(const EditRes& res);

    const TEditCell* Cell(const EditResRef& ref) const { return ref.mBase->GetCell(ref.mOffset, true); }
    bool MultiLineTop() const { return !mFrames.empty() && mFrames.back().mMultiLine; }

    dtl::vector<TFrame> mFrames;
    vyn::IOutputStream* mStream;
    char mScratch[1024];
    // For the paths of references: for every cell, the first container in
    // table order that holds it, and its position there (pair or element).
    std::uint32_t* mParents = nullptr;
    std::uint32_t mParentCount = 0;
};

bool TEditEnum::Indent(std::uint32_t level)
{
    static const char kSpaces[] = "                                                                ";
    std::uint64_t n = std::uint64_t(level) * 4u;
    while (n > 0) {
        const unsigned int piece = n > 64 ? 64u : static_cast<unsigned int>(n);
        if (!Put(kSpaces, piece)) return false;
        n -= piece;
    }
    return true;
}

bool IsContainer(const TEditCell* cell)
{
    if (!cell) return false;
    return cell->mType == EType::Dict || cell->mType == EType::Array || cell->mType == EType::Func;
}

bool TEditEnum::Open(const EditResRef& ref, char bracket)
{
    const TEditCell* cell = Cell(ref);
    const std::uint32_t depth = mFrames.size();
    const bool binary = bracket == '[' && cell->mParam != 0;

    bool multi = true;
    if (bracket != '{') {
        const std::uint32_t limit = bracket == '[' ? 5u : 3u;
        multi = cell->mCount > limit;
        if (!multi && !binary)
            for (std::uint32_t i = 0; i < cell->mCount && !multi; ++i)
                multi = IsContainer(ref.mBase->GetCell(cell->Value(i), true));
    }

    bool ok = true;
    if (depth > 0) {
        const TEditCell* outer = Cell(mFrames.back().mCell);
        if (outer->mType == EType::Dict) {
            if (multi) ok = LineEnd() && Indent(depth);
        } else {
            ok = Indent(depth);
        }
    }
    char open[2] = {bracket, '!'};
    ok = ok && Put(open, binary ? 2u : 1u);
    if (ok && bracket == '(') {
        ok = Put(" ", 1) && WriteId(ref.mBase->mContext.mFnHnd[cell->mParam].mName);
    }
    const TFrame frame = {ref, multi};
    mFrames.push_back(frame);
    ok = ok && (multi ? LineEnd() : Put(" ", 1));
    if (ok && binary) ok = WriteBinaryBody(*cell, mFrames.size());
    return ok;
}

bool TEditEnum::Close(char bracket)
{
    if (mFrames.empty()) return false;
    const bool multi = mFrames.back().mMultiLine;
    mFrames.pop_back();
    if (multi && !Indent(mFrames.size())) return false;
    return Put(&bracket, 1) && LineEnd();
}

bool TEditEnum::WriteBinaryBody(const TEditCell& cell, std::uint32_t level)
{
    const std::uint32_t size = cell.mParam;
    // The parser keeps element sizes to what a node's 7-bit field holds.
    if (size > kMaxElementSize) return false;
    const bool multi = mFrames.back().mMultiLine;
    if (multi && !Indent(level)) return false;
    sal::SPrintf(mScratch, sizeof mScratch, "%d", static_cast<int>(size));
    if (!Put(mScratch)) return false;
    if (!(multi ? LineEnd() && Indent(level) : Put(" ", 1))) return false;

    std::uint32_t perLine = cell.mCount + 1;
    if (multi) {
        // Unsigned arithmetic: past 25 levels the subtraction wraps and
        // every element shares one line.
        perLine = (100u - 4u * level) / (2u * size + 1u);
        if (perLine == 0) perLine = 1;
    }
    const auto& block = mFramesRes()->mRawData[cell.mValue];
    const unsigned char* bytes = block.data();
    static const char kHex[] = "0123456789abcdef";
    for (std::uint32_t i = 0; i < cell.mCount; ++i) {
        char* out = mScratch;
        for (std::uint32_t b = 0; b < size; ++b) {
            const unsigned char v = bytes[std::uint64_t(i) * size + b];
            *out++ = kHex[v >> 4];
            *out++ = kHex[v & 15];
            if (out - mScratch >= static_cast<long>(sizeof mScratch) - 2) {
                if (!Put(mScratch, static_cast<unsigned int>(out - mScratch))) return false;
                out = mScratch;
            }
        }
        if (!Put(mScratch, static_cast<unsigned int>(out - mScratch))) return false;
        const bool breakLine = (i + 1) % perLine == 0;
        if (!(breakLine ? LineEnd() && Indent(level) : Put(" ", 1))) return false;
    }
    return !multi || LineEnd();
}

} // namespace

} // namespace qor::res
