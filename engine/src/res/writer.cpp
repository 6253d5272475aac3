// The text resource writer: a child-first walk over the editable cells that
// writes each one in the notation the parser reads.
//
// Layout: dictionaries always open their own lines; an array is written on
// one line unless it has more than five elements or holds a container, a
// function unless it has more than three arguments or holds a container.
// Lines end in "\r\n" and each level is indented by four spaces.
//
// Every cell is written so that it reads back as the same cell; a cell that
// has no such text fails the save rather than being written as text that
// reads back as something else.

#include "res/parser.h"

#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/TextSyntax.h"
#include "res/textNumber.h"
#include "sal/libc/libc.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/Stream.h"

#include <cstdint>

namespace qor::res {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

class TTextEnum : public EditResRef::IEnumerate {
public:
    TTextEnum(vyn::IOutputStream* stream, const EditResRef& top) : mStream(stream), mRes(*top.mBase), mTop(top.mOffset)
    {
        (void)mFrames.reserve(16); // a hint: frames grow on demand
    }
    ~TTextEnum() override { vyn::mem::Free(mParents); }

    bool OnDictOpen(const EditResRef& ref) override { return Open(ref, '{'); }
    bool OnDictClose(const EditResRef&) override { return Close('}'); }
    bool OnArrayOpen(const EditResRef& ref) override { return Open(ref, '['); }
    bool OnArrayClose(const EditResRef&) override { return Close(']'); }
    // A reference is written whole when it closes: its path is not walked.
    bool OnRefOpen(const EditResRef&) override { return false; }
    bool OnRefClose(const EditResRef& ref) override;
    bool OnKey(const EditResRef& key) override;
    bool OnVal(const EditResRef& value) override;
    bool OnFnOpen(const EditResRef& ref) override { return Open(ref, '('); }
    bool OnFnClose(const EditResRef&) override { return Close(')'); }

private:
    struct TFrame {
        std::uint32_t mType; // type of the container (its target's)
        bool mMultiLine;
    };
    // One step of a reference's path: the container and the position of the
    // step's cell in it (pair or element).
    struct TStep {
        std::uint32_t mContainer;
        std::uint32_t mPosition;
    };

    bool Put(const void* p, unsigned int n) { return n == 0 || mStream->Write(p, n) == n; }
    bool Put(const char* text) { return Put(text, sal::StrLength(text)); }
    bool LineEnd() { return Put("\r\n", 2); }
    bool Space() { return Put(" ", 1); }
    bool Indent(std::uint32_t level);
    bool Open(const EditResRef& ref, char bracket);
    bool Close(char bracket);
    bool WriteBinaryBody(const TEditCell& cell, std::uint32_t level);
    bool WriteValue(const TEditCell& cell);
    bool WriteNumber(std::uint32_t type, std::uint32_t bits);
    bool WriteId(const HStrNS& id);
    bool WriteString(const char* text, std::uint32_t length);
    bool WriteFile(const resFileId& file);
    bool WriteKey(const TEditCell& key);
    bool BuildParents();

    const TEditCell* Target(std::uint32_t index) const { return mRes.GetCell(index, true); }

