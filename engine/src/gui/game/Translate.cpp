// The translation provider.
#include "gui/game/Translate.h"

#include <cmath>
#include <cstring>

#include "dtl/vector.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/LanguageTable.h"
#include "gui/guiGID.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/ResFormat.h"
#include "sal/DebugLog.h"
#include "sal/libc/stringOps.h"
#include "vyn/io/FileId.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

using HStrNS = IGameDataProvider::HStrNS;

// The tag kept in a query's mKind. It also tells what the untyped mData points to: a
// CGameDataQuery for eNested, a TOneOf for eOneOf, and nothing owned for the rest.
enum EKind : int {
    eKey = 0,
    eLanguage = 1,
    eLanguageCount = 2,
    eNested = 3,
    eOneOf = 4,
};

// The record of a "oneof" query: its keys and the query that picks one.
struct TOneOf {
    dtl::vector<HStrNS> mKeys;
    CGameDataQuery mIndex;
};

// `value` wrapped into 0 .. count - 1 from its whole part; negative values
// wrap from the top (-0.5 and -1.0 give count - 1).
unsigned Wrap(double value, unsigned count)
{
    // Needs a finite value and a count above zero; the callers check both. With count 3, 4.7 has
    // floor 4 and gives 1. For -0.5 the floor is -1, fmod keeps the sign and gives -1, and adding
    // 3 gives 2.
    const double whole = std::floor(value);
    double m = std::fmod(whole, static_cast<double>(count));
    if (m < 0) m += count;
    const auto index = static_cast<unsigned>(m);
    return index < count ? index : 0u;
}

} // namespace

struct CTranslate::Impl {
    // A table's position is its language number.
    dtl::vector<vyn::io::CFileId> mTables;
    // -1 until the first table is added; otherwise a valid position in mTables.
    int mCurrent = -1;
    // What a language query reads back. It can hold a fraction or an out-of-range value that
    // mCurrent cannot.
    float mLanguageReal = -1.0f;
    CLanguageTable mTable;
    std::int32_t mTimeStamp = 0;
    CGameDataManager* mManager = nullptr;
    // Each key is held once, in the order it was first missed; switching language does not clear
    // the list.
    dtl::vector<HStrNS> mMissing;
};

// The allocation may fail and leave mImpl null, which is why the methods that use it test it
// first.
CTranslate::CTranslate(CGameDataManager* manager) : mImpl(vyn::mem::New<Impl>())
{
    if (mImpl) mImpl->mManager = manager;
}

CTranslate::~CTranslate() { vyn::mem::Delete(mImpl); }

HStrNS CTranslate::GetId() const { return gid_translate; }

int CTranslate::GetCurrentLanguage() const { return mImpl ? mImpl->mCurrent : -1; }

unsigned CTranslate::GetLanguageCount() const { return mImpl ? mImpl->mTables.size() : 0u; }

CGameDataManager* CTranslate::GetDataManager() const { return mImpl ? mImpl->mManager : nullptr; }

unsigned CTranslate::GetMissingKeyCount() const { return mImpl ? mImpl->mMissing.size() : 0u; }

HStrNS CTranslate::GetMissingKey(unsigned i) const
{
    return mImpl && i < mImpl->mMissing.size() ? mImpl->mMissing[i] : HStrNS();
}

// ---- Languages ------------------------------------------------------------------------

void CTranslate::AddLanguageTable(unsigned, const vyn::io::CFileId& file)
{
    // The number passed in is ignored: tables are numbered in the order they are added.
    if (!mImpl || !mImpl->mTables.push_back(file)) return;
    // The first table becomes current and is loaded at once; later ones are only remembered until
    // chosen.
    if (mImpl->mCurrent < 0) SetLanguage(0);
}

