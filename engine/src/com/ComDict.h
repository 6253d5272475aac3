#pragma once
// The community layer's dictionary helpers: pairs written with plain names as
// keys, new cells, whole parameter documents, and lookups that read a
// missing dictionary as empty. Shared by the schema's writers and readers
// and the multiplayer dictionaries.

#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "com/comGID.h"
#include "sal/libc/stringOps.h"

namespace qor::com::detail {

using res::CResLock;
using res::EditResRef;

// ---------------------------------------------------------------- writing
// Keys reach AddPair as plain names, so that the name's cell is made (a
// static id is a name of its own type, which the resource cannot store).

inline void PairInt(EditResRef* dict, const HStr& key, int value) { (void)dict->AddPair(key, value); }
inline void PairFloat(EditResRef* dict, const HStr& key, float value) { (void)dict->AddPair(key, value); }
inline void PairText(EditResRef* dict, const HStr& key, const char* text, unsigned length)
{
    (void)dict->AddPair(key, res::StrData(text, length));
}
inline void PairText(EditResRef* dict, const HStr& key, const HStr& text)
{
    PairText(dict, key, text.c_str(), text.GetLength());
}
// The "%lld" text of a value, without the formatter's cost: one pair per
// score value and date of every answer row.
inline unsigned Int64Text(char (&text)[24], long long value)
{
    char digits[20];
    unsigned count = 0;
    // Negated as unsigned so that the most negative value keeps its digits.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    unsigned length = 0;
    if (value < 0) text[length++] = '-';
    while (count) text[length++] = digits[--count];
    text[length] = '\0';
    return length;
}

inline void PairInt64(EditResRef* dict, const HStr& key, long long value)
{
    char text[24];
    const unsigned length = Int64Text(text, value);
    PairText(dict, key, text, length);
}
inline void PairDate(EditResRef* dict, const HStr& key, vyn::TDateTime date)
{
    PairInt64(dict, key, date.GetSecondsFrom1900());
}
inline void PairCell(EditResRef* dict, const HStr& key, const EditResRef& cell)
{
    if (!cell.IsEmpty()) (void)dict->AddPair(key, cell);
}
inline void PairOptionalText(EditResRef* dict, const HStr& key, const HStr& text)
{
    if (!text.IsEmpty()) PairText(dict, key, text);
}

inline EditResRef NewCell(const EditResRef* any, res::EType type)
{
    return any && any->GetBase() ? any->GetBase()->Create(type) : EditResRef();
}

// A parameter document: a new editable resource whose root dictionary `fill`
// writes, binarized into out.
template <class F> inline void WriteDocument(res::CRes* out, F&& fill)
{
    if (!out) return;
    TScratchDocument doc;
    if (!doc.IsOk()) return;
    EditResRef root = doc->GetRoot();
    if (root.IsEmpty()) return;
    fill(&root);
    (void)doc->Binarize(*out);
}

template <class F> inline void WriteEntry(EditResRef* any, EditResRef* list, F&& fill)
{
    if (!list) return;
    EditResRef entry = NewCell(any, res::eDict);
    if (entry.IsEmpty()) return;
    fill(&entry);
    (void)list->Add(entry);
}

inline void WriteAccount(EditResRef* d, const HStr& loginName, const HStr& nick, const HStr& password)
{
    PairText(d, gid_LoginName, loginName);
    PairText(d, gid_Nick, nick);
    PairText(d, gid_Password, password);
}

inline void WriteListResponse(EditResRef* dict, bool ok, const HStr& key, const EditResRef& list)
{
    if (!dict) return;
    PairInt(dict, gid_Response, ok ? 1 : 0);
    PairCell(dict, key, list);
}

inline void WriteOkOnly(EditResRef* dict, bool ok)
{
    if (dict) PairInt(dict, gid_Response, ok ? 1 : 0);
}

// ---------------------------------------------------------------- reading

inline CResLock Find(const CResLock& dict, const HStr& key)
{
    return dict.GetType() == res::eDict ? dict.DictFind(key) : CResLock();
}

inline void GetText(const CResLock& dict, const HStr& key, HStr* out)
{
    if (out) *out = ReadText(Find(dict, key));
}
inline void GetInt(const CResLock& dict, const HStr& key, int* out, int def = 0)
{
    if (out) *out = ReadInt(Find(dict, key), def);
}
inline void GetBool(const CResLock& dict, const HStr& key, bool* out)
{
    if (out) *out = ReadInt(Find(dict, key), 0) != 0;
}
inline void GetFloat(const CResLock& dict, const HStr& key, float* out)
{
    if (!out) return;
    const CResLock node = Find(dict, key);
    *out = node.GetType() == res::eFloat ? node.AsFloat(0.0f) : 0.0f;
}
inline void GetDate(const CResLock& dict, const HStr& key, vyn::TDateTime* out)
{
    if (!out) return;
    vyn::TDateTime date;
    date.SetFromSeconds1900(ReadInt64(Find(dict, key)));
    *out = date;
}
inline void GetList(const CResLock& dict, const HStr& key, unsigned* count, CResLock* list)
{
    if (!count) return;
    const CResLock node = Find(dict, key);
    *count = ListCount(node);
    if (list) *list = *count ? node : CResLock();
}

inline void ReadListResponse(const CResLock& dict, const HStr& key, bool* ok, unsigned* count, CResLock* list)
{
    GetBool(dict, gid_Response, ok);
    GetList(dict, key, count, list);
}

} // namespace qor::com::detail
