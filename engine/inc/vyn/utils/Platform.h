#pragma once
// Desktop conveniences that a phone build has no use for: the clipboard and
// the open/save file dialogs. They stay in the engine's interface so that tools
// built on it compile unchanged; here they do nothing and say so by their
// results.
#include "vyn/strings/HashString.h"

namespace qor::vyn::io {
class CFileId;
}

namespace qor::vyn::utils {

// No file dialog exists: returns false and leaves `file` as it was.
[[nodiscard]] inline bool CreateOpenFileDlg(io::CFileId& /*file*/, const char* /*filter*/) { return false; }
inline bool CreateSaveFileDlg(io::CFileId& /*file*/, const char* /*filter*/) { return false; }

// No clipboard exists: reading gives the empty name, writing is ignored.
HashString<CHStrMgrNS> GetClipboardText();
void SetClipboardText(const HashString<CHStrMgrNS>& text);

} // namespace qor::vyn::utils
