// Dumps of loaded resource data: the writer over nodes and the entry points
// for references, resources and locks.
#include "res/util_dbg.h"

#include <cstring>

#include "DumpText.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace qor::res {

using detail::AppendTextV;
using detail::CTextBuilder;

namespace {

// Looks at the type alone, so an empty container and a binary array count too, and so does a
// function, which the writer for editable cells treats as plain when it judges a single pair.
bool IsContainer(const CResData& node)
{
    const EType t = node.GetType();
    return t == eDict || t == eArray || t == eFunction;
}

// The first 32-bit word of a binary array's contents; bytes the array does
// not have read as zero, so a short or empty array never reads past its data.
std::uint32_t FirstWord(const CRes& res, const CResData& node)
{
    // Widened before the multiply: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits.
    std::uint64_t bytes = std::uint64_t(node.GetCount()) * node.GetSize();
    if (bytes > 4) bytes = 4;
    std::uint32_t word = 0;
    if (const void* data = res.GetArrayData(node.GetValue(), bytes)) std::memcpy(&word, data, std::size_t(bytes));
    return word;
}

} // namespace

// ---- Writer primitives ------------------------------------------------------------

TEnum::TEnum(const CRes* res, unsigned channel) : mRes(res), mChannel(channel < kMaxChannel ? channel : kMaxChannel) {}

TEnum::~TEnum() = default;

// The default sink drops its text; TEnumText overrides it to pass each piece on to a stream.
template <unsigned LineSize> void TDumpLine<LineSize>::WriteText(const char*) {}

template <unsigned LineSize> void TDumpLine<LineSize>::Flush()
{
    if (mLength != 0) WriteText(mLine);
    mLength = 0;
    mLine[0] = 0;
}

// Only gathers: the text is added at mLength and stays in mLine until a Flush or an Out.
template <unsigned LineSize> void TDumpLine<LineSize>::Dump(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTextV(mLine, LineSize, mLength, format, args);
    va_end(args);
}

// Writes one message as a piece of its own. What was gathered before goes out first, so the order
// of the text holds, and the message is built in a local buffer, which leaves mLine empty for the
// next Dump.
template <unsigned LineSize> void TDumpLine<LineSize>::Out(const char* format, ...)
{
    Flush();
    char message[LineSize];
    std::int32_t length = 0;
    message[0] = 0;
    va_list args;
    va_start(args, format);
    AppendTextV(message, LineSize, length, format, args);
    va_end(args);
    WriteText(message);
}

// The member templates are defined in this file alone, so the sizes used elsewhere, such as by
// TEditEnum, must be instantiated here. A new line size needs its own line.
template class TDumpLine<TEnum::kLineSize>;
template class TDumpLine<TEditEnum::kLineSize>;

// The value is formatted apart from the line first, so that its length is known before it joins
// and it is not split between two pieces.
void TEnum::Dump(const CResData& node)
{
    char cell[kLineSize];
    FormatValue(node, cell, sizeof cell);
    const unsigned length = sal::StrLength(cell);
    // One byte is kept for the terminator: with a line size of 256, 250 waiting characters and 6
    // new ones make 256, over 255, so the waiting text goes out first.
    if (unsigned(mLength) + length > kLineSize - 1) Flush();
    Dump("%s", cell);
}

