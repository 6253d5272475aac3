// Property tables as resource dictionaries: the writer (in full or as
// changes against the peer's mirror) and the reader.
#include <cstring>
#include <new>

#include "NetPropVectors.h"
#include "res/EditRes.h"
#include "vyn/net/msg/NetPropGID.h"
#include "vyn/net/msg/NetData.h"

namespace qor::vyn {

using res::EditResRef;

// Named, not anonymous: the library builds as one unit with its neighbours.
namespace netimpl::dict {

using HStr = TStrId;

// Key and type names of the typed values.
struct TNames {
    const HStr& mType = gid__T_;
    const HStr& mValue = gid_v;
    const HStr& mLow = gid_L;
    const HStr& mHigh = gid_H;
    const HStr& mBool = gid_bool;
    const HStr& mUInt16 = gid_uint16;
    const HStr& mInt16 = gid_int16;
    const HStr& mUInt8 = gid_uint8;
    const HStr& mInt8 = gid_int8;
    const HStr& mUInt64 = gid_uint64;
    const HStr& mInt64 = gid_int64;
    const HStr& mNetId = gid_vynNetInt64;
    const HStr& mTable = gid_proptable;
    const HStr& mVector = gid_vector;
    const HStr& mStrId = gid_StrId;
    const HStr& mFloat = gid_float;
    const HStr& mUInt32 = gid_uint32;
    const HStr& mInt32 = gid_int32;

    // The builders of the value types the writer tells apart, looked up once
    // per conversion: IsPropTypeOf reaches a guarded static on every call,
    // and the writer asks several of them for every entry.
    template <class T> static const CPropTypeBuilderBase* Of() { return &CPropTypeBuilder<T>::Get(); }
    const CPropTypeBuilderBase* const mTableType = Of<CPropTable>();
    const CPropTypeBuilderBase* const mStrIdType = Of<HStr>();
    const CPropTypeBuilderBase* const mFloatType = Of<float>();
    const CPropTypeBuilderBase* const mUInt32Type = Of<unsigned int>();
    const CPropTypeBuilderBase* const mInt32Type = Of<int>();
    const CPropTypeBuilderBase* const mBoolType = Of<bool>();
    const CPropTypeBuilderBase* const mUInt16Type = Of<unsigned short>();
    const CPropTypeBuilderBase* const mInt16Type = Of<short>();
    const CPropTypeBuilderBase* const mUInt8Type = Of<unsigned char>();
    const CPropTypeBuilderBase* const mInt8Type = Of<signed char>();
    const CPropTypeBuilderBase* const mUInt64Type = Of<unsigned long long>();
    const CPropTypeBuilderBase* const mInt64Type = Of<long long>();
    const CPropTypeBuilderBase* const mNetIdType = Of<vynNetInt64>();
    // Types that travel as a plain pair or a fixed typed value: never one of
    // the exchanged vectors.
    bool IsScalar(const CPropTypeBuilderBase* b) const
    {
        return b == mInt32Type || b == mUInt32Type || b == mFloatType || b == mBoolType || b == mUInt16Type ||
               b == mInt16Type || b == mUInt8Type || b == mInt8Type || b == mUInt64Type || b == mInt64Type ||
               b == mNetIdType;
    }
};

// ---------------------------------------------------------------- writing

// Adds key → value to the dictionary. A key the dictionary holds already
// (one name under two value types) keeps its first pair, as dictionaries
// do; that is not a failure.
bool Added(EditResRef& dict, const HStr& key, bool added)
{
    if (added) return true;
    res::EditRes* base = dict.GetBase();
    const EditResRef probe = base ? base->Create(key) : EditResRef();
    return !probe.IsEmpty() && !dict.Find(probe).IsEmpty();
}

// The names the writer has put into one dictionary that started empty, as
// long as they are few: a name not among them is new to the dictionary, and
// its pair is appended without the dictionary's search for an equal key
// (keys are equal exactly when their name items are).
class CNewKeys {
public:
    explicit CNewKeys(bool usable) : mUsable(usable) {}

