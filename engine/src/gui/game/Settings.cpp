// The settings provider.
#include "gui/game/Settings.h"

#include <cstring>

#include "dtl/vector.h"
#include "gui/game/GameDataQuery.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

using res::TEditCell;

namespace {

float BitsFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// True when a reference hangs anywhere below cell `top` of `store` (also when
// the walk could not be made: no memory).
bool HoldsReference(const res::EditRes& store, std::uint32_t top)
{
    dtl::vector<std::uint32_t> pending;
    if (!pending.push_back(top)) return true;
    // The cells form a tree; the count only bounds the walk.
    for (std::uint32_t visited = 0; !pending.empty() && visited <= store.GetCellCount(); ++visited) {
        const TEditCell* cell = store.GetCell(pending.back());
        pending.pop_back();
        if (!cell) continue;
        if (cell->IsRef()) return true;
        std::uint32_t words = 0;
        if (cell->IsPlainDict())
            words = 2 * cell->mCount;
        else if (cell->IsPlainArray() || cell->IsFunction())
            words = cell->mCount;
        for (std::uint32_t i = 0; i < words; ++i) {
            if (!pending.push_back(cell->At(i))) return true;
        }
    }
    return !pending.empty();
}

} // namespace

CSettings::CSettings(const HStrNS& id) : mId(id) {}

CSettings::~CSettings() { mStore.Clear(true); }

// ---- Store access ---------------------------------------------------------------------

std::uint32_t CSettings::FindPair(const HStrNS& key) const
{
    if (mIndexed || BuildIndex()) {
        const TIndexed* at = mIndex.Find(key.GetItem());
        return at ? at->mPair : kNone;
    }
    return ScanPairs(key);
}

bool CSettings::BuildIndex() const
{
    mIndex.Clear();
    mHasRefs = false;
    const TEditCell* root = mStore.GetCell(0);
    if (root && root->IsPlainDict()) {
        for (std::uint32_t i = 0; i < root->mCount; ++i) {
            const TEditCell* v = mStore.GetCell(root->Value(i));
            if (v && v->IsRef()) mHasRefs = true;
            const TEditCell* k = mStore.GetCell(root->Key(i));
            if (!k || k->mType != TEditCell::kTypeId) continue;
            const HStrNS* id = mStore.mContext.GetID(k->mValue);
            if (id && !mIndex.Insert(id->GetItem(), TIndexed{i, ValueCell(i)})) {
                mIndex.Clear();
                return false;
            }
        }
    }
    mIndexed = true;
    return true;
}

void CSettings::PairsChanged()
{
    mIndexed = false;
    mIndex.Clear();
}

void CSettings::PairAppended(const HStrNS& key)
{
    const TEditCell* root = mStore.GetCell(0);
    if (!mIndexed || mHasRefs || !root || !root->IsPlainDict() || root->mCount == 0) {
        PairsChanged();
        return;
    }
    const std::uint32_t pair = root->mCount - 1;
    const TEditCell* v = mStore.GetCell(root->Value(pair));
    if ((v && v->IsRef()) || !mIndex.Insert(key.GetItem(), TIndexed{pair, ValueCell(pair)})) PairsChanged();
}

std::uint32_t CSettings::ScanPairs(const HStrNS& key) const
{
    const TEditCell* root = mStore.GetCell(0);
    if (!root || !root->IsPlainDict()) return kNone;
    for (std::uint32_t i = 0; i < root->mCount; ++i) {
        const TEditCell* k = mStore.GetCell(root->Key(i));
        if (!k || k->mType != TEditCell::kTypeId) continue;
        const HStrNS* id = mStore.mContext.GetID(k->mValue);
        if (id && *id == key) return i;
    }
    return kNone;
}

const TEditCell* CSettings::ValueCell(std::uint32_t pair) const
{
    if (pair == kNone) return nullptr;
    const TEditCell* root = mStore.GetCell(0);
    return res::EditResRef(const_cast<res::EditRes*>(&mStore), root->Value(pair)).GetTargetCell();
}

bool CSettings::Store(std::uint32_t pair, const HStrNS& key, const res::EditResRef& value)
{
    if (value.IsEmpty()) return false;
    res::EditResRef root = mStore.GetRoot();
    if (pair == kNone) {
        const bool added = static_cast<bool>(root.AddPair(key, value));
        if (added) PairAppended(key);
        return added;
    }
    // The pair keeps its place and its key cell; only its value cell
    // changes. The cell-level insert goes by the key cell itself, so a key
    // listed twice (possible in a loaded block) does not stop it.
    TEditCell* dict = mStore.GetCell(0);
    TEditCell* fresh = value.GetCell();
    if (!dict || !fresh || value.GetBase() != &mStore || fresh->mParent != TEditCell::kDetached) return false;
    const std::uint32_t old = dict->Value(pair);
    // The pair's value cell changes, and with it where references lead.
    PairsChanged();
    if (!dict->InsertPair(&mStore, pair, dict->Key(pair), value.GetOffset())) return false;
    fresh->mParent = 0;
    if (TEditCell* gone = mStore.GetCell(old)) gone->mParent = TEditCell::kDetached;
    return true;
}

