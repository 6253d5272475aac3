#pragma once
// How files are opened and positioned.

namespace qor::vyn::io {

// Both enums have a fixed type: a mode handed over from elsewhere may hold any
// value, and the file systems refuse the ones they do not know.
enum EOpenMode : int {
    OM_READ = 0,      // read an existing file from its start
    OM_READWRITE = 1, // read and write an existing file, from its start
    OM_WRITE = 2,     // write: the file is created, or replaced when it exists
    OM_APPEND = 3,    // append: created when missing, every write goes to its end
    // As OM_WRITE, but the close does not wait for the bytes to reach the
    // disk: for a file whose loss in a power cut costs only its rebuilding
    // (a cache). A reader still finds the old file or the whole new one.
    OM_WRITE_CACHE = 4,
    // OM_WRITE for the owner's eyes only: the file (and the replacement
    // written before it takes the file's place) readable and writable by its
    // owner alone, whatever the old file's mode was.
    OM_WRITE_PRIVATE = 5,
};

// The origin of CFile::Seek. Note the order: 0 is the current position.
enum ESeekMode : int {
    SM_CURRENT = 0,
    SM_BEGIN = 1,
    SM_END = 2,
};

} // namespace qor::vyn::io
