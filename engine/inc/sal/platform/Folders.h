#pragma once
// The application's two folders: the read-only data folder the file system
// starts in, and the writable save folder for saved data, reports and logs.
//
// Both texts end in '/' and live in 1024-byte buffers that each call
// refreshes; the pointer stays valid for the whole run. On this platform the
// data folder is, in order: what SetAppReadPath set, the environment variable
// QOR_DATA_DIR, the folder "data/" beside the executable. The save folder is
// what SetAppWritePath set, QOR_SAVE_DIR, $XDG_DATA_HOME/qorhockey/ or
// $HOME/.local/share/qorhockey/, else "/tmp/qorhockey/". A folder that does
// not fit its buffer with its '/' and terminator leaves the buffer as it was.
//
// Main thread only.

namespace qor::sal {

const char* GetAppReadPath();
const char* GetAppWritePath();

// Fix a folder for the rest of the run (null or empty: back to the platform
// answer). The program sets them from its own options; tests point them at
// temporary folders. False, keeping the folder fixed before, when `folder`
// does not fit the buffer.
[[nodiscard]] bool SetAppReadPath(const char* folder);
[[nodiscard]] bool SetAppWritePath(const char* folder);

} // namespace qor::sal