    vyn::IOutputStream* mStream;
    const EditRes& mRes;
    std::uint32_t mTop; // the cell whose tree is written
    dtl::vector<TFrame> mFrames;
    char mScratch[1024];
    // For reference paths: for every cell, the first container in table
    // order that holds it as a dictionary value or an array element.
    TStep* mParents = nullptr;
};

bool TTextEnum::Indent(std::uint32_t level)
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

bool TTextEnum::Open(const EditResRef& ref, char bracket)
{
    const TEditCell* cell = Target(ref.mOffset);
    if (!cell) return false;
    const std::uint32_t depth = mFrames.size();
    const bool binary = bracket == '[' && cell->mParam != 0;

    bool multi = true;
    if (bracket != '{') {
        multi = cell->mCount > (bracket == '[' ? 5u : 3u);
        if (!binary)
            for (std::uint32_t i = 0; i < cell->mCount && !multi; ++i)
                multi = text::IsContainer(Target(cell->Value(i)));
    }

    bool ok = true;
    if (depth > 0) {
        if (mFrames.back().mType == TEditCell::kTypeDict) {
            // The key has just been written: a multi-line value goes below it.
            if (multi) ok = LineEnd() && Indent(depth);
        } else {
            ok = Indent(depth);
        }
    }
    const char open[2] = {bracket, '!'};
    ok = ok && Put(open, binary ? 2u : 1u);
    if (ok && bracket == '(') {
        const FnHnd* fn = mRes.mContext.GetFn(cell->mParam);
        ok = fn && Space() && WriteId(fn->mName);
    }
    const TFrame frame = {cell->mType, multi};
    if (!mFrames.push_back(frame)) return false;
    ok = ok && (multi ? LineEnd() : Space());
    if (ok && binary) ok = WriteBinaryBody(*cell, mFrames.size());
    return ok;
}

bool TTextEnum::Close(char bracket)
{
    if (mFrames.empty()) return false;
    const bool multi = mFrames.back().mMultiLine;
    mFrames.pop_back();
    if (multi && !Indent(mFrames.size())) return false;
    return Put(&bracket, 1) && LineEnd();
}

bool TTextEnum::WriteBinaryBody(const TEditCell& cell, std::uint32_t level)
{
    const std::uint32_t size = cell.mParam;
    if (size > text::kMaxElementSize || cell.mValue >= mRes.mRawData.size()) return false;
    const auto& block = mRes.mRawData[cell.mValue];
    if (std::uint64_t(cell.mCount) * size > block.size()) return false;

    const bool multi = mFrames.back().mMultiLine;
    if (multi && !Indent(level)) return false;
    sal::SPrintf(mScratch, sizeof mScratch, "%d", static_cast<int>(size));
    if (!Put(mScratch)) return false;
    if (!(multi ? LineEnd() && Indent(level) : Space())) return false;

    std::uint32_t perLine = cell.mCount + 1;
    if (multi) {
        // Unsigned on purpose: past 25 levels the subtraction wraps and every
        // element shares one line.
        perLine = (100u - 4u * level) / (2u * size + 1u);
        if (perLine == 0) perLine = 1;
    }
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* bytes = block.data();
    for (std::uint32_t i = 0; i < cell.mCount; ++i) {
        char* out = mScratch;
        for (std::uint32_t b = 0; b < size; ++b) {
            const unsigned char v = bytes[std::uint64_t(i) * size + b];
            *out++ = kHex[v >> 4];
            *out++ = kHex[v & 15];
        }
        if (!Put(mScratch, static_cast<unsigned int>(out - mScratch))) return false;
        const bool breakLine = (i + 1) % perLine == 0;
        if (!(breakLine ? LineEnd() && Indent(level) : Space())) return false;
    }
    return !multi || LineEnd();
}

bool TTextEnum::WriteNumber(std::uint32_t type, std::uint32_t bits)
{
    if (type == TEditCell::kTypeFloat) {
        float f = 0.0f;
        sal::MemoryCopy(&f, &bits, sizeof f);
        const unsigned int n = text::FloatToText(f, mScratch, sizeof mScratch);
        // No text reads back as an infinity or a NaN.
        return n != 0 && Put(mScratch, n);
    }
    if (type == TEditCell::kTypeInt)
        sal::SPrintf(mScratch, sizeof mScratch, "%+d", static_cast<int>(bits));
    else
        sal::SPrintf(mScratch, sizeof mScratch, "%u", bits);
    return Put(mScratch);
}

bool TTextEnum::WriteId(const HStrNS& id)
{
    const auto* text = reinterpret_cast<const unsigned char*>(id.c_str());
    const std::uint32_t length = id.GetLength();
    // Plain ids start with a letter or "_"; one that starts with "null" in
    // any case would read back as NULL followed by the rest, so it is quoted.
    bool plain = length > 0 && (text::IsLetter(text[0]) || text[0] == '_');
    for (std::uint32_t i = 1; plain && i < length; ++i) plain = text::IsIdChar(text[i]);
    if (plain && length >= 4 && text::Lower(text[0]) == 'n' && text::Lower(text[1]) == 'u' &&
        text::Lower(text[2]) == 'l' && text::Lower(text[3]) == 'l')
        plain = false;
    if (plain) return Put(text, length);
    // Quoted ids have no escapes: one holding a quote cannot be written.
    for (std::uint32_t i = 0; i < length; ++i)
        if (text[i] == '\'') return false;
    return Put("'", 1) && Put(text, length) && Put("'", 1);
}

bool TTextEnum::WriteString(const char* text, std::uint32_t length)
{
    if (!Put("\"", 1)) return false;
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        // A zero byte ends the parser's input: such a text has no form.
        if (c == 0) return false;
        if (used + 2 > sizeof mScratch) {
            if (!Put(mScratch, used)) return false;
            used = 0;
        }
        // The parser reads every line end inside a string as CR LF; a line
        // feed without its carriage return keeps its form only escaped.
        if (c == '"' || c == '\\' || (c == '\n' && (i == 0 || text[i - 1] != '\r'))) mScratch[used++] = '\\';
        mScratch[used++] = c;
    }
    return Put(mScratch, used) && Put("\"", 1);
}