bool CSettings::StoreScalar(std::uint32_t pair, const HStrNS& key, res::EType type, std::uint32_t bits)
{
    // A plain value cell takes the new value in place, so that a setting a
    // slider writes every frame does not add a cell each time; references
    // and containers are replaced by a new cell.
    if (pair != kNone) {
        const std::uint32_t at = mStore.GetCell(0)->Value(pair);
        TEditCell* cell = mStore.GetCell(at);
        if (cell && !cell->IsRef() && cell->WordCount() == 0 && mStore.SetType(at, type) &&
            cell->Init(type, 0, 0, bits))
            return true;
    }
    res::EditResRef value;
    if (type == res::eInt)
        value = mStore.Create(static_cast<int>(bits));
    else if (type == res::eUnsigned)
        value = mStore.Create(bits);
    else {
        float real;
        std::memcpy(&real, &bits, sizeof real);
        value = mStore.Create(real);
    }
    return Store(pair, key, value);
}

// ---- Typed access ---------------------------------------------------------------------

void CSettings::SetInt(const HStrNS& key, int value)
{
    const std::uint32_t pair = FindPair(key);
    const TEditCell* cell = ValueCell(pair);
    if (cell && cell->mType == TEditCell::kTypeInt && cell->mCount == 0 && static_cast<int>(cell->mValue) == value)
        return;
    if (StoreScalar(pair, key, res::eInt, static_cast<std::uint32_t>(value))) Touch();
}

void CSettings::SetTReal(const HStrNS& key, float value)
{
    const std::uint32_t pair = FindPair(key);
    const TEditCell* cell = ValueCell(pair);
    if (cell && cell->mType == TEditCell::kTypeFloat && cell->mCount == 0 && BitsFloat(cell->mValue) == value) return;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (StoreScalar(pair, key, res::eFloat, bits)) Touch();
}

void CSettings::SetString(const HStrNS& key, const char* text)
{
    if (Store(FindPair(key), key, mStore.Create(res::StrData(text ? text : "")))) Touch();
}

void CSettings::SetDefaultString(const HStrNS& key, const char* text)
{
    if (FindPair(key) != kNone) return;
    if (Store(kNone, key, mStore.Create(HStrNS(text ? text : "")))) Touch();
}

void CSettings::SetDefaultTReal(const HStrNS& key, float value)
{
    if (FindPair(key) != kNone) return;
    if (Store(kNone, key, mStore.Create(value))) Touch();
}

int CSettings::GetInt(const HStrNS& key) const
{
    const TEditCell* cell = FindValue(key);
    return cell && cell->mType == TEditCell::kTypeInt && cell->mCount == 0 ? static_cast<int>(cell->mValue) : 0;
}

const char* CSettings::GetString(const HStrNS& key) const
{
    const std::uint32_t pair = FindPair(key);
    const TEditCell* cell = ValueCell(pair);
    if (!cell || (cell->mType != TEditCell::kTypeId && cell->mType != TEditCell::kTypeString)) return "";
    const TEditCell* root = mStore.GetCell(0);
    const char* text = res::EditResRef(const_cast<res::EditRes*>(&mStore), root->Value(pair)).AsChar("");
    return text ? text : "";
}

// ---- Provider operations --------------------------------------------------------------

void CSettings::CreateQuery(CGameDataQuery* query, const res::CResLock& description)
{
    if (!query || description.GetCount() < 2) return;
    const res::CResLock key = description.ArrayVal(1);
    if (key.GetType() != res::eId) return;
    query->mKind = 0;
    query->mKey = key.AsStrId(HStrNS());
}

bool CSettings::QueryBool(const CGameDataQuery* query)
{
    if (!query) return false;
    const TEditCell* cell = FindValue(query->mKey);
    if (!cell || cell->mCount != 0) return false;
    if (cell->mType == TEditCell::kTypeFloat)
        return BitsFloat(cell->mValue) >= 1.0f; // truncated to an unsigned integer, not 0
    if (cell->mType == TEditCell::kTypeUnsigned) return cell->mValue != 0;
    return false;
}

float CSettings::QueryTReal(const CGameDataQuery* query) { return query ? GetTReal(query->mKey) : 0.0f; }