    // Whether the pair about to be added under `name` is certainly the
    // first of its key; the name counts as added from now on.
    bool Take(const HStr& name)
    {
        const void* item = name.GetItem();
        if (!mUsable || !item) return false;
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item)) * 0x9E3779B97F4A7C15ull;
        for (std::uint32_t s = static_cast<std::uint32_t>(h >> 57);; s = (s + 1u) & (kSlots - 1u)) {
            if (mSlots[s] == item) return false;
            if (!mSlots[s]) {
                // Past the limit nothing more is recorded, so nothing more
                // can be known to be new.
                if (mUsed == kMaxKeys) return mUsable = false;
                mSlots[s] = item;
                ++mUsed;
                return true;
            }
        }
    }

private:
    static constexpr std::uint32_t kSlots = 128; // a power of two; 2^7 matches the hash's top 7 bits
    static constexpr std::uint32_t kMaxKeys = 64;
    bool mUsable;
    std::uint32_t mUsed = 0;
    const void* mSlots[kSlots] = {};
};

bool AddPairCell(EditResRef& dict, const HStr& key, const EditResRef& value, bool isNew = false)
{
    if (value.IsEmpty()) return false;
    if (!isNew) return Added(dict, key, bool(dict.AddPair(key, value)));
    const EditResRef k = dict.GetBase()->Create(key);
    return Added(dict, key, !k.IsEmpty() && dict.AppendNewPair(k, value));
}

// A plain pair: the key's cell is made before the value's, so names enter
// the resource's id table in the order they are read.
template <class V> bool AddPlainPair(EditResRef& dict, const HStr& key, const V& value, bool isNew)
{
    res::EditRes* base = dict.GetBase();
    if (!isNew || !base) return Added(dict, key, bool(dict.AddPair(key, value)));
    const EditResRef k = base->Create(key);
    const EditResRef v = base->Create(value);
    return Added(dict, key, !k.IsEmpty() && !v.IsEmpty() && dict.AppendNewPair(k, v));
}

template <class V> EditResRef Cell(EditResRef& dict, const V& value) { return dict.GetBase()->Create(value); }

// A halves dictionary { "L": low 32 bits, "H": high 32 bits }.
EditResRef Halves(EditResRef& any, const TNames& n, std::uint64_t value)
{
    EditResRef halves = Cell(any, res::Dict());
    if (halves.IsEmpty()) return halves;
    const auto low = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint32_t>(value >> 32);
    if (!halves.AddPair(n.mLow, low) || !halves.AddPair(n.mHigh, high)) return EditResRef();
    return halves;
}

// The typed value { "_T_": typeName, valueKey: value }.
EditResRef Typed(EditResRef& any, const TNames& n, const HStr& typeName, const HStr& valueKey, const EditResRef& value)
{
    EditResRef typed = Cell(any, res::Dict());
    if (typed.IsEmpty() || value.IsEmpty()) return EditResRef();
    if (!typed.AddPair(n.mType, typeName) || !typed.AddPair(valueKey, value)) return EditResRef();
    return typed;
}

std::uint32_t SignExtended(int value) { return static_cast<std::uint32_t>(value); }

// The array of a vector's elements; the empty handle when it cannot be made.
template <class E> EditResRef VectorArray(EditResRef& any, const TNames& n, const dtl::vector<E>& v)
{
    EditResRef array = Cell(any, res::Array());
    if (array.IsEmpty()) return array;
    for (const E& e : v) {
        EditResRef cell;
        if constexpr (std::is_same_v<E, HStr>)
            cell = Cell(any, e);
        else if constexpr (std::is_same_v<E, float>)
            cell = Cell(any, e);
        else if constexpr (std::is_same_v<E, int>)
            cell = Cell(any, e);
        else if constexpr (std::is_same_v<E, unsigned int>)
            cell = Cell(any, e);
        else if constexpr (std::is_same_v<E, bool>)
            cell = Cell(any, e ? 1u : 0u);
        else if constexpr (std::is_same_v<E, short> || std::is_same_v<E, signed char>)
            cell = Cell(any, SignExtended(e));
        else if constexpr (std::is_same_v<E, unsigned short> || std::is_same_v<E, unsigned char>)
            cell = Cell(any, static_cast<unsigned int>(e));
        else if constexpr (std::is_same_v<E, vynNetInt64>)
            cell = Halves(any, n, static_cast<std::uint64_t>(e.Get()));
        if (cell.IsEmpty() || !array.Add(cell)) return EditResRef();
    }
    return array;
}