void CTranslate::SetLanguage(unsigned number)
{
    // Choosing the current language again does nothing, so its table is not reloaded and the time
    // stamp stays.
    if (!mImpl || number >= mImpl->mTables.size() || static_cast<int>(number) == mImpl->mCurrent) return;
    Impl& d = *mImpl;
    // The old texts go and the new number is taken before loading. If loading fails the language
    // still counts as current, and texts that are not found appear as their keys.
    d.mTable.Reset();
    d.mCurrent = static_cast<int>(number);
    d.mLanguageReal = static_cast<float>(number);
    const vyn::io::CFileId& file = d.mTables[number];
    res::CResManager* manager = d.mManager ? d.mManager->mResManager : nullptr;
    resFileId id;
    id.SetFileId(file);
    res::CResIdQDF<res::CBinRes> loader(manager, id);
    const res::CResLock root(static_cast<const res::CRes*>(loader.Load()));
    const char* reason = nullptr;
    if (root.IsEmpty())
        reason = "it could not be loaded";
    else if (!d.mTable.Load(root, reason) && !reason)
        reason = "it is damaged";
    if (reason) {
        char line[1200];
        sal::SPrintf(line, sizeof line, "language table %s: %s; its texts are not shown", file.GetFullNameNoCopy(),
                     reason);
        QOR_LOG(eLibGui, eLogWarning, "%s", line);
    }
    // Moved after a failed load too, since the old texts are gone either way and users of
    // GetTimeStamp must fetch theirs again.
    d.mTimeStamp = NextTimeStamp(d.mTimeStamp);
}

void CTranslate::SetCurrentLanguage(float value)
{
    if (!mImpl) return;
    mImpl->mLanguageReal = value;
    const unsigned count = mImpl->mTables.size();
    // Wrap cannot take a zero count, NaN or infinity. The raw value has been kept by then, but the
    // language stays.
    if (count == 0 || !std::isfinite(value)) return;
    const unsigned m = Wrap(value, count);
    if (static_cast<int>(m) != mImpl->mCurrent) SetLanguage(m);
}

// ---- Translation ----------------------------------------------------------------------

void CTranslate::AddMissingKey(const HStrNS& key)
{
    if (!mImpl) return;
    for (unsigned i = 0; i < mImpl->mMissing.size(); ++i)
        if (mImpl->mMissing[i] == key) return;
    (void)mImpl->mMissing.push_back(key); // without room the key is simply not listed
}

const char* CTranslate::Translate(const HStrNS& key)
{
    if (key.IsEmpty() || !mImpl) return "";
    if (const char* text = mImpl->mTable.Find(key)) return text;
    // A table's keys hold no white space: a text of several words ("GAME
    // OVER") is listed with '_' in place of each space ("GAME_OVER").
    const char* spelt = key.c_str();
    const unsigned length = key.GetLength();
    // The length test keeps the copy and its terminator inside the fixed buffer; the search for a
    // space skips a second lookup that would repeat the first.
    if (length <= res::kMaxIdLength && std::memchr(spelt, ' ', length)) {
        char underscored[res::kMaxIdLength + 1];
        for (unsigned i = 0; i < length; ++i) underscored[i] = spelt[i] == ' ' ? '_' : spelt[i];
        underscored[length] = 0;
        if (const char* text = mImpl->mTable.Find(HStrNS(underscored, length))) return text;
    }
    // Reached only when both spellings fail. The key is listed as the caller wrote it, and shown
    // in place of the text.
    AddMissingKey(key);
    return key.c_str();
}

const char* CTranslate::Translate(const char* text)
{
    if (!text || !*text) return "";
    return Translate(HStrNS(text));
}

// ---- Provider operations --------------------------------------------------------------

void CTranslate::CreateQuery(CGameDataQuery* query, const res::CResLock& description)
{
    // Element 1 tells what is asked for; a shorter description leaves the query as it was.
    if (!query || !mImpl || description.GetCount() < 2) return;
    const res::CResLock what = description.ArrayVal(1);
    HStrNS key;
    switch (what.GetType()) {
    // A string is taken as a key whatever it says: "language" as a string looks up a text, while
    // the id asks for the language number.
    case res::eString: key = HStrNS(what.AsChar("")); break;
    case res::eId: {
        const HStrNS id = what.AsStrId(HStrNS());
        if (id == gid_language) {
            query->mKind = eLanguage;
            return;
        }
        if (id == gid_languagecount) {
            query->mKind = eLanguageCount;
            return;
        }
        if (id == gid_oneof) {
            auto* oneOf = vyn::mem::New<TOneOf>();
            if (!oneOf) return;
            const res::CResLock list = description.ArrayVal(2);
            // Reading stops at the first item that is neither a name nor a string, keeping those
            // before it: A, B, 7, C gives the two keys A and B.
            for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
                const res::CResLock k = list.ArrayVal(i);
                if (k.GetType() != res::eId && k.GetType() != res::eString) break;
                if (!oneOf->mKeys.push_back(HStrNS(k.AsChar("")))) break;
            }
            // Element 3 describes the query whose number picks the key; it may belong to any
            // provider the manager knows.
            if (mImpl->mManager) mImpl->mManager->CreateQuery(&oneOf->mIndex, description.ArrayVal(3));
            query->mKind = eOneOf;
            query->mData = oneOf;
            return;
        }
        key = id;
        break;
    }
    case res::eArray: {
        auto* nested = vyn::mem::New<CGameDataQuery>();
        if (!nested) return;
        // The inner query is built now but read at each QueryString, where its text serves as the
        // key.
        if (mImpl->mManager) mImpl->mManager->CreateQuery(nested, what);
        query->mKind = eNested;
        query->mData = nested;
        return;
    }
    default: return;
    }
    // The key is stored, not the text, so each read looks it up again and follows a change of
    // language. A key not found now is listed before anything shows it.
    query->mKind = eKey;
    query->mKey = key;
    if (!key.IsEmpty() && !mImpl->mTable.Find(key)) AddMissingKey(key);
}