bool TTextEnum::WriteFile(const resFileId& file)
{
    const HStrNS* parts[3] = {&file.GetFolder(), &file.GetName(), &file.GetExtension()};
    const std::uint64_t total = std::uint64_t(parts[0]->GetLength()) + parts[1]->GetLength() +
                                (parts[2]->IsEmpty() ? 0u : parts[2]->GetLength() + 1u);
    if (total > text::kMaxFileName) return false;
    char name[text::kMaxFileName + 1];
    char* out = name;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            if (parts[2]->IsEmpty()) break;
            *out++ = '.';
        }
        sal::MemoryCopy(out, parts[i]->c_str(), parts[i]->GetLength());
        out += parts[i]->GetLength();
    }
    *out = 0;
    for (const char* p = name; p < out; ++p)
        if (*p == '"') return false;
    // The parser splits the name at its last "/" or "\" and its last ".":
    // a file id whose parts split otherwise would read back as another file.
    if (!(resFileId(name) == file)) return false;
    return Put("@\"", 2) && Put(name, static_cast<unsigned int>(out - name)) && Put("\"", 1);
}

bool TTextEnum::WriteValue(const TEditCell& cell)
{
    switch (cell.mType) {
    case TEditCell::kTypeNull: return Put("NULL", 4);
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat: {
        if (cell.mCount == 0) return WriteNumber(cell.mType, cell.mValue);
        const auto& words = mRes.mTypedArrayData;
        if (std::uint64_t(cell.mValue) + cell.mCount > words.size()) return false;
        if (!Put("< ", 2)) return false;
        for (std::uint32_t i = 0; i < cell.mCount; ++i)
            if (!WriteNumber(cell.mType, words[cell.mValue + i]) || !Space()) return false;
        return Put("> ", 2);
    }
    case TEditCell::kTypeString: {
        const auto& chars = mRes.mStrData;
        if (std::uint64_t(cell.mValue) + cell.mCount > chars.size()) return false;
        return WriteString(chars.data() + cell.mValue, cell.mCount);
    }
    case TEditCell::kTypeId: {
        const HStrNS* id = mRes.mContext.GetID(cell.mValue);
        return id && WriteId(*id);
    }
    case TEditCell::kTypeFileId: {
        const resFileId* file = mRes.mContext.GetFile(cell.mValue);
        return file && WriteFile(*file);
    }
    case TEditCell::kTypeFunction: {
        const FnHnd* fn = mRes.mContext.GetFn(cell.mParam);
        return fn && WriteId(fn->mName);
    }
    default: return false;
    }
}

bool TTextEnum::WriteKey(const TEditCell& key)
{
    // The parser reads keys as ids or unsigned numbers only.
    if (key.mType == TEditCell::kTypeId) return WriteValue(key);
    if (key.mType == TEditCell::kTypeUnsigned && key.mCount == 0) return WriteNumber(key.mType, key.mValue);
    return false;
}

