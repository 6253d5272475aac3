#pragma once
// A file name split into its name and its extension, both interned
// case-sensitively.

#include "vyn/strings/HashString.h"

namespace qor::vyn::io {

class CFileName {
public:
    using HStr = HashString<CHStrMgrCS>;

    CFileName() = default;
    // Set(text): split at the last '.'.
    explicit CFileName(const char* text) { Set(text); }
    // Both texts interned as they are; nothing is split.
    CFileName(const char* name, const char* ext) : mName(name), mExt(ext) {}

    void Set(const char* text) { SplitNameExt(text, mName, mExt); }

    // Splits at the last '.': tex.png gives tex and png, a.b.c gives a.b and
    // c, .profile an empty name and profile, name. gives name and an empty
    // extension, README gives README and the empty extension. Any length.
    static void SplitNameExt(const char* text, HStr& name, HStr& ext);

    void SetName(const char* name) { mName = HStr(name); }
    void SetExtension(const char* ext) { mExt = HStr(ext); }
    HStr GetName() const { return mName; }
    HStr GetExtension() const { return mExt; }

    // The name, then '.' and the extension when the extension is not empty.
    HStr GetFullName() const;

    bool IsEmpty() const { return mName.GetLength() == 0 && mExt.GetLength() == 0; }

    // Case-sensitive: both handles are the same items.
    friend bool operator==(const CFileName& a, const CFileName& b) { return a.mName == b.mName && a.mExt == b.mExt; }
    friend bool operator!=(const CFileName& a, const CFileName& b) { return !(a == b); }
    // By the identity of the name's item, then the extension's: stable within
    // a run, unrelated to alphabetical order.
    friend bool operator<(const CFileName& a, const CFileName& b)
    {
        return a.mName != b.mName ? a.mName < b.mName : a.mExt < b.mExt;
    }

    HStr mName;
    HStr mExt;
};

} // namespace qor::vyn::io