template <class E> const HStr& ElementName(const TNames& n)
{
    if constexpr (std::is_same_v<E, HStr>)
        return n.mStrId;
    else if constexpr (std::is_same_v<E, float>)
        return n.mFloat;
    else if constexpr (std::is_same_v<E, unsigned int>)
        return n.mUInt32;
    else if constexpr (std::is_same_v<E, int>)
        return n.mInt32;
    else if constexpr (std::is_same_v<E, bool>)
        return n.mBool;
    else if constexpr (std::is_same_v<E, unsigned short>)
        return n.mUInt16;
    else if constexpr (std::is_same_v<E, short>)
        return n.mInt16;
    else if constexpr (std::is_same_v<E, unsigned char>)
        return n.mUInt8;
    else if constexpr (std::is_same_v<E, signed char>)
        return n.mInt8;
    else
        return n.mNetId;
}

// The pair value of one scalar or vector entry; the empty handle for a type
// that cannot be converted (or when the tree cannot grow).
EditResRef ValueCell(EditResRef& dict, const TNames& n, const CPropType* type, const void* value)
{
    const CPropTypeBuilderBase* b = type->mBuilder;
    if (b == n.mBoolType)
        return Typed(dict, n, n.mBool, n.mValue, Cell(dict, *static_cast<const bool*>(value) ? 1u : 0u));
    if (b == n.mUInt16Type)
        return Typed(dict, n, n.mUInt16, n.mValue,
                     Cell(dict, static_cast<unsigned int>(*static_cast<const unsigned short*>(value))));
    if (b == n.mInt16Type)
        return Typed(dict, n, n.mInt16, n.mValue, Cell(dict, static_cast<int>(*static_cast<const short*>(value))));
    if (b == n.mUInt8Type)
        return Typed(dict, n, n.mUInt8, n.mValue,
                     Cell(dict, static_cast<unsigned int>(*static_cast<const unsigned char*>(value))));
    if (b == n.mInt8Type)
        return Typed(dict, n, n.mInt8, n.mValue, Cell(dict, SignExtended(*static_cast<const signed char*>(value))));
    if (b == n.mUInt64Type || b == n.mInt64Type || b == n.mNetIdType) {
        std::uint64_t bits;
        std::memcpy(&bits, value, sizeof bits); // the id's halves lie low first: its 64-bit value
        const HStr& name = b == n.mNetIdType ? n.mNetId : b == n.mInt64Type ? n.mInt64 : n.mUInt64;
        return Typed(dict, n, name, n.mValue, Halves(dict, n, bits));
    }
    EditResRef result;
    (void)VisitVectorType(type, [&]<class E>() {
        const auto& v = *static_cast<const dtl::vector<E>*>(value);
        result = Typed(dict, n, n.mVector, ElementName<E>(n), VectorArray(dict, n, v));
    });
    return result;
}

// Adds the pair of one entry that is not a nested table; false for a type
// that cannot be converted or a dictionary that cannot grow.
bool AddEntry(EditResRef& dict, const TNames& n, const HStr& name, const CPropType* type, const void* value, bool isNew)
{
    const CPropTypeBuilderBase* b = type->mBuilder;
    if (b == n.mFloatType) return AddPlainPair(dict, name, *static_cast<const float*>(value), isNew);
    if (b == n.mUInt32Type) return AddPlainPair(dict, name, *static_cast<const unsigned int*>(value), isNew);
    if (b == n.mInt32Type) return AddPlainPair(dict, name, *static_cast<const int*>(value), isNew);
    if (b == n.mStrIdType) return AddPlainPair(dict, name, *static_cast<const HStr*>(value), isNew);
    return AddPairCell(dict, name, ValueCell(dict, n, type, value), isNew);
}

