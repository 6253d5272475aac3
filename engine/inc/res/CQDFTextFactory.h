#pragma once
// The text document factory: loads text resource documents (res/parser.h)
// by resource file id into resources of any class the factory template
// accepts, and writes a resource back as text.
//
//     CResIdQDFText<CBinRes> id(manager, resFileId("config/app.txt"));
//     CResRef ref(id.Load());   // null when the file is missing or not a document
//     CResLock lock(ref);
//
// Two spellings of one path that differ only in letter case name the same
// document.

#include "dtl/string.h"
#include "res/CResFactory.h"
#include "res/resFileId.h"

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::res {

// Where a text document lies: its folder, name and extension.
class CQDFTextDesc {
public:
    // Describes no file; a load of it fails.
    CQDFTextDesc() = default;
    // Takes the three names of `file`; asks the file system nothing. The
    // file id used to open the file is built from them when first needed.
    explicit CQDFTextDesc(const resFileId& file) : mId(file) {}
    CQDFTextDesc(const CQDFTextDesc&) = default;
    CQDFTextDesc& operator=(const CQDFTextDesc&) = default;
    virtual ~CQDFTextDesc() = default;

    // The full name (folder, name and "." with the extension when there is
    // one), composed on first call and kept by the descriptor; the empty text
    // when the name does not fit the full-name buffer.
    virtual const char* GetSourceInfo() const;

    // Folder, then name, then extension, each by its case-insensitive
    // interned name.
    friend bool operator<(const CQDFTextDesc& a, const CQDFTextDesc& b);

    resFileId mId;                   // its file-id cache fills on first use
    mutable dtl::string mSourceInfo; // empty until GetSourceInfo
};

class CQDFTextFactory : public CResFactory<CQDFTextFactory, CQDFTextDesc> {
public:
    // files: where documents are read from and written to (null: none can
    // be); not owned, outlives the factory.
    explicit CQDFTextFactory(vyn::io::CFileSystem* files);

    // Parses the document `desc` names, opened through the factory's file
    // system, and binarizes it into `raw`. False (`raw` without data) for an
    // empty descriptor, a file no file system has, or text that is not a
    // document.
    [[nodiscard]] bool LoadRaw(const CQDFTextDesc& desc, CRawRes& raw) override;

    // Writes the root of `res` as text to the file the key names. The text is
    // made in memory first and the file opened only when all of it could be
    // written, so a resource that cannot be written as text never replaces
    // the file. False for a null key, a resource without data, a tree the
    // writer refuses, a file that cannot be opened for writing, or a write
    // or close that falls short.
    [[nodiscard]] bool Save(const TKey* key, CRes& res);

private:
    vyn::io::CFileSystem* mFiles = nullptr;
};

} // namespace qor::res
