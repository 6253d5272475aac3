#pragma once
// The settings provider: a store of named values (integers, reals, texts,
// booleans) kept in an editable resource, served to GUI controls through
// queries, written back by them, and saved as the provider's block of the
// game-data document: { .data { <key> <value> ... } }.
//
// A control binds a setting with the description [ <provider id> <key> ],
// the key an id. Keys are case-insensitive. Each entry is one pair of the
// store's root dictionary; a lookup finds the first pair whose key is the id,
// through an index of the keys that every change of the pairs drops (rebuilt
// on the next lookup, a scan when it cannot get memory).
//
// Reads never fail: a missing or differently typed entry reads as false, 0
// or "". Texts returned point into the store and stay valid until the next
// write to the store (any key).
//
// Which writes count as a change (advance the time stamp): SetInt and
// SetTReal only when the value differs; SetString, UpdateBool and a loaded
// block always; the SetDefault forms only when they add; Merge never.
#include <bit>
#include <cstdint>

#include "gui/game/IGameDataProvider.h"
#include "res/EditRes.h"
#include "vyn/strings/TItemIndex.h"

namespace qor::gui {

class CSettings : public IGameDataProvider {
public:
    explicit CSettings(const HStrNS& id);
    ~CSettings() override;
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    HStrNS GetId() const override { return mId; }
    // Element 1 of the description, when it is an id, becomes the key (kind
    // 0); anything else leaves the query as it is (it then reads and writes
    // the entry of the empty key).
    void CreateQuery(CGameDataQuery* query, const res::CResLock& description) override;
    // A float reads true when truncated to an unsigned integer it is not 0
    // (1.0 and above; 0.5 and negatives are false); an unsigned when not 0;
    // any other type (an int included) false.
    bool QueryBool(const CGameDataQuery* query) override;
    // Float entries only (ints are not converted).
    float QueryTReal(const CGameDataQuery* query) override;
    // Id and string entries; otherwise "".
    const char* QueryString(const CGameDataQuery* query) override;
    // The entry becomes an unsigned 0 or 1, whatever it was; always a change.
    void UpdateBool(CGameDataQuery* query, bool value) override;
    void UpdateTReal(CGameDataQuery* query, float value) override;
    void UpdateString(CGameDataQuery* query, const char* text) override;
    // Takes the block's "data" dictionary: every key it holds takes the
    // stored value; keys the block lacks (settings newer than the saved
    // file) keep their current values. A block without "data" changes
    // nothing. Refused (false, store unchanged) when "data" is not a
    // dictionary or holds a reference (the game writes plain values only).
    // The version is not used.
    [[nodiscard]] bool UnSerialize(const res::CResLock& block, float version) override;
    // Adds ("data", a copy of the whole store) to `block`.
    void Serialize(res::EditResRef& block) override;

    // Copies every pair of `dictionary` (keys must be ids) into the store:
    // a key absent from the store is appended; one of the same node type is
    // replaced and moves to the end (in its place while the store holds a
    // reference, which names its target by pair positions); one of another
    // node type is kept and the result becomes false. The time stamp is not
    // changed.
    [[nodiscard]] bool Merge(const res::CResLock& dictionary);

    void SetInt(const HStrNS& key, int value);
    void SetTReal(const HStrNS& key, float value);       // a NaN always counts as a change
    void SetString(const HStrNS& key, const char* text); // null: the empty text
    // Only when the key has no entry: the text as an id / the real.
    void SetDefaultString(const HStrNS& key, const char* text);
    void SetDefaultTReal(const HStrNS& key, float value);

    int GetInt(const HStrNS& key) const;
    // Inline: game code reads settings every frame.
    float GetTReal(const HStrNS& key) const
    {
        const res::TEditCell* cell = FindValue(key);
        if (!cell || cell->mType != res::TEditCell::kTypeFloat || cell->mCount != 0) return 0.0f;
        return std::bit_cast<float>(cell->mValue);
    }
    const char* GetString(const HStrNS& key) const; // never null

    void Compact() {}
    void DoDump() {}

    // The store, for tools and tests that read it whole.
    const res::EditRes& GetStore() const { return mStore; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // Pair index of the first pair whose key is the id `key`, or kNone.
    std::uint32_t FindPair(const HStrNS& key) const;
    std::uint32_t ScanPairs(const HStrNS& key) const;
    // Lists the keys of the pairs in mIndex; false (index left empty) when
    // it could not get memory.
    bool BuildIndex() const;
    // The pairs changed: the index is rebuilt on the next lookup.
    void PairsChanged();
    // Pair `pair` was appended under `key`: listed when the index is built.
    void PairAppended(const HStrNS& key);
    // The value of pair `pair` with references followed (null when none).
    const res::TEditCell* ValueCell(std::uint32_t pair) const;
    // ValueCell(FindPair(key)), straight from the index once it is built.
    const res::TEditCell* FindValue(const HStrNS& key) const
    {
        // A hit needs no other test: the index is empty until it is built.
        if (const TIndexed* at = mIndex.Find(key.GetItem())) return at->mTarget;
        return mIndexed ? nullptr : ValueCell(FindPair(key));
    }
    // Makes `value` the value of pair `pair`, or appends (key, value) when
    // `pair` is kNone. False when the store could not take it.
    [[nodiscard]] bool Store(std::uint32_t pair, const HStrNS& key, const res::EditResRef& value);
    // The same for a number of node type `type` holding `bits`.
    [[nodiscard]] bool StoreScalar(std::uint32_t pair, const HStrNS& key, res::EType type, std::uint32_t bits);

    HStrNS mId;
    res::EditRes mStore;
    // The first pair of each id key and its value cell with references
    // followed (null: none). Cells live as long as the store, and a value
    // written in place keeps its cell.
    struct TIndexed {
        std::uint32_t mPair;
        const res::TEditCell* mTarget;
    };
    // Valid while mIndexed; it holds no references: the key cells of the
    // store keep the ids alive. mHasRefs: a value is a reference, which an
    // appended pair may make resolve.
    mutable vyn::TItemIndex<TIndexed> mIndex;
    mutable bool mIndexed = false;
    mutable bool mHasRefs = false;
};

} // namespace qor::gui