bool TTextEnum::OnKey(const EditResRef& ref)
{
    const TEditCell* key = ref.GetCell();
    return key && Indent(mFrames.size()) && Put(".", 1) && WriteKey(*key) && Space();
}

bool TTextEnum::OnVal(const EditResRef& ref)
{
    const TEditCell* cell = ref.GetCell();
    if (!cell) return false;
    if (mFrames.empty()) return WriteValue(*cell) && LineEnd();
    const TFrame& frame = mFrames.back();
    if (!frame.mMultiLine) return WriteValue(*cell) && Space();
    if (frame.mType != TEditCell::kTypeDict && !Indent(mFrames.size())) return false;
    return WriteValue(*cell) && LineEnd();
}

bool TTextEnum::BuildParents()
{
    const std::uint32_t count = mRes.GetCellCount();
    const std::uint64_t bytes = std::uint64_t(count) * sizeof(TStep);
    if (bytes == 0 || bytes > 0xFFFFFFF0u) return false;
    mParents = static_cast<TStep*>(vyn::mem::Alloc(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory));
    if (!mParents) return false;
    for (std::uint32_t i = 0; i < count; ++i) mParents[i] = {EditRes::kNoCell, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        const TEditCell* cell = mRes.GetCell(i);
        if (!cell || !(cell->IsPlainDict() || cell->IsPlainArray())) continue;
        for (std::uint32_t k = 0; k < cell->mCount; ++k) {
            const std::uint32_t child = cell->Value(k);
            if (child < count && mParents[child].mContainer == EditRes::kNoCell) mParents[child] = {i, k};
        }
    }
    return true;
}

bool TTextEnum::OnRefClose(const EditResRef& ref)
{
    // A reference is written as the path from the written tree's top to its
    // target, through dictionary keys and array positions. One without a
    // path, or whose path names nothing, has no such text.
    const TEditCell* cell = ref.GetCell();
    std::uint32_t target = 0;
    if (!cell || !cell->IsRefWithPath() || !mRes.ResolveRef(cell, false, target)) return false;
    if (!mParents && !BuildParents()) return false;

    // Steps from the target up to the top, collected bottom-up.
    dtl::vector<TStep> steps;
    const std::uint32_t count = mRes.GetCellCount();
    std::uint32_t at = target;
    while (at != mTop && at != 0) {
        if (at >= count || mParents[at].mContainer == EditRes::kNoCell || steps.size() >= count) return false;
        if (!steps.push_back(mParents[at])) return false;
        at = mParents[at].mContainer;
    }
    if (at != mTop) return false;

    if (!Put(">[ ", 3)) return false;
    for (std::uint32_t i = steps.size(); i-- > 0;) {
        const TStep& step = steps[i];
        const TEditCell* container = mRes.GetCell(step.mContainer);
        bool ok = false;
        if (container->IsPlainDict()) {
            const TEditCell* key = mRes.GetCell(container->Key(step.mPosition));
            if (!key) return false;
            // An unsigned step reads as a position, which for a dictionary
            // names the value of that pair: write the pair's position.
            if (key->mType == TEditCell::kTypeId)
                ok = WriteValue(*key);
            else if (key->mType == TEditCell::kTypeUnsigned && key->mCount == 0)
                ok = WriteNumber(TEditCell::kTypeUnsigned, step.mPosition);
        } else {
            ok = WriteNumber(TEditCell::kTypeUnsigned, step.mPosition);
        }
        if (!ok || !Space()) return false;
    }
    if (!Put("]", 1)) return false;
    return (!mFrames.empty() && !mFrames.back().mMultiLine) ? Space() : LineEnd();
}

} // namespace

bool CTextParser::Save(vyn::IOutputStream* stream, const EditResRef& ref)
{
    if (!stream || ref.IsEmpty() || !ref.GetCell()) return false;
    TTextEnum writer(stream, ref);
    return ref.Enumerate(writer, true);
}

} // namespace qor::res
