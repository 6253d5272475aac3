#pragma once
// The files of the community's offline stores (reports kept for later, cached
// answers): one binary resource document each, in a folder the store is
// given, read and written through the standard file system (never the
// mounted packages).
//
// A write goes to a temporary file beside the target that replaces it only
// once every byte is stored, so a failed or interrupted write leaves the file
// as it was; the write reports the failure. A durable write (what must
// survive a crash: reports waiting to be sent) is on the disk before it
// replaces the file; a cache write is not waited for, since losing it in a
// power cut costs only an offline answer, and a file that does not read back
// as a document is ignored.

#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/strings/HashString.h"

namespace qor::com {

class TOffLineFile {
public:
    static constexpr unsigned kNameSize = 512;
    static constexpr unsigned kPathSize = 1024;

    // "<folder>/<format with the name's text and the index>". False, the path
    // left empty, when the name holds a folder separator or "..", or when
    // the result does not fit.
    bool SetPath(const char* folder, const char* format, const vyn::HashString<vyn::CHStrMgrNS>& name, int index);
    const char* GetPath() const { return mPath; }
    bool IsSet() const { return mPath[0] != '\0'; }

    // Reads the document into `out`; false (out without data) when the file
    // is missing, unreadable or no document. The file is the store's own:
    // once found missing it is not looked for again (each look may search
    // the folder for another spelling of the name) until this object writes
    // it or is given a path. A file put there from outside meanwhile is read
    // by the next store made on it.
    bool Load(res::CUnmanagedRes& out);
    enum class EWrite { eDurable, eCache };
    // Replaces the file with the document (no compression); false when it
    // could not be stored completely.
    [[nodiscard]] bool Save(const res::EditRes& document, EWrite write);

private:
    char mPath[kPathSize] = {};
    bool mKnownMissing = false;
};

} // namespace qor::com