// Whether n bytes at a and b are equal; the usual value sizes without a
// library call, since the writer compares every entry with its mirror.
[[gnu::always_inline]] inline bool SameBytes(const void* a, const void* b, std::uint32_t n)
{
    if (n == 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    if (n == 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x == y;
    }
    return std::memcmp(a, b, n) == 0;
}

// What the mirror tells of an entry without a search.
enum class EMirrorAnswer {
    eAsk,  // not told: ComparedWithReference decides
    eSame, // the value need not go out
    eSent, // the value goes out; the mirror has taken it and is flagged
};

// The comparison of a scalar or a name held in the table itself, made
// without a search when the mirror's entry i has the entry's own record and
// leads its name (so the search would find that very entry). It answers as
// ComparedWithReference does: a name by its item whatever its flag, a number
// by its bytes unless it is flagged.
[[gnu::always_inline]] inline EMirrorAnswer AgainstMirror(const ptable& own, std::uint32_t i, const CPropType* type,
                                                          const void* value, ptable& mirror, const TNames& n)
{
    ptable_raw& m = mirror.mRaw;
    if (i >= m.mCount || m.entry(i)->mDef != own.mRaw.entry(i)->mDef || type->mKind == CPropType::ePointer)
        return EMirrorAnswer::eAsk;
    const CPropTypeBuilderBase* b = type->mBuilder;
    void* kept = m.slot(i);
    bool same;
    if (b == n.mStrIdType)
        same = static_cast<const HStr*>(kept)->GetItem() == static_cast<const HStr*>(value)->GetItem();
    else if (n.IsScalar(b))
        same = own.mRaw.entry(i)->mFlags == 0 && SameBytes(kept, value, type->mValueSize);
    else if (IsExchangedVector(type)) {
        // A vector equal to the mirror's element by element stays home
        // without the search; one that differs takes the merge's way.
        if (!mirror.leads_name(i)) return EMirrorAnswer::eAsk;
        bool equal = false;
        (void)VisitVectorType(type, [&]<class E>() {
            const auto& a = *static_cast<const dtl::vector<E>*>(kept);
            const auto& v = *static_cast<const dtl::vector<E>*>(value);
            equal = a.size() == v.size();
            for (std::uint32_t k = 0; equal && k < v.size(); ++k) equal = SameElement(a[k], v[k]);
        });
        return equal ? EMirrorAnswer::eSame : EMirrorAnswer::eAsk;
    } else
        return EMirrorAnswer::eAsk;
    if (!mirror.leads_name(i)) return EMirrorAnswer::eAsk;
    if (same) return EMirrorAnswer::eSame;
    DirectOf(type)->Copy(kept, value);
    m.entry(i)->mFlags = 1;
    return EMirrorAnswer::eSent;
}

// Decides whether entry i of `table` goes out against `reference`, bringing
// the reference up to date. For a nested table, `nestedRef` receives the
// nested reference (null: the caller makes a new one and appends it).
bool ComparedWithReference(CPropTable& table, std::uint32_t i, const CPropType* type, const void* value,
                           const TPropName& name, CPropTable& reference, CPropTable*& nestedRef, const TNames& n)
{
    const CPropType* direct = DirectOf(type);
    std::uint32_t r = reference.Find(name, direct);
    const CPropTypeBuilderBase* b = type->mBuilder;

    if (b == n.mTableType) {
        nestedRef = nullptr;
        if (r != CPropTable::INVALID_PROPERTY) {
            const void* slot = static_cast<const CPropTableConst&>(reference).GetValuePtr(r);
            nestedRef = static_cast<CPropTable*>(const_cast<void*>(slot));
        }
        return true;
    }
    if (r == CPropTable::INVALID_PROPERTY) {
        // The mirror learns the entry with the type's default: a later
        // conversion sends the value once more unless it is the default.
        const TPropName own = name; // `name` may lie in the registry that the append grows
        (void)AppendDefault(reference, own, direct);
        return true;
    }
    void* mirror = nullptr;
    const ptable_raw& mirrorRaw = reference.GetPTable()->mRaw;
    if (r < mirrorRaw.mCount && mirrorRaw.entry(r)->mDef == table.GetPTable()->mRaw.entry(i)->mDef) {
        // The mirror's entry has the entry's own record (a cloned mirror
        // always does): the same type, so its slot is read without asking
        // the registry for the type again.
        mirror = mirrorRaw.slot(r);
        if (type->mKind == CPropType::ePointer) std::memcpy(&mirror, mirrorRaw.slot(r), sizeof mirror);
    } else {
        mirror = const_cast<void*>(static_cast<const CPropTableConst&>(reference).GetValuePtr(r));
    }
    if (!mirror) return true; // a pointer entry without a variable: nothing to compare with
    if (b == n.mStrIdType) {
        if (static_cast<const HStr*>(mirror)->GetItem() == static_cast<const HStr*>(value)->GetItem()) return false;
        direct->Copy(mirror, value);
        reference.GetPTable()->mRaw.entry(r)->mFlags = 1;
        return true;
    }
    if (!n.IsScalar(b) && IsExchangedVector(type)) {
        bool differs = false;
        (void)CNetData::MergeVectorsInPropTable(table.GetDef(i), &reference, table, r, i, &differs);
        return differs;
    }
    if (table.GetFlags(i) == 0 && SameBytes(mirror, value, direct->mValueSize)) return false;
    direct->Copy(mirror, value);
    reference.GetPTable()->mRaw.entry(r)->mFlags = 1;
    return true;
}

bool WriteTable(EditResRef& dict, CPropTable& table, CPropTable* reference, bool* changed, const TNames& n, int depth)
{
    if (depth > CNetData::kMaxTableDepth) {
        if (changed) *changed = true;
        return false;
    }
    bool result = true;
    const std::uint32_t count = table.GetSize();
    const CPropHolder* holder = CPropDef::mHolder;
    const res::TEditCell* target = dict.GetTargetCell();
    CNewKeys newKeys(target && target->mCount == 0);
    for (std::uint32_t i = 0; i < count && result; ++i) {
        // The entry's type, value and name from one look at the registry
        // (the table's accessors would look its record up once each).
        const ptable_raw& raw = table.GetPTable()->mRaw;
        const CPropHolder::TPropInfo* info = holder && i < raw.mCount ? &holder->GetInfo(raw.entry(i)->mDef) : nullptr;
        const CPropType* type = info ? info->mType : nullptr;
        const void* value = type ? raw.slot(i) : nullptr;
        if (type && type->mKind == CPropType::ePointer) {
            const void* variable; // a pointer entry holds the address of its variable
            std::memcpy(&variable, value, sizeof variable);
            value = variable;
        }
        ptable* mirror = reference ? reference->GetPTable() : nullptr;
        const EMirrorAnswer told = type && value && mirror
                                       ? AgainstMirror(*table.GetPTable(), i, type, value, *mirror, n)
                                       : EMirrorAnswer::eAsk;
        // An unchanged entry that is clean already: nothing to do.
        if (told == EMirrorAnswer::eSame && raw.entry(i)->mFlags == 0) continue;
        if (type && value) {
            CPropTable* nestedRef = nullptr;
            // The comparison reads the name in the registry's record; a write
            // takes a copy, read afresh, since registering a name (which the
            // comparison and the write may do) can move the registry.
            const bool write =
                !reference || (told != EMirrorAnswer::eAsk ? told == EMirrorAnswer::eSent
                                                           : ComparedWithReference(table, i, type, value, info->mName,
                                                                                   *reference, nestedRef, n));
            const TPropName name = write ? table.GetName(i) : TPropName();
            if (write && type->mBuilder == n.mTableType) {
                CPropTable nested = *static_cast<const CPropTable*>(value);
                CPropTable freshRef;
                const bool missing = reference && !nestedRef;
                if (missing) nestedRef = &freshRef;
                EditResRef sub = Cell(dict, res::Dict());
                bool nestedChanged = false;
                const bool ok = !sub.IsEmpty() && WriteTable(sub, nested, nestedRef, &nestedChanged, n, depth + 1);
                if (!ok) {
                    result = false;
                    if (changed) *changed = true;
                } else {
                    if (missing) (void)reference->AddDef(CPropDef(name, PropTypeOf<CPropTable>()), &freshRef);
                    if (nestedChanged) {
                        const bool isNew = newKeys.Take(name);
                        result = AddPairCell(dict, name, Typed(dict, n, n.mTable, n.mValue, sub), isNew);
                        if (changed) *changed = true;
                    }
                }
            } else if (write) {
                result = AddEntry(dict, n, name, type, value, newKeys.Take(name));
                if (changed) *changed = true;
            }
        }
        // The table's own block may have moved: a nested write can append to
        // a reference that is this very table.
        if (i < table.GetSize()) table.GetPTable()->mRaw.entry(i)->mFlags = 0;
    }
    return result;
}

// ---------------------------------------------------------------- reading

// What the reader does with each value it reads.
enum class EReadMode {
    eAppend, // appends every entry (vectors replace an entry of their name)
    eCheck,  // writes nothing: only says whether the dictionary reads whole
    eMerge,  // merges every entry into the table as MergePropTables would
};

// The plain pairs of a dictionary's top level as the check read them, so
// that the merge after it takes them without reading the dictionary again.
// Only a dictionary of few plain pairs is kept; any other is read twice.
class CCheckedPairs {
public:
    CCheckedPairs() = default;
    CCheckedPairs(const CCheckedPairs&) = delete;
    CCheckedPairs& operator=(const CCheckedPairs&) = delete;
    ~CCheckedPairs()
    {
        for (std::uint32_t k = 0; k < mCount; ++k) At(k).~TPair();
    }

    void Start(std::uint32_t count) { mUsable = count <= kMaxPairs; }
    void Drop() { mUsable = false; }
    [[nodiscard]] bool Usable() const { return mUsable; }

    template <class T> void Add(const HStr& name, const T& value)
    {
        if (!mUsable || mCount == kMaxPairs) return Drop();
        TPair* pair = new (&mPairs[mCount++]) TPair{name, HStr(), 0u, 0, 0.0f, EKind::eUnsigned};
        if constexpr (std::is_same_v<T, unsigned int>)
            pair->mUnsigned = value;
        else if constexpr (std::is_same_v<T, int>)
            pair->mInt = value, pair->mKind = EKind::eInt;
        else if constexpr (std::is_same_v<T, float>)
            pair->mFloat = value, pair->mKind = EKind::eFloat;
        else
            pair->mId = value, pair->mKind = EKind::eId;
    }

    // Merges the pairs in the order they were read; false when memory runs
    // out, as the merge of the dictionary would be.
    template <class F> bool Merge(F&& put) const
    {
        for (std::uint32_t k = 0; k < mCount; ++k) {
            const TPair& p = At(k);
            bool ok = false;
            switch (p.mKind) {
            case EKind::eUnsigned: ok = put(p.mName, p.mUnsigned); break;
            case EKind::eInt: ok = put(p.mName, p.mInt); break;
            case EKind::eFloat: ok = put(p.mName, p.mFloat); break;
            case EKind::eId: ok = put(p.mName, p.mId); break;
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    enum class EKind : std::uint8_t { eUnsigned, eInt, eFloat, eId };
    struct TPair {
        HStr mName;
        HStr mId;
        unsigned int mUnsigned;
        int mInt;
        float mFloat;
        EKind mKind;
    };
    // Raw room: a pair is built only when it is read.
    struct alignas(TPair) TRoom {
        unsigned char mBytes[sizeof(TPair)];
    };
    TPair& At(std::uint32_t k) { return *std::launder(reinterpret_cast<TPair*>(&mPairs[k])); }
    const TPair& At(std::uint32_t k) const { return *std::launder(reinterpret_cast<const TPair*>(&mPairs[k])); }

    static constexpr std::uint32_t kMaxPairs = 64;
    bool mUsable = false;
    std::uint32_t mCount = 0;
    TRoom mPairs[kMaxPairs];
};

struct TReader {
    const TNames& mNames;
    EReadMode mMode;
    CCheckedPairs* mPairs = nullptr; // the check's record of the top level, or null
};

// A node's 32-bit word as stored, for the vector elements that are taken
// without conversion between number kinds; 0 for anything but a number.
std::uint32_t StoredWord(const res::CResLock& node)
{
    const res::CResData* data = node.GetNode();
    return data && data->IsNumber() && data->GetCount() == 0 ? data->GetValue() : 0u;
}

std::uint64_t ReadHalves(const res::CResLock& halves, const TNames& n)
{
    std::uint32_t low = 0, high = 0;
    for (std::uint32_t j = 0; j < halves.GetCount() && halves.GetType() == res::eDict; ++j) {
        const HStr key = halves.DictKey(j).AsStrId(HStr());
        if (key == n.mLow)
            low = halves.DictVal(j).AsUnsigned(0);
        else if (key == n.mHigh)
            high = halves.DictVal(j).AsUnsigned(0);
    }
    return (std::uint64_t(high) << 32) | low;
}

// Whether a merged value differs from the one in the table: names by item,
// vectors element by element (a NaN always differs), the rest by bytes.
template <class T> bool Differs(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, HStr>)
        return a.GetItem() != b.GetItem();
    else
        return std::memcmp(&a, &b, sizeof(T)) != 0;
}
template <class E> bool Differs(const dtl::vector<E>& a, const dtl::vector<E>& b)
{
    if (a.size() != b.size()) return true;
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (!SameElement(a[i], b[i])) return true;
    return false;
}

// Takes one value read under `name` into the table, as the mode says.
template <class T> bool Put(CPropTable& table, const HStr& name, const T& value, EReadMode mode)
{
    if (mode == EReadMode::eCheck) return true;
    const CPropType* type = PropTypeOf<T>();
    std::uint32_t i = CPropTable::INVALID_PROPERTY;
    if (mode == EReadMode::eMerge || kIsVector<T>) i = table.Find(name, type);
    if (i == CPropTable::INVALID_PROPERTY) {
        i = table.Add(name, value);
        if (i == CPropTable::INVALID_PROPERTY) return false;
        // A merge appends the default and then takes the value: the entry is
        // flagged when the value is not the default.
        if (mode == EReadMode::eMerge && Differs(value, T())) table.GetPTable()->mRaw.entry(i)->mFlags = 1;
        return true;
    }
    const T* current = static_cast<const CPropTableConst&>(table).GetValueAs<T>(i);
    if (!current) return true; // a pointer entry without a variable
    if (mode == EReadMode::eMerge && !Differs(value, *current)) return true;
    T* target = table.GetValueAs<T>(i); // flags the entry
    if constexpr (kIsVector<T>)
        return target->copy_from(value);
    else
        *target = value;
    return true;
}

template <class E> E Element(const res::CResLock& node, const TNames& n)
{
    if constexpr (std::is_same_v<E, HStr>)
        return node.AsStrId(HStr());
    else if constexpr (std::is_same_v<E, float>) {
        const std::uint32_t word = StoredWord(node);
        float f;
        std::memcpy(&f, &word, sizeof f);
        return f;
    } else if constexpr (std::is_same_v<E, unsigned int>)
        return StoredWord(node);
    else if constexpr (std::is_same_v<E, int>)
        return static_cast<int>(StoredWord(node));
    else if constexpr (std::is_same_v<E, bool>)
        return node.AsBool(false);
    else if constexpr (std::is_same_v<E, short>)
        return static_cast<short>(node.AsInt(0));
    else if constexpr (std::is_same_v<E, vynNetInt64>)
        return vynNetInt64(static_cast<long long>(ReadHalves(node, n)));
    else
        return static_cast<E>(node.AsUnsigned(0)); // uint16, uint8, int8
}

// Element type names, in the order tried.
template <class F> bool VisitElementName(const HStr& name, const TNames& n, F&& f)
{
    if (name == n.mStrId) return f.template operator()<HStr>(), true;
    if (name == n.mFloat) return f.template operator()<float>(), true;
    if (name == n.mUInt32) return f.template operator()<unsigned int>(), true;
    if (name == n.mInt32) return f.template operator()<int>(), true;
    if (name == n.mBool) return f.template operator()<bool>(), true;
    if (name == n.mUInt16) return f.template operator()<unsigned short>(), true;
    if (name == n.mInt16) return f.template operator()<short>(), true;
    if (name == n.mUInt8) return f.template operator()<unsigned char>(), true;
    if (name == n.mInt8) return f.template operator()<signed char>(), true;
    if (name == n.mNetId) return f.template operator()<vynNetInt64>(), true;
    return false;
}

bool ReadVector(CPropTable& table, const HStr& name, const res::CResLock& typed, const TReader& r)
{
    const HStr elementName = typed.DictKey(1).AsStrId(HStr());
    const res::CResLock array = typed.DictVal(1);
    if (array.GetType() != res::eArray || array.GetSize() != 0) return false; // a plain array only
    bool ok = false;
    const bool known = VisitElementName(elementName, r.mNames, [&]<class E>() {
        if (r.mMode == EReadMode::eCheck) {
            ok = true;
            return;
        }
        dtl::vector<E> v;
        if (!v.reserve(array.GetCount())) return;
        for (std::uint32_t j = 0; j < array.GetCount(); ++j)
            if (!v.push_back(Element<E>(array.ArrayVal(j), r.mNames))) return;
        ok = Put(table, name, v, r.mMode);
    });
    return known && ok;
}

bool ReadTable(CPropTable& table, const res::CResLock& dict, const TReader& r, int depth);

bool ReadNested(CPropTable& table, const HStr& name, const res::CResLock& value, const TReader& r, int depth)
{
    if (r.mMode == EReadMode::eMerge) {
        const std::uint32_t i = table.Find(name, PropTypeOf<CPropTable>());
        if (i != CPropTable::INVALID_PROPERTY) {
            const void* slot = static_cast<const CPropTableConst&>(table).GetValuePtr(i);
            return !slot || ReadTable(*static_cast<CPropTable*>(const_cast<void*>(slot)), value, r, depth + 1);
        }
    }
    CPropTable nested;
    if (!ReadTable(nested, value, r, depth + 1)) return false;
    if (r.mMode == EReadMode::eCheck) return true;
    return table.AddDef(CPropDef(name, PropTypeOf<CPropTable>()), &nested) != CPropTable::INVALID_PROPERTY;
}

bool ReadTyped(CPropTable& table, const HStr& name, const res::CResLock& typed, const TReader& r, int depth)
{
    const TNames& n = r.mNames;
    const HStr typeName = typed.DictVal(0).AsStrId(HStr());
    const res::CResLock value = typed.DictVal(1);
    if (typeName == n.mTable) return ReadNested(table, name, value, r, depth);
    if (typeName == n.mVector) return ReadVector(table, name, typed, r);
    if (typeName == n.mUInt64) return Put(table, name, static_cast<unsigned long long>(ReadHalves(value, n)), r.mMode);
    if (typeName == n.mInt64) return Put(table, name, static_cast<long long>(ReadHalves(value, n)), r.mMode);
    if (typeName == n.mNetId)
        return Put(table, name, vynNetInt64(static_cast<long long>(ReadHalves(value, n))), r.mMode);
    if (typeName == n.mUInt16) return Put(table, name, static_cast<unsigned short>(value.AsUnsigned(0)), r.mMode);
    if (typeName == n.mInt16) return Put(table, name, static_cast<short>(value.AsInt(0)), r.mMode);
    if (typeName == n.mUInt8) return Put(table, name, static_cast<unsigned char>(value.AsUnsigned(0)), r.mMode);
    if (typeName == n.mBool) return Put(table, name, value.AsBool(false), r.mMode);
    if (typeName == n.mInt8) return Put(table, name, static_cast<signed char>(value.AsInt(0)), r.mMode);
    return false;
}

bool ReadTable(CPropTable& table, const res::CResLock& dict, const TReader& r, int depth)
{
    if (dict.IsEmpty()) return true;
    if (dict.GetType() != res::eDict || depth > CNetData::kMaxTableDepth) return false;
    const std::uint32_t count = dict.GetCount();
    if (r.mMode != EReadMode::eCheck && table.GetSize() == 0) ReserveEntries(table, count);
    CCheckedPairs* pairs = depth == 0 ? r.mPairs : nullptr;
    if (pairs) pairs->Start(count);
    // Takes a plain value, recording it for the merge that follows a check.
    auto plain = [&](const HStr& name, const auto& v) {
        if (pairs) pairs->Add(name, v);
        return Put(table, name, v, r.mMode);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = dict.DictKey(i);
        if (key.GetType() != res::eId && key.GetType() != res::eString) return false;
        const HStr name = key.AsStrId(HStr());
        const res::CResLock value = dict.DictVal(i);
        bool ok = false;
        switch (value.GetType()) {
        case res::eUnsigned: ok = plain(name, value.AsUnsigned(0)); break;
        case res::eInt: ok = plain(name, value.AsInt(0)); break;
        case res::eFloat: ok = plain(name, value.AsFloat(0.0f)); break;
        case res::eString:
        case res::eId: ok = plain(name, value.AsStrId(HStr())); break;
        case res::eDict:
            if (pairs) pairs->Drop();
            ok = ReadTyped(table, name, value, r, depth);
            break;
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

} // namespace netimpl::dict

bool CNetData::CreateEditResFromPropTable(res::EditResRef* dictionary, CPropTable* table, CPropTable* reference,
                                          bool* changed)
{
    using namespace netimpl::dict;
    if (!dictionary || dictionary->IsEmpty() || !table) return false;
    const TNames names;
    return WriteTable(*dictionary, *table, reference, changed, names, 0);
}

bool CNetData::CreatePropTableFromEditRes(CPropTable* table, const res::CResLock& dictionary)
{
    using namespace netimpl::dict;
    if (!table) return false;
    const TNames names;
    return ReadTable(*table, dictionary, TReader{names, EReadMode::eAppend}, 0);
}

bool CNetData::MergeEditResIntoPropTable(CPropTable* table, const res::CResLock& dictionary)
{
    using namespace netimpl::dict;
    if (!table) return false;
    const TNames names;
    // A dictionary that cannot be read leaves the table as it was: an empty
    // table is simply emptied again; a table with entries has the
    // dictionary checked whole first, so that the merge fails only without
    // memory.
    if (table->GetSize() == 0) {
        if (ReadTable(*table, dictionary, TReader{names, EReadMode::eMerge}, 0)) return true;
        table->Remove(0, table->GetSize());
        return false;
    }
    // A dictionary of plain pairs is merged from what the check read.
    CPropTable none;
    CCheckedPairs pairs;
    if (!ReadTable(none, dictionary, TReader{names, EReadMode::eCheck, &pairs}, 0)) return false;
    if (pairs.Usable())
        return pairs.Merge([&](const HStr& name, const auto& v) { return Put(*table, name, v, EReadMode::eMerge); });
    return ReadTable(*table, dictionary, TReader{names, EReadMode::eMerge}, 0);
}

} // namespace qor::vyn
