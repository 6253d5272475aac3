// Dumps of editable cells: the writer over cells and the entry points for
// handles and editable resources.
#include <cstring>

#include "DumpText.h"
#include "TextSyntax.h"
#include "dtl/vector.h"
#include "res/EditRes.h"
#include "res/util_dbg.h"

namespace qor::res {

using detail::AppendTextV;
using detail::CTextBuilder;

namespace {

bool IsDictOrArray(const TEditCell* cell)
{
    return cell && (cell->mType == TEditCell::kTypeDict || cell->mType == TEditCell::kTypeArray);
}

// One plain pair: the dictionary stays on one piece. A function value counts
// as plain here: it writes its name as a piece of its own anyway.
bool IsSimpleDict(const EditRes& res, const TEditCell& cell)
{
    return cell.mCount == 1 && cell.WordCount() >= 2 && !IsDictOrArray(res.GetCell(cell.Value(0)));
}

// An array or function with a container among its children.
bool HasContainerChild(const EditRes& res, const TEditCell& cell)
{
    const std::uint32_t n = cell.mCount < cell.WordCount() ? cell.mCount : cell.WordCount();
    for (std::uint32_t i = 0; i < n; ++i)
        if (text::IsContainer(res.GetCell(cell.Value(i)))) return true;
    return false;
}

} // namespace

// ---- Writer primitives ------------------------------------------------------------

TEditEnum::TEditEnum(unsigned channel) : mChannel(channel < kMaxChannel ? channel : kMaxChannel) {}

TEditEnum::~TEditEnum() = default;

void TEditEnum::AddIndent() {}
void TEditEnum::RemoveIndent() {}

void TEditEnum::Dump(const EditResRef& handle)
{
    char cell[kLineSize];
    cell[0] = 0;
    const TEditCell* c = handle.GetCell();
    if (c && c->IsRef()) c = handle.GetTargetCell();
    // A reference reads as the value it names; a chain of references ends
    // at a reference without a path, which has no value to show.
    if (c && !c->IsRef()) FormatValue(*handle.mBase, *c, cell, sizeof cell);
    const unsigned length = sal::StrLength(cell);
    if (unsigned(mLength) + length > kLineSize - 1) Flush();
    Dump("%s", cell);
}

void TEditEnum::FormatValue(const EditRes& res, const TEditCell& cell, char* out, unsigned size) const
{
    CTextBuilder text(out, size);
    switch (cell.GetEType()) {
    case eUnsigned:
    case eInt:
    case eFloat: {
        // Editable cells show ints with an explicit sign, unsigned values
        // without one (both as signed 32-bit numbers).
        const bool isFloat = cell.mType == TEditCell::kTypeFloat;
        const char* format = cell.mType == TEditCell::kTypeInt ? "%+d " : "%d ";
        auto put = [&](std::uint32_t w) {
            if (isFloat) {
                float f;
                std::memcpy(&f, &w, 4);
                text.Add("%f ", double(f));
            } else {
                text.Add(format, std::int32_t(w));
            }
        };
        if (cell.mCount == 0) {
            put(cell.mValue);
            return;
        }
        text.Add("< ");
        const std::uint32_t pool = res.mTypedArrayData.size();
        if (cell.mValue <= pool && cell.mCount <= pool - cell.mValue) {
            for (std::uint32_t i = 0; i < cell.mCount && !text.Full(); ++i) put(res.mTypedArrayData[cell.mValue + i]);
        }
        text.Add("> ");
        return;
    }
    case eString: {
        const std::uint32_t pool = res.mStrData.size();
        if (cell.mValue <= pool && cell.mCount <= pool - cell.mValue)
            text.Add("\"%.*s\" ", int(cell.mCount), res.mStrData.data() + cell.mValue);
        else
            text.Add("\"\" ");
        return;
    }
    case eId: {
        const HStrNS* id = res.mContext.GetID(cell.mValue);
        text.Add("'%s' ", id ? id->c_str() : "");
        return;
    }
    case eFileId: {
        const resFileId* file = res.mContext.GetFile(cell.mValue);
        if (file)
            text.Add("@\"%s%s.%s\" ", file->GetFolder().c_str(), file->GetName().c_str(), file->GetExtension().c_str());
        else
            text.Add("@\".\" ");
        return;
    }
    case eNull: text.Add("NULL "); return;
    default: return;
    }
}

// ---- Callbacks ---------------------------------------------------------------------

bool TEditEnum::OnOpen(const EditResRef& cell)
{
    mDumpRoot = cell;
    return true;
}

bool TEditEnum::OnDictOpen(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    const bool simple = cell && IsSimpleDict(*handle.mBase, *cell);
    mKeyBreak = !simple;
    if (simple) {
        Dump("[ ");
    } else {
        Out("[");
        AddIndent();
    }
    return true;
}

bool TEditEnum::OnDictClose(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    const bool simple = cell && IsSimpleDict(*handle.mBase, *cell);
    mKeyBreak = !simple;
    if (simple) {
        Dump("]");
        Flush();
    } else {
        Flush();
        RemoveIndent();
        Out("]");
    }
    return true;
}

bool TEditEnum::OnArrayOpen(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    if (!cell) return true;
    if (cell->IsBinArray()) {
        std::uint32_t word = 0;
        if (cell->mValue < handle.mBase->mRawData.size()) {
            const auto& block = handle.mBase->mRawData[cell->mValue];
            std::memcpy(&word, block.data(), block.size() < 4 ? block.size() : 4);
        }
        Out("[ bin(%5d,%2d) -> 0x%x]", int(cell->mCount), int(cell->mParam), word);
    } else if (HasContainerChild(*handle.mBase, *cell)) {
        Out("[");
        AddIndent();
    } else {
        Dump("[ ");
    }
    return true;
}

bool TEditEnum::OnArrayClose(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    if (!cell || cell->IsBinArray()) return true;
    if (HasContainerChild(*handle.mBase, *cell)) {
        Flush();
        RemoveIndent();
        Out("]");
    } else {
        Dump("]");
        Flush();
    }
    return true;
}

bool TEditEnum::OnFnOpen(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    if (!cell) return true;
    if (HasContainerChild(*handle.mBase, *cell)) {
        Out("(");
        AddIndent();
    } else {
        Dump("( ");
    }
    const FnHnd* fn = handle.mBase->mContext.GetFn(cell->mParam);
    Out("%s ", fn ? fn->mName.c_str() : "");
    return true;
}

bool TEditEnum::OnFnClose(const EditResRef& handle)
{
    const TEditCell* cell = handle.GetCell();
    if (!cell) return true;
    if (HasContainerChild(*handle.mBase, *cell)) {
        Flush();
        RemoveIndent();
        Out(")");
    } else {
        Dump(")");
        Flush();
    }
    return true;
}

bool TEditEnum::OnKey(const EditResRef& cell)
{
    if (mKeyBreak) Flush();
    Dump(".");
    Dump(cell);
    return true;
}

bool TEditEnum::OnVal(const EditResRef& cell)
{
    Dump(cell);
    return true;
}

bool TEditEnum::OnRefOpen(const EditResRef&) { return false; }

bool TEditEnum::OnRefClose(const EditResRef& handle)
{
    EditRes* res = handle.mBase;
    const TEditCell* ref = handle.GetCell();
    if (!res || !ref) return false;
    Dump(">[ ");
    // Steps from the target up through its containers: the key cell of a
    // dictionary value, or the position of an array element (kIndexStep).
    // A cell hangs under at most one container (mParent), so this is the one
    // container that lists it; functions are not followed.
    constexpr std::uint64_t kIndexStep = 1ull << 32;
    dtl::vector<std::uint64_t> steps;
    std::uint32_t current = res->GetCellRef(ref, false);
    const std::uint32_t stop = handle.mBase == mDumpRoot.mBase ? mDumpRoot.mOffset : 0;
    bool reached = true;
    for (std::uint32_t guard = 0; current != 0 && current != stop; ++guard) {
        const TEditCell* cell = res->GetCell(current);
        const TEditCell* parent = cell ? res->GetCell(cell->mParent) : nullptr;
        if (!parent || guard > res->GetCellCount() || !(parent->IsPlainDict() || parent->IsPlainArray())) {
            reached = false;
            break;
        }
        bool found = false;
        if (parent->IsPlainDict()) {
            for (std::uint32_t i = 0; i < parent->mCount && !found; ++i)
                if (parent->Value(i) == current) found = steps.push_back(parent->Key(i)) != nullptr;
        } else {
            for (std::uint32_t i = 0; i < parent->mCount && !found; ++i)
                if (parent->Value(i) == current) found = steps.push_back(kIndexStep | i) != nullptr;
        }
        if (!found) {
            reached = false;
            break;
        }
        current = cell->mParent;
    }
    for (std::uint32_t i = steps.size(); i-- > 0;) {
        const std::uint64_t step = steps[i];
        if (step & kIndexStep)
            Dump("%d ", int(std::uint32_t(step)));
        else
            Dump(EditResRef(res, std::uint32_t(step)));
    }
    Dump("]");
    return reached;
}

bool TEditEnum::OnClose()
{
    Flush();
    return true;
}

// ---- Stream writer ------------------------------------------------------------------

TEditEnumText::~TEditEnumText() = default;

void TEditEnumText::WriteText(const char* text)
{
    if (mStream && text) mStream->Write(text, sal::StrLength(text));
}

// ---- Entry points --------------------------------------------------------------------

void Dump(const EditResRef& ref, vyn::IOutputStream* stream)
{
    if (!ref.mBase || !stream) return;
    TEditEnumText writer(stream);
    static_cast<void>(ref.Enumerate(writer, true)); // a dump that stops early has written what it could
}

void Dump(const EditResRef& ref, unsigned channel)
{
    if (!ref.mBase) return;
    TEditEnum writer(channel);
    static_cast<void>(ref.Enumerate(writer, true)); // a dump that stops early has written what it could
}

void Dump(const EditRes& res, unsigned channel)
{
    if (res.GetCellCount() == 0) return;
    const EditResRef root = res.GetRoot();
    if (!root.mBase) return;
    TEditEnum writer(channel);
    static_cast<void>(root.Enumerate(writer, true)); // a dump that stops early has written what it could
}

} // namespace qor::res
