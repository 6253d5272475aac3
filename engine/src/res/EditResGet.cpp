// Cell handles: typed reads with defaults and deep comparison of subtrees.
#include <cmath>
#include <cstring>

#include "ResNumbers.h"
#include "res/EditRes.h"
#include "res/resGID.h"

namespace qor::res {

namespace {

// The target of a handle for reading, or null: empty handles, stale indices,
// references without a path and references that name nothing read nothing.
const TEditCell* ReadTarget(const EditResRef& h)
{
    const TEditCell* cell = h.GetCell();
    if (!cell || (cell->IsRef() && !cell->IsRefWithPath())) return nullptr;
    return h.GetTargetCell();
}

// The scalar bits of a number cell: its value, or a typed array's first element.
bool NumberBits(const EditRes& res, const TEditCell& c, std::uint32_t& bits)
{
    if (!c.IsNumber()) return false;
    // A count of 0 marks a single number kept in mValue itself; with any other count mValue is the
    // position of the first element in mTypedArrayData.
    if (c.mCount == 0) {
        bits = c.mValue;
        return true;
    }
    if (c.mValue >= res.mTypedArrayData.size()) return false;
    bits = res.mTypedArrayData[c.mValue];
    return true;
}

const char* TextOf(const EditRes& res, const TEditCell& c)
{
    // The sum is taken in 64 bits so that it can't wrap, and >= keeps one byte after the text
    // inside the pool for its terminator: in a pool of 6 bytes a text at 0 of length 5 passes and
    // one of length 6 gives null.
    if (std::uint64_t(c.mValue) + c.mCount >= res.mStrData.size()) return nullptr;
    return res.mStrData.data() + c.mValue;
}

// Elements [first, first + n) of a typed array, when they lie in the pool.
const std::uint32_t* TypedWords(const EditRes& res, const TEditCell& c, std::uint32_t n)
{
    // Elements have no terminator, so an extent that ends exactly at the pool's end is accepted.
    // The cell's whole count must fit, not just the n words asked for.
    if (!c.IsTypedArray() || c.mCount < n || std::uint64_t(c.mValue) + c.mCount > res.mTypedArrayData.size())
        return nullptr;
    return res.mTypedArrayData.data() + c.mValue;
}

const dtl::vector<unsigned char>* BlockOf(const EditRes& res, const TEditCell& c)
{
    // The block may be longer than mCount elements of mParam bytes, so callers take the length
    // from the cell and not from the block.
    if (!c.IsBinArray() || c.mValue >= res.mRawData.size()) return nullptr;
    const auto& block = res.mRawData[c.mValue];
    return std::uint64_t(c.mCount) * c.mParam <= block.size() ? &block : nullptr;
}

// Fills out from one of three layouts: a typed array, a binary block or a plain array of cells.
// Surplus elements are ignored and too few make it fail. After false, out may be unset, so callers
// fall back to their default as a whole.
template <unsigned N> bool ReadFloats(const EditResRef& h, float* out, const float* def)
{
    const TEditCell* c = ReadTarget(h);
    if (!c) return false;
    const EditRes& res = *h.mBase;
    if (const std::uint32_t* w = TypedWords(res, *c, N)) {
        for (unsigned i = 0; i < N; ++i) {
            // The words carry no type of their own, so the cell's type decides: 0xFFFFFFFF gives
            // -1 in an int array and 4294967296, the nearest float, in an unsigned one.
            if (c->mType == TEditCell::kTypeFloat)
                out[i] = detail::WordAsFloat(w[i]);
            else if (c->mType == TEditCell::kTypeInt)
                out[i] = static_cast<float>(static_cast<std::int32_t>(w[i]));
            else
                out[i] = static_cast<float>(w[i]);
        }
        return true;
    }
    if (const auto* block = BlockOf(res, *c)) {
        // The test counts bytes, not elements: three floats need 12 bytes, whether stored as 3
        // elements of 4 or as 12 of 1. The bytes are taken as floats as they lie, without
        // conversion.
        if (std::uint64_t(c->mCount) * c->mParam < 4u * N) return false;
        std::memcpy(out, block->data(), 4u * N);
        return true;
    }
    if (c->IsPlainArray() && c->mCount >= N && c->WordCount() >= N) {
        // Each element is read through its own handle, so references are followed and a non-number
        // falls back alone: the cells 1, "x", 3 with the default (7, 8, 9) give (1, 8, 3).
        for (unsigned i = 0; i < N; ++i) out[i] = EditResRef(h.mBase, c->Value(i)).AsFloat(def[i]);
        return true;
    }
    return false;
}

} // namespace

unsigned EditResRef::AsUnsigned(unsigned def) const
{
    const TEditCell* c = ReadTarget(*this);
    std::uint32_t bits = 0;
    if (!c || !NumberBits(*mBase, *c, bits)) return def;
    // Only floats are converted; int bits pass unchanged, so an int of -1 reads as 4294967295.
    return c->mType == TEditCell::kTypeFloat ? detail::FloatToU32(detail::WordAsFloat(bits)) : bits;
}

int EditResRef::AsInt(int def) const
{
    const TEditCell* c = ReadTarget(*this);
    std::uint32_t bits = 0;
    if (!c || !NumberBits(*mBase, *c, bits)) return def;
    return c->mType == TEditCell::kTypeFloat ? detail::FloatToInt(detail::WordAsFloat(bits)) : static_cast<int>(bits);
}

float EditResRef::AsFloat(float def) const
{
    const TEditCell* c = ReadTarget(*this);
    std::uint32_t bits = 0;
    if (!c || !NumberBits(*mBase, *c, bits)) return def;
    if (c->mType == TEditCell::kTypeFloat) return detail::WordAsFloat(bits);
    if (c->mType == TEditCell::kTypeInt) return static_cast<float>(static_cast<std::int32_t>(bits));
    return static_cast<float>(bits);
}

bool EditResRef::AsBool(bool def) const
{
    const TEditCell* c = ReadTarget(*this);
    if (!c) return def;
    if (c->mType == TEditCell::kTypeId) {
        if (const HStrNS* id = mBase->mContext.GetID(c->mValue)) {
            if (*id == gid_true) return true;
            if (*id == gid_false) return false;
        }
        return def;
    }
    // def travels as 1 or 0, so a string or container, which AsUnsigned can't read, comes back as
    // def.
    return AsUnsigned(def ? 1u : 0u) != 0;
}

// The pointer returned is not a copy: for a string it points into mStrData, so it must not be kept
// across changes to that pool. Numbers aren't formatted as text; they give def.
const char* EditResRef::AsChar(const char* def) const
{
    const TEditCell* c = ReadTarget(*this);
    if (!c) return def;
    switch (c->mType) {
    case TEditCell::kTypeId:
        if (const HStrNS* id = mBase->mContext.GetID(c->mValue)) return id->c_str();
        return def;
    case TEditCell::kTypeString:
        if (const char* text = TextOf(*mBase, *c)) return text;
        return def;
    case TEditCell::kTypeFileId:
        if (const resFileId* file = mBase->mContext.GetFile(c->mValue)) return file->GetFullText();
        return def;
    default: return def;
    }
}

EditResRef::HStrNS EditResRef::AsStrId(const HStrNS& def) const
{
    const TEditCell* c = ReadTarget(*this);
    if (!c) return def;
    switch (c->mType) {
    case TEditCell::kTypeId:
        if (const HStrNS* id = mBase->mContext.GetID(c->mValue)) return *id;
        return def;
    case TEditCell::kTypeString:
    case TEditCell::kTypeFileId:
        // Asking with a null default tells a failed read from real text, so an empty string gives
        // an id made from empty text, not def.
        if (const char* text = AsChar(nullptr)) return HStrNS(text);
        return def;
    default: return def;
    }
}

resFileId EditResRef::AsFile(const resFileId& def) const
{
    const TEditCell* c = ReadTarget(*this);
    if (!c) return def;
    if (c->mType == TEditCell::kTypeFileId) {
        if (const resFileId* file = mBase->mContext.GetFile(c->mValue)) return *file;
        return def;
    }
    if (c->mType == TEditCell::kTypeId || c->mType == TEditCell::kTypeString) {
        if (const char* text = AsChar(nullptr)) return resFileId(text);
    }
    return def;
}

GVec2<float> EditResRef::AsVec2(const GVec2<float>& def) const
{
    // def is spread into an array to supply defaults for single elements of a plain array; v is
    // read only after ReadFloats has succeeded.
    float d[2] = {def.x, def.y}, v[2];
    return ReadFloats<2>(*this, v, d) ? GVec2<float>(v[0], v[1]) : def;
}

GVec3<float> EditResRef::AsVec3(const GVec3<float>& def) const
{
    float d[3] = {def.x, def.y, def.z}, v[3];
    return ReadFloats<3>(*this, v, d) ? GVec3<float>(v[0], v[1], v[2]) : def;
}

GVec4<float> EditResRef::AsVec4(const GVec4<float>& def) const
{
    float d[4] = {def.x, def.y, def.z, def.w}, v[4];
    return ReadFloats<4>(*this, v, d) ? GVec4<float>(v[0], v[1], v[2], v[3]) : def;
}

// ---- Deep comparison ------------------------------------------------------------------------

namespace {

// The pairs of cells whose comparison is under way through a followed
// reference: meeting one again means both sides loop the same way.
struct TComparing {
    std::uint32_t mA;
    std::uint32_t mB;
    const TComparing* mUp;
    std::uint32_t mDepth;
};

constexpr std::uint32_t kMaxFollowDepth = 256;

bool Equal(const EditRes& res, std::uint32_t a, std::uint32_t b, const TComparing* chain);

bool EqualChildren(const EditRes& res, const TEditCell& ca, const TEditCell& cb, std::uint32_t words,
                   const TComparing* chain)
{
    // Children are compared by position, so two dictionaries with the same pairs in another order
    // are unequal. The word counts are checked first because mCount alone doesn't prove that so
    // many child words exist.
    if (ca.WordCount() < words || cb.WordCount() < words) return false;
    for (std::uint32_t i = 0; i < words; ++i)
        if (!Equal(res, ca.Words()[i], cb.Words()[i], chain)) return false;
    return true;
}

bool EqualTargets(const EditRes& res, const TEditCell& ca, const TEditCell& cb, const TComparing* chain)
{
    if (ca.mType != cb.mType) return false;
    switch (ca.mType) {
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat: {
        if (ca.mCount != cb.mCount) return false;
        if (ca.mCount == 0) {
            // Single floats are compared by value, so 0.0 equals -0.0 although their bits differ;
            // typed arrays are compared bit by bit.
            if (ca.mType == TEditCell::kTypeFloat)
                return detail::WordAsFloat(ca.mValue) == detail::WordAsFloat(cb.mValue);
            return ca.mValue == cb.mValue;
        }
        const std::uint32_t* wa = TypedWords(res, ca, ca.mCount);
        const std::uint32_t* wb = TypedWords(res, cb, cb.mCount);
        return wa && wb && std::memcmp(wa, wb, std::size_t(ca.mCount) * 4) == 0;
    }
    case TEditCell::kTypeString: {
        if (ca.mCount != cb.mCount) return false;
        const char* ta = TextOf(res, ca);
        const char* tb = TextOf(res, cb);
        return ta && tb && std::memcmp(ta, tb, ca.mCount) == 0;
    }
    case TEditCell::kTypeId: {
        // Indices are resolved before comparing, and one that the context doesn't know makes the
        // cells unequal, even if both sides fail.
        const auto* ia = res.mContext.GetID(ca.mValue);
        const auto* ib = res.mContext.GetID(cb.mValue);
        return ia && ib && *ia == *ib;
    }
    case TEditCell::kTypeFileId: {
        const auto* fa = res.mContext.GetFile(ca.mValue);
        const auto* fb = res.mContext.GetFile(cb.mValue);
        return fa && fb && *fa == *fb;
    }
    case TEditCell::kTypeDict:
        if ((ca.mParam == 0) != (cb.mParam == 0) || ca.mCount != cb.mCount) return false;
        return EqualChildren(res, ca, cb, 2 * ca.mCount, chain);
    case TEditCell::kTypeArray:
        if (ca.IsBinArray() != cb.IsBinArray() || ca.mCount != cb.mCount) return false;
        if (ca.IsBinArray()) {
            if (ca.mParam != cb.mParam) return false;
            if (ca.mValue == cb.mValue) return true;
            const auto* ba = BlockOf(res, ca);
            const auto* bb = BlockOf(res, cb);
            const std::size_t bytes = std::size_t(ca.mCount) * ca.mParam;
            // A block too short for its cell makes the arrays unequal. Zero bytes are settled
            // without memcmp, since an empty block may have no data pointer to give.
            return ba && bb && (bytes == 0 || std::memcmp(ba->data(), bb->data(), bytes) == 0);
        }
        return EqualChildren(res, ca, cb, ca.mCount, chain);
    case TEditCell::kTypeFunction: {
        const FnHnd* fa = res.mContext.GetFn(ca.mParam);
        const FnHnd* fb = res.mContext.GetFn(cb.mParam);
        if (!fa || !fb || fa->mName != fb->mName || ca.mCount != cb.mCount) return false;
        return EqualChildren(res, ca, cb, ca.mCount, chain);
    }
    case TEditCell::kTypeRef:
        // Only references without a path get here (the others were followed).
        return true;
    default: return false; // null cells are equal to nothing, not even each other
    }
}

bool Equal(const EditRes& res, std::uint32_t a, std::uint32_t b, const TComparing* chain)
{
    if (a == b) return true;
    const TEditCell* ca = res.GetCell(a);
    const TEditCell* cb = res.GetCell(b);
    if (!ca || !cb) return false;
    TComparing link{a, b, chain, chain ? chain->mDepth : 0};
    if (ca->IsRefWithPath() || cb->IsRefWithPath()) {
        // This pair is already being compared further up, so it counts as equal here and the outer
        // comparison decides. Without this, two structures that loop alike would run into the
        // depth limit and come out unequal.
        for (const TComparing* c = chain; c; c = c->mUp)
            if (c->mA == a && c->mB == b) return true;
        // Only followed references add depth, not plain nesting. The first followed pair has depth
        // 1, so 256 nested ones pass and the 257th makes the comparison unequal.
        if (++link.mDepth > kMaxFollowDepth) return false;
        std::uint32_t ta = 0, tb = 0;
        if (!res._Target(a, ta) || !res._Target(b, tb)) return false;
        if (ta == tb) return true;
        ca = res.GetCell(ta);
        cb = res.GetCell(tb);
        chain = &link;
    }
    return EqualTargets(res, *ca, *cb, chain);
}

} // namespace

bool EditResRef::operator==(const EditResRef& other) const
{
    // Handles of different resources are unequal even when their contents match, and two empty
    // handles are equal. Otherwise content counts, so equal handles need not name the same cell.
    if (mBase != other.mBase) return false;
    if (!mBase || mOffset == other.mOffset) return true;
    return Equal(*mBase, mOffset, other.mOffset, nullptr);
}

} // namespace qor::res
