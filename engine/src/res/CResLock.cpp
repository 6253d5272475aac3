/*
 * Gives counted access to one node of a resource. A lock that holds a node raises the resource's
 * lock count, which keeps the block from being replaced; an empty lock holds nothing and its
 * readers answer with the caller's default. Navigation returns new locks on keys, values or
 * elements, going through references for values and elements. The As functions convert the node's
 * content, looking up names and files in the context and texts and arrays in the block.
 */
#include "res/CResLock.h"

#include <cstring>

#include "ResDictIndex.h"
#include "ResNumbers.h"
#include "res/CResContext.h"
#include "res/resGID.h"

namespace qor::res {

using namespace detail;

namespace {

bool InTable(const CRes* res, const CResData* node)
{
    // Accepts only the exact start of a node in this resource's table. The lower bound is tested
    // first because the unsigned subtraction would wrap for an address before the root, and the
    // remainder rejects an address inside a node.
    if (!res || !node || !res->HasData()) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const auto first = reinterpret_cast<std::uintptr_t>(res->GetRoot());
    return at >= first && (at - first) % CRes::kNodeSize == 0 && (at - first) / CRes::kNodeSize < res->GetNodeCount();
}

} // namespace

CResLock::CResLock(const CRes* res, const CResData* node)
{
    // A node from elsewhere, or a null one, leaves the lock empty and the count untouched, so the
    // count only covers locks that hold a node.
    if (InTable(res, node)) {
        mRes = res;
        mNode = node;
        mRes->AddLock();
    }
}

CResLock::CResLock(const CRes* res) : CResLock(res, res ? res->GetRoot() : nullptr) {}

CResLock::CResLock(const CResRef& ref)
    : CResLock(ref.GetRes(), ref.GetRes() ? ref.GetRes()->GetNode(ref.GetIndex()) : nullptr)
{}

CResLock& CResLock::operator=(const CResLock& other)
{
    // The new lock is counted before the old one is released, so assigning a lock to itself never
    // lets the count drop to zero on the way.
    if (other.mNode) other.mRes->AddLock();
    const CRes* old = mNode ? mRes : nullptr;
    mRes = other.mRes;
    mNode = other.mNode;
    if (old) old->ReleaseLock();
    return *this;
}

CResLock::operator CResRef() const
{
    // A reference may keep a resource it did not make alive: counting is
    // not a change of the resource's content.
    if (!mNode) return CResRef();
    return CResRef(const_cast<CRes*>(mRes), mRes->GetOffset(mNode));
}

CResLock CResLock::DictFind(const HStrNS& key) const
{
    if (!mNode) return CResLock();
    const CResData* value = CResDictIndex::DictFind(*mRes, *mNode, key.GetItem());
    // A value of a checked table, and a reference's target, lie in the table.
    return value ? CResLock(mRes, value->Follow(), TInTable{}) : CResLock();
}

CResLock CResLock::DictKey(std::uint32_t i) const
{
    if (!mNode || mNode->GetType() != eDict || i >= mNode->GetCount()) return CResLock();
    // Pairs are stored as key, value, key, value: pair 3 has its key at child 6 and its value at
    // child 7. The key is returned as it stands, without following a reference.
    return CResLock(mRes, mNode->GetChild(2 * i));
}

// Fills one item per pair, in pair order, so that many keys can be compared without making a lock
// for each. A key that is not an id gives `other`, and an id the context does not know gives the
// item of a default name. When the capacity is too small, nothing is written.
bool CResLock::DictKeyItems(const void** items, std::uint32_t capacity, const void* other) const
{
    if (!mNode || mNode->GetType() != eDict || mNode->GetCount() > capacity) return false;
    const void* const none = HStrNS().GetItem();
    const CResContext* const context = mRes->GetContext(); // what GetID asks, read once
    const std::uint32_t pairs = mNode->GetCount();
    // The pairs' nodes lie side by side: when the first and the last are in
    // the table, so is every key between them.
    const bool spanInTable =
        pairs == 0 || (InTable(mRes, mNode->GetChild(0)) && InTable(mRes, mNode->GetChild(2 * pairs - 1)));
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const CResData* key = mNode->GetChild(2 * i);
        if (!(spanInTable || InTable(mRes, key)) || key->GetType() != eId) {
            items[i] = other;
            continue;
        }
        const HStrNS* id = context ? context->GetID(key->mValue) : nullptr;
        items[i] = id ? static_cast<const void*>(id->GetItem()) : none;
    }
    return true;
}

