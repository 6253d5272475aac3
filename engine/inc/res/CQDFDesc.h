#pragma once
// The descriptor of a binary resource document: where the file system says
// the document's bytes lie. Two names whose bytes are the same stored content
// (one file reached by two spellings, or one content stored once in a
// package under two names) are equivalent and share one loaded resource.

#include "res/resFileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/utils/HashValue.h"

namespace qor::res {

class CQDFDesc {
public:
    // Empty: describes no file; every empty descriptor is equivalent.
    CQDFDesc() = default;
    // Asks the file-system stack where `file` lies. An id whose folder, name
    // and extension are all empty asks nothing and stays empty. Fills the
    // id's file-id cache when it is empty.
    explicit CQDFDesc(const resFileId& file);
    CQDFDesc(const CQDFDesc&) = default;
    CQDFDesc& operator=(const CQDFDesc&) = default;
    virtual ~CQDFDesc() = default;

    // The requested file's full name, in the file ids' shared buffer that
    // the next full-name call overwrites.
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
};

} // namespace qor::res
