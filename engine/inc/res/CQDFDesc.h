#pragma once
// The descriptor of a binary resource document: where the file system says
// the document's bytes lie. Two names whose bytes are the same stored content
// (one file reached by two spellings, or one content stored once in a
// package under two names) are equivalent and share one loaded resource.
//
// The descriptor resolves its name once, when it is made: it keeps the file
// system that serves the name and the id that file system takes, asks that
// file system where the bytes lie, and the factory later opens exactly what
// was resolved (nothing is routed through the stack again).

#include "dtl/string.h"
#include "res/resFileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/utils/HashValue.h"

namespace qor::res {

class CQDFDesc {
public:
    // Empty: describes no file; every empty descriptor is equivalent.
    CQDFDesc() = default;
    // Resolves the lower-cased name of `file` on the file-system stack
    // `files` once (res/util_io.h ResolveRes) and asks the chosen file system
    // where its bytes lie. An id whose folder, name and extension are all
    // empty, or a null stack, asks nothing and stays empty. Fills the id's
    // file-id cache when it is empty.
    CQDFDesc(vyn::io::CFileSystem* files, const resFileId& file);
    CQDFDesc(const CQDFDesc&) = default;
    CQDFDesc& operator=(const CQDFDesc&) = default;
    virtual ~CQDFDesc() = default;

    // The requested file's full name, composed on first call and kept by
    // the descriptor.
    virtual const char* GetSourceInfo() const;

    // Order of the table keys: location, then container folder and
    // container file name (by interned item, stable for one run), then the
    // stored content's digest, then, for a name the file system did not
    // find, the requested name. The last two keep apart contents that share
    // a location in different data files of one package, and names that a
    // package lacks (which all report the package and location 0).
    friend bool operator<(const CQDFDesc& a, const CQDFDesc& b);
    friend bool operator==(const CQDFDesc& a, const CQDFDesc& b) { return !(a < b) && !(b < a); }

    // The file id as requested (mFile), the container that holds its bytes
    // and their location in the container's data.
    vyn::io::CFileSystem::TUniqueId mId;
    // The digest of a packaged file's stored content (what tells apart two
    // contents at the same location of different data files); zero for
    // plain files.
    vyn::THashValue<4> mContent;
    // The file system answered the unique id (a package answers false for a
    // name it does not hold).
    bool mResolved = false;
    // The bytes lie inside a container other than the file itself.
    bool mPackaged = false;
    // What the stack resolved the name to; the factory opens this. Empty for
    // an empty descriptor or when no file system could be chosen.
    vyn::io::TResolvedFile mSource;
    // The stack the name was resolved through; what loads and saves it.
    vyn::io::CFileSystem* mFiles = nullptr;
    mutable dtl::string mSourceInfo; // empty until GetSourceInfo
};

} // namespace qor::res
