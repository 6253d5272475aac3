#pragma once
// One package as qpak sees it: the header file and its data files beside it,
// opened through the engine's package file system.
//
// Every command opens the package with the writing constructor, which shows
// the whole stored tree: a package opened for reading takes its only
// top-level folder as its root and would hide the rest. A package that does
// not exist is never made by opening it; only Create makes one.

#include <string>
#include <vector>

namespace qor::vyn::io {
class IFileSystem;
}

namespace qor::tools {

class CPakTool {
public:
    struct TEntry {
        std::string mName;   // full name in the package
        unsigned int mSize;  // bytes of the content
        std::string mDigest; // MD5 of the content as 32 hex digits, "-" when it cannot be read
    };

    // `package`: the header's path, with or without ".pakh".
    explicit CPakTool(const std::string& package);
    ~CPakTool();
    CPakTool(const CPakTool&) = delete;
    CPakTool& operator=(const CPakTool&) = delete;

    // The file-system stack with the working folder set to the current
    // folder. False with a message when it cannot be had.
    static bool StartFiles();

    // The name under which a package stores `name` ("x." becomes "x": an
    // empty extension is not written), and that name folded the way the
    // package matches names (letter case): two names with one key are one
    // file in a package.
    static std::string StoredName(const std::string& name);
    static std::string StoredKey(const std::string& name);

    const std::string& HeaderPath() const { return mHeader; }
    bool Exists() const;

    // Opens an existing package. False with a message when there is none or
    // its header cannot be read or fails its checks.
    bool Open();
    // Writes what is pending and the header, and closes the package. False
    // with a message when a write failed.
    bool Close();

    // Every file, sorted by name, each read whole for its digest. False
    // (with a message per file) when a content cannot be read back; such a
    // file is listed with the digest "-".
    bool List(std::vector<TEntry>& out) const;
    // Reads every content back and compares it with the key it is stored
    // under. False with a message at the first that does not match: a
    // package in that state is not written to.
    bool CheckContents() const;
    // One file's content; false with a message when the package lacks it or
    // its data cannot be read.
    bool Read(const std::string& name, std::vector<unsigned char>& out) const;
    // Stores (or replaces) one file.
    bool Write(const std::string& name, const std::vector<unsigned char>& data);
    bool Remove(const std::string& name);

    // Builds a new package holding `files` (names relative to `folder`) in
    // a temporary folder beside the header, then puts it in the place of
    // the old package, if any. The old package is untouched when building
    // fails. `maxDataFileSize` 0: no limit.
    bool Create(const std::string& folder, const std::vector<std::string>& files, unsigned int maxDataFileSize);

    // Writes every file below `folder` (made when missing). Refuses names
    // that would lead out of it and never follows a symbolic link inside it.
    bool Unpack(const std::string& folder) const;

private:
    bool OpenAt(const std::string& header, unsigned int maxDataFileSize, bool mustExist);

    std::string mFolder;   // absolute, with a trailing '/'
    std::string mBaseName; // header name without ".pakh"
    std::string mHeader;   // mFolder + mBaseName + ".pakh"
    vyn::io::IFileSystem* mFs = nullptr;
};

} // namespace qor::tools
