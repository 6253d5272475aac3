// Property tables as resource dictionaries: the writer (in full or as
// changes against the peer's mirror) and the reader.
#include <cstring>

#include "NetPropVectors.h"
#include "res/EditRes.h"
#include "vyn/net/msg/NetData.h"

namespace qor::vyn {

using namespace netimpl;
using res::EditResRef;

namespace {

using HStr = TStrId;

// Key and type names of the typed values.
struct TNames {
    HStr mType{"_T_"}, mValue{"v"}, mLow{"L"}, mHigh{"H"};
    HStr mBool{"bool"}, mUInt16{"uint16"}, mInt16{"int16"}, mUInt8{"uint8"}, mInt8{"int8"};
    HStr mUInt64{"uint64"}, mInt64{"int64"}, mNetId{"vynNetInt64"}, mTable{"proptable"}, mVector{"vector"};
    HStr mStrId{"StrId"}, mFloat{"float"}, mUInt32{"uint32"}, mInt32{"int32"};
};

// ---------------------------------------------------------------- writing

// Adds key → value to the dictionary. A key the dictionary holds already
// (one name under two value types) keeps its first pair, as dictionaries
// do; that is not a failure.
bool AddPairCell(EditResRef& dict, const HStr& key, const EditResRef& value)
{
    if (value.IsEmpty()) return false;
    if (dict.AddPair(key, value)) return true;
    res::EditRes* base = dict.GetBase();
    const EditResRef probe = base ? base->Create(key) : EditResRef();
    return !probe.IsEmpty() && !dict.Find(probe).IsEmpty();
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
    if (IsPropTypeOf<float>(type)) return Cell(dict, *static_cast<const float*>(value));
    if (IsPropTypeOf<unsigned int>(type)) return Cell(dict, *static_cast<const unsigned int*>(value));
    if (IsPropTypeOf<int>(type)) return Cell(dict, *static_cast<const int*>(value));
    if (IsPropTypeOf<HStr>(type)) return Cell(dict, *static_cast<const HStr*>(value));
    if (IsPropTypeOf<bool>(type))
        return Typed(dict, n, n.mBool, n.mValue, Cell(dict, *static_cast<const bool*>(value) ? 1u : 0u));
    if (IsPropTypeOf<unsigned short>(type))
        return Typed(dict, n, n.mUInt16, n.mValue,
                     Cell(dict, static_cast<unsigned int>(*static_cast<const unsigned short*>(value))));
    if (IsPropTypeOf<short>(type))
        return Typed(dict, n, n.mInt16, n.mValue, Cell(dict, static_cast<int>(*static_cast<const short*>(value))));
    if (IsPropTypeOf<unsigned char>(type))
        return Typed(dict, n, n.mUInt8, n.mValue,
                     Cell(dict, static_cast<unsigned int>(*static_cast<const unsigned char*>(value))));
    if (IsPropTypeOf<signed char>(type))
        return Typed(dict, n, n.mInt8, n.mValue, Cell(dict, SignExtended(*static_cast<const signed char*>(value))));
    if (IsPropTypeOf<unsigned long long>(type) || IsPropTypeOf<long long>(type) || IsPropTypeOf<vynNetInt64>(type)) {
        std::uint64_t bits;
        std::memcpy(&bits, value, sizeof bits); // the id's halves lie low first: its 64-bit value
        const HStr& name = IsPropTypeOf<vynNetInt64>(type) ? n.mNetId
                           : IsPropTypeOf<long long>(type) ? n.mInt64
                                                           : n.mUInt64;
        return Typed(dict, n, name, n.mValue, Halves(dict, n, bits));
    }
    EditResRef result;
    (void)VisitVectorType(type, [&]<class E>() {
        const auto& v = *static_cast<const dtl::vector<E>*>(value);
        result = Typed(dict, n, n.mVector, ElementName<E>(n), VectorArray(dict, n, v));
    });
    return result;
}

// Decides whether entry i of `table` goes out against `reference`, bringing
// the reference up to date. For a nested table, `nestedRef` receives the
// nested reference (null: the caller makes a new one and appends it).
bool ComparedWithReference(CPropTable& table, std::uint32_t i, CPropTable& reference, CPropTable*& nestedRef)
{
    const CPropType* type = table.GetType(i);
    const CPropType* direct = DirectOf(type);
    const TPropName& name = table.GetName(i);
    const void* value = static_cast<const CPropTableConst&>(table).GetValuePtr(i);
    std::uint32_t r = reference.Find(name, direct);

    if (IsPropTypeOf<CPropTable>(type)) {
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
        const CPropDef def(name, direct);
        if (!def.IsEmpty() && reference.MakeImp()) (void)reference.GetPTable()->insert(reference.GetSize(), &def, 1);
        return true;
    }
    void* mirror = const_cast<void*>(static_cast<const CPropTableConst&>(reference).GetValuePtr(r));
    if (!mirror) return true; // a pointer entry without a variable: nothing to compare with
    if (IsPropTypeOf<HStr>(type)) {
        if (static_cast<const HStr*>(mirror)->GetItem() == static_cast<const HStr*>(value)->GetItem()) return false;
        direct->Copy(mirror, value);
        reference.GetPTable()->mRaw.entry(r)->mFlags = 1;
        return true;
    }
    bool differs = false;
    if (CNetData::MergeVectorsInPropTable(CPropDef(name, direct), &reference, table, r, i, &differs)) return differs;
    if (table.GetFlags(i) == 0 && std::memcmp(mirror, value, direct->mValueSize) == 0) return false;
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
    for (std::uint32_t i = 0; i < count && result; ++i) {
        const CPropType* type = table.GetType(i);
        const void* value = static_cast<const CPropTableConst&>(table).GetValuePtr(i);
        const TPropName name = table.GetName(i);
        if (type && value) {
            CPropTable* nestedRef = nullptr;
            const bool write = !reference || ComparedWithReference(table, i, *reference, nestedRef);
            if (write && IsPropTypeOf<CPropTable>(type)) {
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
                        result = AddPairCell(dict, name, Typed(dict, n, n.mTable, n.mValue, sub));
                        if (changed) *changed = true;
                    }
                }
            } else if (write) {
                result = AddPairCell(dict, name, ValueCell(dict, n, type, value));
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

template <class T> bool Append(CPropTable& table, const HStr& name, const T& value)
{
    return table.Add(name, value) != CPropTable::INVALID_PROPERTY;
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

bool ReadVector(CPropTable& table, const HStr& name, const res::CResLock& typed, const TNames& n)
{
    const HStr elementName = typed.DictKey(1).AsStrId(HStr());
    const res::CResLock array = typed.DictVal(1);
    if (array.GetType() != res::eArray || array.GetSize() != 0) return false; // a plain array only
    bool ok = false;
    const bool known = VisitElementName(elementName, n, [&]<class E>() {
        dtl::vector<E> v;
        if (!v.reserve(array.GetCount())) return;
        for (std::uint32_t j = 0; j < array.GetCount(); ++j)
            if (!v.push_back(Element<E>(array.ArrayVal(j), n))) return;
        const std::uint32_t existing = table.Find(name, PropTypeOf<dtl::vector<E>>());
        if (existing != CPropTable::INVALID_PROPERTY) {
            dtl::vector<E>* target = table.GetValueAs<dtl::vector<E>>(existing); // flags it
            ok = target && target->copy_from(v);
        } else {
            ok = Append(table, name, v);
        }
    });
    return known && ok;
}

bool ReadTable(CPropTable& table, const res::CResLock& dict, const TNames& n, int depth);

bool ReadTyped(CPropTable& table, const HStr& name, const res::CResLock& typed, const TNames& n, int depth)
{
    const HStr typeName = typed.DictVal(0).AsStrId(HStr());
    const res::CResLock value = typed.DictVal(1);
    if (typeName == n.mTable) {
        CPropTable nested;
        if (!ReadTable(nested, value, n, depth + 1)) return false;
        return table.AddDef(CPropDef(name, PropTypeOf<CPropTable>()), &nested) != CPropTable::INVALID_PROPERTY;
    }
    if (typeName == n.mVector) return ReadVector(table, name, typed, n);
    if (typeName == n.mUInt64) return Append(table, name, static_cast<unsigned long long>(ReadHalves(value, n)));
    if (typeName == n.mInt64) return Append(table, name, static_cast<long long>(ReadHalves(value, n)));
    if (typeName == n.mNetId) return Append(table, name, vynNetInt64(static_cast<long long>(ReadHalves(value, n))));
    if (typeName == n.mUInt16) return Append(table, name, static_cast<unsigned short>(value.AsUnsigned(0)));
    if (typeName == n.mInt16) return Append(table, name, static_cast<short>(value.AsInt(0)));
    if (typeName == n.mUInt8) return Append(table, name, static_cast<unsigned char>(value.AsUnsigned(0)));
    if (typeName == n.mBool) return Append(table, name, value.AsBool(false));
    if (typeName == n.mInt8) return Append(table, name, static_cast<signed char>(value.AsInt(0)));
    return false;
}

bool ReadTable(CPropTable& table, const res::CResLock& dict, const TNames& n, int depth)
{
    if (dict.IsEmpty()) return true;
    if (dict.GetType() != res::eDict || depth > CNetData::kMaxTableDepth) return false;
    const std::uint32_t count = dict.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = dict.DictKey(i);
        if (key.GetType() != res::eId && key.GetType() != res::eString) return false;
        const HStr name = key.AsStrId(HStr());
        const res::CResLock value = dict.DictVal(i);
        bool ok = false;
        switch (value.GetType()) {
        case res::eUnsigned: ok = Append(table, name, value.AsUnsigned(0)); break;
        case res::eInt: ok = Append(table, name, value.AsInt(0)); break;
        case res::eFloat: ok = Append(table, name, value.AsFloat(0.0f)); break;
        case res::eString:
        case res::eId: ok = Append(table, name, value.AsStrId(HStr())); break;
        case res::eDict: ok = ReadTyped(table, name, value, n, depth); break;
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool CNetData::CreateEditResFromPropTable(res::EditResRef* dictionary, CPropTable* table, CPropTable* reference,
                                          bool* changed)
{
    if (!dictionary || dictionary->IsEmpty() || !table) return false;
    const TNames names;
    return WriteTable(*dictionary, *table, reference, changed, names, 0);
}

bool CNetData::CreatePropTableFromEditRes(CPropTable* table, const res::CResLock& dictionary)
{
    if (!table) return false;
    const TNames names;
    return ReadTable(*table, dictionary, names, 0);
}

} // namespace qor::vyn
