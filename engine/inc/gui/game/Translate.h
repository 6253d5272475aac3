#pragma once
// The translation provider "translate": one language table per language
// number, the current language's table loaded, keys translated into its
// texts, and GUI queries for translated texts, the current language and the
// number of languages. Keys without translation are collected. The current
// language is saved as the provider's block of the game-data document:
// { .language <unsigned> } (4294967295 while no language is set).
//
// A language table is a binary resource document whose root dictionary holds
//   "keys"     an array of ids, one per entry;
//   "offsets"  an array of unsigned numbers (plain or typed), one per key:
//              the byte offset of the key's text within "data";
//   "data"     a binary array of zero-terminated texts.
// A table is checked whole before use: the three entries present and typed
// as above, at least as many offsets as keys, every offset inside "data"
// and "data" ending with a zero byte (so every text ends inside it). A table
// that fails is logged once with its file and reason and then behaves as an
// empty table: every lookup misses.
//
// Query descriptions, by element 1 (a reference followed):
//   a string, or an id other than the words below   translate that key (kind 0)
//   the id "language"        the current language as a real, read and write (kind 1)
//   the id "languagecount"   the number of tables as a real (kind 2)
//   an array                 a nested query (any provider) whose text is the key (kind 3)
//   the id "oneof"           element 2 a list of keys (ids or strings), element 3
//                            a nested query whose real picks the key (kind 4)
#include <cstdint>

#include "gui/game/IGameDataProvider.h"

namespace qor::vyn::io {
class CFileId;
}

namespace qor::gui {

class CTranslate : public IGameDataProvider {
public:
    // Nothing loaded, no language (-1), language real -1.0. `manager`'s
    // resource manager loads the tables (none without one).
    explicit CTranslate(CGameDataManager* manager);
    ~CTranslate() override;
    CTranslate(const CTranslate&) = delete;
    CTranslate& operator=(const CTranslate&) = delete;

    HStrNS GetId() const override;
    void CreateQuery(CGameDataQuery* query, const res::CResLock& description) override;
    void DestroyQuery(CGameDataQuery* query) override;
    // Kind 1: the language real; kind 2: the number of tables; else 0.
    float QueryTReal(const CGameDataQuery* query) override;
    // Kinds 0, 3 and 4: the translation; kinds 1 and 2: "".
    const char* QueryString(const CGameDataQuery* query) override;
    // Selects a language (SetCurrentLanguage), whatever the query.
    void UpdateTReal(CGameDataQuery* query, float value) override;
    // "language" as an unsigned selects that language when it has a table;
    // the language real then becomes the current language. Always true.
    [[nodiscard]] bool UnSerialize(const res::CResLock& block, float version) override;
    void Serialize(res::EditResRef& block) override;
    // The stamp of the last language change; for kinds 3 and 4 the larger of
    // that and the nested query's stamp.
    std::int32_t GetTimeStamp(const CGameDataQuery* query) const override;

    // Appends a table; its number is its position (`number` is not
    // consulted). The first table added selects language 0 at once.
    void AddLanguageTable(unsigned number, const vyn::io::CFileId& file);
    // Loads table `number` and makes it current. Nothing when there is no
    // such table or it is already current (not even the time stamp).
    void SetLanguage(unsigned number);
    // Stores `value` as the language real and selects the language it names:
    // the whole part of `value` wrapped into the number of tables (a
    // negative value wraps from the top: -0.5 and -1.0 give the last
    // language). A value that is not finite only is stored.
    void SetCurrentLanguage(float value);
    int GetCurrentLanguage() const;
    unsigned GetLanguageCount() const;
    CGameDataManager* GetDataManager() const;

    // The text of `key` in the current language; a key without one gives its
    // own text and is recorded once among the missing keys. The empty key
    // gives "" and records nothing. Texts live as long as the table stays
    // current.
    const char* Translate(const HStrNS& key);
    // Null or "" gives "" without a lookup; otherwise the text is the key.
    const char* Translate(const char* text);

    void AddMissingKey(const HStrNS& key);
    unsigned GetMissingKeyCount() const;
    HStrNS GetMissingKey(unsigned i) const;
    void DumpMissingKeys() {}

    struct Impl;

private:
    Impl* mImpl;
};

} // namespace qor::gui