CResLock CResLock::DictVal(std::uint32_t i) const
{
    if (!mNode || mNode->GetType() != eDict || i >= mNode->GetCount()) return CResLock();
    return CResLock(mRes, mNode->GetChild(2 * i + 1)->Follow());
}

CResLock CResLock::ArrayVal(std::uint32_t i) const
{
    // A non-zero size field marks a binary array, whose elements are bytes in the data area and
    // not nodes, so there is no child to lock.
    if (!mNode || mNode->GetType() != eArray || mNode->GetSize() != 0 || i >= mNode->GetCount()) return CResLock();
    return CResLock(mRes, mNode->GetChild(i)->Follow());
}

std::uint32_t CResLock::AsUnsigned(std::uint32_t def) const
{
    std::uint32_t word;
    if (!mNode || !NumberWord(*mRes, *mNode, word)) return def;
    // A float is converted by value, any other number is taken as its raw word: 0xFFFFFFFF gives
    // 4294967295 here and -1 from AsInt.
    return mNode->GetType() == eFloat ? FloatToU32(WordAsFloat(word)) : word;
}

int CResLock::AsInt(int def) const
{
    std::uint32_t word;
    if (!mNode || !NumberWord(*mRes, *mNode, word)) return def;
    return mNode->GetType() == eFloat ? FloatToInt(WordAsFloat(word)) : static_cast<int>(word);
}

float CResLock::AsFloat(float def) const
{
    std::uint32_t word;
    if (!mNode || !NumberWord(*mRes, *mNode, word)) return def;
    return WordToFloat(mNode->GetType(), word);
}

bool CResLock::AsBool(bool def) const
{
    if (!mNode) return def;
    // An id counts as a truth value only if it is one of the two known names; any other id gives
    // the default.
    if (mNode->GetType() == eId) {
        const HStrNS* id = mRes->GetID(mNode->mValue);
        if (id && *id == gid_true) return true;
        if (id && *id == gid_false) return false;
        return def;
    }
    std::uint32_t word;
    if (!NumberWord(*mRes, *mNode, word)) return def;
    // The float is turned into a whole number first, and that number is tested, not the float
    // itself.
    return mNode->GetType() == eFloat ? FloatToU32(WordAsFloat(word)) != 0 : word != 0;
}

const char* CResLock::AsChar(const char* def) const
{
    if (!mNode) return def;
    switch (mNode->GetType()) {
    case eId: {
        const HStrNS* id = mRes->GetID(mNode->mValue);
        return id ? id->c_str() : def;
    }
    case eString: {
        // For a string node the count is the text length, and GetString checks that the text ends
        // exactly there.
        const char* text = mRes->GetString(mNode->mValue, mNode->GetCount());
        return text ? text : def;
    }
    case eFileId: {
        const resFileId* file = mRes->GetFile(mNode->mValue);
        if (!file) return def;
        const char* full = file->GetFullText();
        // An empty text from a file id with names means the name did not fit.
        return full[0] || file->IsEmpty() ? full : def;
    }
    default: return def;
    }
}

CResLock::HStrNS CResLock::AsStrId(const HStrNS& def) const
{
    if (!mNode) return def;
    if (mNode->GetType() == eId) {
        const HStrNS* id = mRes->GetID(mNode->mValue);
        return id ? *id : def;
    }
    if (mNode->GetType() == eString || mNode->GetType() == eFileId) {
        // Passing null as the default tells a failed read apart from a real text, so `def` is used
        // only on failure.
        const char* text = AsChar(nullptr);
        return text ? HStrNS(text) : def;
    }
    return def;
}