const char* CSettings::QueryString(const CGameDataQuery* query) { return query ? GetString(query->mKey) : ""; }

void CSettings::UpdateBool(CGameDataQuery* query, bool value)
{
    if (!query) return;
    if (StoreScalar(FindPair(query->mKey), query->mKey, res::eUnsigned, value ? 1u : 0u)) Touch();
}

void CSettings::UpdateTReal(CGameDataQuery* query, float value)
{
    if (query) SetTReal(query->mKey, value);
}

void CSettings::UpdateString(CGameDataQuery* query, const char* text)
{
    if (query) SetString(query->mKey, text);
}

bool CSettings::UnSerialize(const res::CResLock& block, float)
{
    const res::CResLock data = block(gid_data);
    if (data.IsEmpty()) {
        Touch();
        return true;
    }
    if (data.GetType() != res::eDict) return false;
    // The pairs held now: the ones the block lacks stay (a setting added
    // after the file was written keeps its default).
    dtl::vector<std::uint32_t> held;
    if (const TEditCell* root = mStore.GetCell(0); root && root->IsPlainDict()) {
        if (!held.reserve(2 * root->mCount)) return false;
        for (std::uint32_t i = 0; i < root->mCount; ++i) {
            (void)held.push_back(root->Key(i));
            (void)held.push_back(root->Value(i));
        }
    }
    PairsChanged();
    // The game writes plain values only. A reference names its target by
    // the positions of the pairs on its way, which the store moves as
    // settings change, so one loaded from outside can come to name nothing
    // (or its own dictionary) and every later save would fail: a block
    // holding one is refused, as any other damaged block.
    if (!mStore.SetVal(0u, data) || HoldsReference(mStore, 0u)) {
        // Storage ran out part way, or the block is refused: back to the
        // pairs held before.
        if (!mStore.SetType(0u, res::eDict) || !mStore.GetRoot().Clear()) return false;
        for (std::uint32_t i = 0; i + 1 < held.size(); i += 2)
            (void)mStore.GetRoot().AddPair(res::EditResRef(&mStore, held[i]), res::EditResRef(&mStore, held[i + 1]));
        return false;
    }
    res::EditResRef root = mStore.GetRoot();
    for (std::uint32_t i = 0; i + 1 < held.size(); i += 2) {
        const TEditCell* k = mStore.GetCell(held[i]);
        const HStrNS* id = k && k->mType == TEditCell::kTypeId ? mStore.mContext.GetID(k->mValue) : nullptr;
        if (id && FindPair(*id) == kNone &&
            root.AddPair(res::EditResRef(&mStore, held[i]), res::EditResRef(&mStore, held[i + 1])))
            PairAppended(*id);
    }
    Touch();
    return true;
}

void CSettings::Serialize(res::EditResRef& block)
{
    res::EditRes* doc = block.GetBase();
    if (!doc) return;
    const res::EditResRef copy = doc->Create(mStore.GetRoot());
    if (!copy.IsEmpty()) (void)block.AddPair(static_cast<const HStrNS&>(gid_data), copy);
}

bool CSettings::Merge(const res::CResLock& dictionary)
{
    if (dictionary.GetType() != res::eDict) return true;
    // A reference in the store (a loaded block may hold them) names its
    // target by the positions of the pairs on its way. Moving a replaced
    // pair to the end would shift the pairs after it, and the reference
    // would come to name something else, itself even, which no document
    // can hold. While the store holds one, a replaced value takes the old
    // one's place instead.
    const bool keepPlaces = HoldsReference(mStore, 0u);
    bool result = true;
    for (std::uint32_t i = 0; i < dictionary.GetCount(); ++i) {
        const res::CResLock key = dictionary.DictKey(i);
        if (key.GetType() != res::eId) {
            result = false;
            continue;
        }
        const HStrNS name = key.AsStrId(HStrNS());
        const res::CResLock value = dictionary.DictVal(i);
        const std::uint32_t pair = FindPair(name);
        if (pair != kNone) {
            const TEditCell* cell = ValueCell(pair);
            if (!cell || cell->GetEType() != value.GetType()) {
                result = false;
                continue;
            }
            if (keepPlaces) {
                if (!Store(pair, name, mStore.Create(value))) result = false;
                continue;
            }
            const res::EditResRef keyCell(&mStore, mStore.GetCell(0)->Key(pair));
            const bool erased = static_cast<bool>(mStore.GetRoot().ErasePair(keyCell));
            PairsChanged();
            if (!erased) {
                result = false;
                continue;
            }
        }
        if (!Store(kNone, name, mStore.Create(value))) result = false;
    }
    return result;
}

} // namespace qor::gui