// Formats plain values only; containers and references add nothing here, as their callbacks write
// them. Each value ends in a space, which separates it from whatever is gathered next.
void TEnum::FormatValue(const CResData& node, char* out, unsigned size) const
{
    CTextBuilder text(out, size);
    if (!mRes) return;
    const EType type = node.GetType();
    switch (type) {
    case eUnsigned:
    case eInt:
    case eFloat: {
        // Loaded data shows unsigned values signed and with their sign, ints
        // without an explicit plus.
        const char* format = type == eUnsigned ? "%+d " : "%d ";
        // A count of zero means one value held in the node itself; otherwise the node's value
        // locates a run of 4-byte words. An unsigned 5 gives "+5 ", and a run of the ints 1 and 2
        // gives "< 1 2 > ".
        const std::uint32_t count = node.GetCount();
        if (count == 0) {
            if (type == eFloat)
                text.Add("%f ", double(node.GetFloat()));
            else
                text.Add(format, node.GetInt());
            return;
        }
        text.Add("< ");
        const auto* words = static_cast<const unsigned char*>(mRes->GetArrayData(node.GetValue(), 4ull * count));
        // Without array data the run shows as "< > ". The Full test ends the loop once the buffer
        // can take no more, however large the count is.
        for (std::uint32_t i = 0; words && i < count && !text.Full(); ++i) {
            std::uint32_t w;
            std::memcpy(&w, words + 4ull * i, 4);
            if (type == eFloat) {
                float f;
                std::memcpy(&f, &w, 4);
                text.Add("%f ", double(f));
            } else {
                text.Add(format, std::int32_t(w));
            }
        }
        text.Add("> ");
        return;
    }
    case eString: {
        const char* s = mRes->GetString(node.GetValue(), node.GetCount());
        text.Add("\"%s\" ", s ? s : "");
        return;
    }
    case eId: {
        const CRes::HStrNS* id = mRes->GetID(node.GetValue());
        text.Add("'%s' ", id ? id->c_str() : "");
        return;
    }
    case eFileId: {
        const resFileId* file = mRes->GetFile(node.GetValue());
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

int TEnum::OnOpen(const CResData& node)
{
    // DumpPath stops at this node, so the paths of references are written relative to the root of
    // the dump.
    mDumpRoot = &node;
    return 1;
}

int TEnum::OnDictOpen(const CResData& node)
{
    // One pair with a plain value fits on one piece.
    const bool simple = node.GetCount() == 1 && !IsContainer(*node.GetChild(1));
    // Tells OnKey whether to start a new piece. A simple dictionary keeps everything together: key
    // 'a' with the int 5 gives "[ .'a' 5 ]". The count is tested first, so an empty dictionary is
    // never asked for child 1.
    mKeyBreak = !simple;
    if (simple)
        Dump("[ ");
    else
        Out("[");
    return 1;
}

int TEnum::OnDictClose(const CResData& node)
{
    // Must stay the same test as in OnDictOpen, or the two brackets would be laid out differently.
    const bool simple = node.GetCount() == 1 && !IsContainer(*node.GetChild(1));
    mKeyBreak = !simple;
    if (simple) {
        Dump("]");
        Flush();
    } else {
        Flush();
        Out("]");
    }
    return 1;
}

int TEnum::OnKey(const CResData& node)
{
    if (mKeyBreak) Flush();
    Dump(".");
    Dump(node);
    return 1;
}

int TEnum::OnVal(const CResData& node)
{
    Dump(node);
    return 1;
}

int TEnum::OnArrayOpen(const CResData& node)
{
    // A binary array is written whole here, closing bracket included, which is why OnArrayClose
    // adds nothing for it.
    if (node.IsBinaryArray())
        Dump("[ bin(%5d,%2d) -> 0x%x]", int(node.GetCount()), int(node.GetSize()), FirstWord(*mRes, node));
    else
        Out("[");
    return 1;
}

int TEnum::OnArrayClose(const CResData& node)
{
    if (!node.IsBinaryArray()) Out("]");
    return 1;
}

namespace {

bool HasContainerChild(const CResData& node)
{
    const std::uint32_t n = node.GetChildCount();
    for (std::uint32_t i = 0; i < n; ++i)
        if (IsContainer(*node.GetChild(i))) return true;
    return false;
}

} // namespace

// Parentheses stand on pieces of their own only when a child is a container; OnFnClose repeats the
// test so that the pair matches.
int TEnum::OnFnOpen(const CResData& node)
{
    if (HasContainerChild(node))
        Out("(");
    else
        Dump("( ");
    // For a function node the size field holds the number that GetFn looks up; an unknown function
    // gets an empty name.
    const FnHnd* fn = mRes ? mRes->GetFn(node.GetSize()) : nullptr;
    Dump("%s ", fn ? fn->mName.c_str() : "");
    return 1;
}

int TEnum::OnFnClose(const CResData& node)
{
    if (HasContainerChild(node))
        Out(")");
    else
        Dump(")");
    return 1;
}

// Writes the path to the target in place of its contents, and answers 0 where the other callbacks
// answer 1.
int TEnum::OnRefOpen(const CResData& node)
{
    Dump(">[ ");
    DumpPath(node.GetTarget());
    Dump("]");
    return 0;
}

int TEnum::OnRefClose(const CResData&) { return 1; }

int TEnum::OnClose()
{
    // The last gathered text would be lost without this, as the destructor does not flush.
    Flush();
    return 1;
}

// Finds each parent by searching the nodes from the dump root on for the container whose run of
// children holds the current node. Say dictionary 0 has key 'a' at 1 and an array at 2, whose
// elements are 3 to 5. Target 5 gives position 2, then key node 1, and the steps are written in
// reverse as "'a' 2 ".
void TEnum::DumpPath(const CResData* target)
{
    if (!mRes || !mDumpRoot) return;
    const CResData* first = mRes->GetNode(0);
    const std::uint32_t count = mRes->GetNodeCount();
    const std::uint32_t from = mRes->GetOffset(mDumpRoot);
    // Steps from the target up: the key node of a dictionary value, or the
    // position of an array element (kIndexStep marks positions). The nodes
    // form a tree of bounded depth, so the chain ends; the bound below only
    // guards the buffer.
    constexpr std::uint32_t kMaxSteps = 1024;
    // Bit 32 lies above every 32-bit node offset, so position 1 in an array cannot be mistaken for
    // key node 1.
    constexpr std::uint64_t kIndexStep = 1ull << 32;
    std::uint64_t steps[kMaxSteps];
    std::uint32_t used = 0;
    std::uint32_t current = mRes->GetOffset(target);
    while (current < count && current != 0 && &first[current] != mDumpRoot && used < kMaxSteps) {
        bool found = false;
        for (std::uint32_t i = from; i < count && !found; ++i) {
            const CResData& c = first[i];
            const bool dict = c.GetType() == eDict;
            const bool plainArray = c.GetType() == eArray && c.GetSize() == 0;
            if (!dict && !plainArray) continue;
            const std::uint32_t n = c.GetChildCount();
            if (n == 0) continue;
            const std::uint32_t child0 = mRes->GetOffset(c.GetChild(0));
            // The lower bound is tested first, because the unsigned subtraction would wrap for a
            // node before child0.
            if (current < child0 || current - child0 >= n) continue;
            const std::uint32_t k = current - child0;
            if (dict) {
                if ((k & 1) == 0) continue; // a key, not a value
                // Keys and values alternate, so the key lies just before its value.
                steps[used++] = current - 1;
            } else {
                steps[used++] = kIndexStep | k;
            }
            current = i;
            found = true;
        }
        // No container from the dump root on lists this node, so the path begins with the steps
        // found so far.
        if (!found) break;
    }
    while (used) {
        const std::uint64_t step = steps[--used];
        if (step & kIndexStep)
            Dump("%d ", int(std::uint32_t(step)));
        else
            Dump(first[std::uint32_t(step)]);
    }
}

// ---- Stream writer ------------------------------------------------------------------

TEnumText::~TEnumText() = default;

void TEnumText::WriteText(const char* text)
{
    // Sends the characters without the terminator and adds no line break between pieces.
    if (mStream && text) mStream->Write(text, sal::StrLength(text));
}

// ---- Entry points --------------------------------------------------------------------

void Dump(const CResRef& ref, unsigned channel)
{
    const CResLock lock(ref);
    if (lock.IsEmpty()) return;
    TEnum writer(lock.GetRes(), channel);
    static_cast<void>(lock.Enumerate(&writer)); // a dump that stops early has written what it could
}

void Dump(const CRes& res, unsigned channel)
{
    // Unlike the lock versions, this one walks the whole resource, so it needs both a context and
    // a root node.
    if (!res.GetContext() || !res.GetRoot()) return;
    TEnum writer(&res, channel);
    static_cast<void>(res.Enumerate(writer)); // a dump that stops early has written what it could
}

void Dump(const CResLock& lock, unsigned channel)
{
    if (lock.IsEmpty() || !lock.GetRes()) return;
    TEnum writer(lock.GetRes(), channel);
    static_cast<void>(lock.Enumerate(&writer)); // a dump that stops early has written what it could
}

void Dump(const CResLock& lock, vyn::IOutputStream* stream)
{
    // The stream is checked before the walk, since WriteText would silently drop every piece
    // without one.
    if (lock.IsEmpty() || !lock.GetRes() || !stream) return;
    TEnumText writer(lock.GetRes(), stream);
    static_cast<void>(lock.Enumerate(&writer)); // a dump that stops early has written what it could
}

} // namespace qor::res