resFileId CResLock::AsFile(const resFileId& def) const
{
    if (!mNode) return def;
    switch (mNode->GetType()) {
    case eFileId: {
        const resFileId* file = mRes->GetFile(mNode->mValue);
        return file ? *file : def;
    }
    case eId:
    case eString: {
        const char* text = AsChar(nullptr);
        return text ? resFileId(text) : def;
    }
    default: return def;
    }
}

BinArray CResLock::AsBinArray(const BinArray& def) const
{
    if (!mNode) return def;
    // Number arrays have 4-byte elements, binary arrays carry the element size in the node. Six
    // elements of 12 bytes need 72 bytes in the data area. An empty binary array gives the
    // default, whereas an empty number array can still give a result with count 0.
    const std::uint32_t count = mNode->GetCount();
    std::uint32_t elemSize = 0;
    if (mNode->IsNumberArray())
        elemSize = 4;
    else if (mNode->IsBinaryArray() && count > 0)
        elemSize = mNode->GetSize();
    if (!elemSize) return def;
    const void* contents = mRes->GetArrayData(mNode->mValue, std::uint64_t(elemSize) * count);
    if (!contents) return def;
    // The contents pointer lies inside the resource's block, so it is good only as long as that
    // block stays in place.
    return {contents, elemSize, count};
}

namespace {

// The vector rules for N components into `out`, which holds the default.
template <std::uint32_t N> void ReadVector(const CRes& res, const CResData& node, float (&out)[N])
{
    const std::uint32_t count = node.GetCount();
    if (node.IsNumberArray()) {
        // Too few numbers leave the whole default; extra ones are ignored.
        if (count < N) return;
        const void* contents = res.GetArrayData(node.mValue, 4ull * N);
        if (!contents) return;
        std::uint32_t words[N];
        // The range check says nothing about alignment, so the words are copied out before they
        // are read.
        std::memcpy(words, contents, sizeof words);
        for (std::uint32_t k = 0; k < N; ++k) out[k] = WordToFloat(node.GetType(), words[k]);
        return;
    }
    if (node.IsBinaryArray()) {
        const std::uint64_t bytes = std::uint64_t(count) * node.GetSize();
        // Only the total size matters, not the element size: three components need 12 bytes, so
        // one element of 16 will do and two of 4 will not. The bytes are copied as floats without
        // conversion.
        if (bytes < 4ull * N) return;
        const void* contents = res.GetArrayData(node.mValue, 4ull * N);
        if (contents) std::memcpy(out, contents, 4ull * N);
        return;
    }
    if (node.GetType() == eArray && count >= N) {
        for (std::uint32_t k = 0; k < N; ++k) {
            const CResData& element = *node.GetChild(k)->Follow();
            std::uint32_t word;
            // Components are replaced one by one: with default (9, 9, 9) and elements 1, a
            // non-number and 3, the result is (1, 9, 3).
            if (NumberWord(res, element, word)) out[k] = WordToFloat(element.GetType(), word);
        }
    }
}

} // namespace

GVec2<float> CResLock::AsVec2(const GVec2<float>& def) const
{
    float v[2] = {def.x, def.y};
    if (mNode) ReadVector(*mRes, *mNode, v);
    return {v[0], v[1]};
}

GVec3<float> CResLock::AsVec3(const GVec3<float>& def) const
{
    float v[3] = {def.x, def.y, def.z};
    if (mNode) ReadVector(*mRes, *mNode, v);
    return {v[0], v[1], v[2]};
}

GVec4<float> CResLock::AsVec4(const GVec4<float>& def) const
{
    float v[4] = {def.x, def.y, def.z, def.w};
    if (mNode) ReadVector(*mRes, *mNode, v);
    return {v[0], v[1], v[2], v[3]};
}

bool CResLock::Enumerate(CRes::IEnumerate* e) const
{
    if (!mNode || !e) return false;
    // The same sequence as CRes::Enumerate, but starting at the locked node, so a part of the tree
    // can be walked alone.
    return e->OnOpen(*mNode) && mNode->Enumerate(e) && e->OnClose();
}

} // namespace qor::res
