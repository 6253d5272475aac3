// Where names taken from the configuration or the command line may point.
#include "ConfigPath.h"

#include "sal/libc/stringOps.h"

namespace qor::app_detail {

bool StaysBelow(const vyn::io::CPath& folder)
{
    if (folder.IsEmpty()) return true;
    if (!folder.IsRelative() || folder.HasDrive()) return false;
    // The normal form keeps ".." steps only at the front, where nothing is
    // left for them to remove.
    const char* text = folder.c_str();
    return !(text[0] == '.' && text[1] == '.' && (text[2] == '/' || text[2] == 0));
}

bool StaysBelow(const vyn::io::CFileId& file)
{
    if (!StaysBelow(file.mPath)) return false;
    const vyn::io::CFileName::HStr full = file.mFileName.GetFullName();
    const char* name = full.c_str();
    return sal::StrCompare(name, ".", -1) != 0 && sal::StrCompare(name, "..", -1) != 0;
}

} // namespace qor::app_detail