void CTranslate::DestroyQuery(CGameDataQuery* query)
{
    if (!query || !query->mData) return;
    // mData has no type of its own, so mKind must still be what CreateQuery set for the right
    // destructor to run. Clearing the pointer makes a second call harmless.
    if (query->mKind == eNested)
        vyn::mem::Delete(static_cast<CGameDataQuery*>(query->mData));
    else if (query->mKind == eOneOf)
        vyn::mem::Delete(static_cast<TOneOf*>(query->mData));
    query->mData = nullptr;
}

float CTranslate::QueryTReal(const CGameDataQuery* query)
{
    if (!query || !mImpl) return 0.0f;
    if (query->mKind == eLanguage) return mImpl->mLanguageReal;
    if (query->mKind == eLanguageCount) return static_cast<float>(mImpl->mTables.size());
    return 0.0f;
}

const char* CTranslate::QueryString(const CGameDataQuery* query)
{
    if (!query) return "";
    switch (query->mKind) {
    case eKey: return Translate(query->mKey);
    case eNested: {
        const auto* nested = static_cast<const CGameDataQuery*>(query->mData);
        return nested ? Translate(nested->QueryString()) : "";
    }
    case eOneOf: {
        const auto* oneOf = static_cast<const TOneOf*>(query->mData);
        if (!oneOf || oneOf->mKeys.size() == 0) return "";
        const float x = oneOf->mIndex.QueryTReal();
        // An index that is not finite picks the first key. With three keys, 4.2 picks the second
        // and -1 the last.
        const unsigned i = std::isfinite(x) ? Wrap(x, oneOf->mKeys.size()) : 0u;
        return Translate(oneOf->mKeys[i]);
    }
    default: return "";
    }
}

// The query is not looked at: a write through whichever query of this provider sets the language.
void CTranslate::UpdateTReal(CGameDataQuery*, float value) { SetCurrentLanguage(value); }

bool CTranslate::UnSerialize(const res::CResLock& block, float)
{
    if (!mImpl) return true;
    const res::CResLock language = block(gid_language);
    // Only a single unsigned number is accepted, and SetLanguage ignores one beyond the tables.
    // That covers a block written with no language, where Serialize stores -1 as 4294967295.
    if (language.GetType() == res::eUnsigned && language.GetCount() == 0) SetLanguage(language.AsUnsigned(0));
    mImpl->mLanguageReal = static_cast<float>(static_cast<std::uint32_t>(mImpl->mCurrent));
    return true;
}

void CTranslate::Serialize(res::EditResRef& block)
{
    const std::uint32_t current = static_cast<std::uint32_t>(GetCurrentLanguage());
    (void)block.AddPair(static_cast<const HStrNS&>(gid_language), current);
}

std::int32_t CTranslate::GetTimeStamp(const CGameDataQuery* query) const
{
    if (!mImpl) return 0;
    std::int32_t stamp = mImpl->mTimeStamp;
    const CGameDataQuery* nested = nullptr;
    if (query && query->mData && query->mKind == eNested)
        nested = static_cast<const CGameDataQuery*>(query->mData);
    else if (query && query->mData && query->mKind == eOneOf)
        nested = &static_cast<const TOneOf*>(query->mData)->mIndex;
    // A nested or "oneof" text changes with the language or with its inner query, so the later of
    // the two stamps is reported.
    if (nested) {
        const std::int32_t inner = nested->GetTimeStamp();
        if (inner > stamp) stamp = inner;
    }
    return stamp;
}

} // namespace qor::gui
