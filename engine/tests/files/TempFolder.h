/*
 * Creates a uniquely named folder on construction, keeps its path and deletes the tree on
 * destruction. Creation can fail without an exception, so Ok() must be asked before the path is
 * used. Write and Read take full paths, which operator/ builds from a name.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends.

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

class CTempFolder {
public:
    CTempFolder()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qorfiles.XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern then holds the real name. On
        // failure mPath stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) mPath = pattern + "/";
    }
    ~CTempFolder()
    {
        // Contents are visited before their folder, since only an empty folder can be removed, and
        // symbolic links are removed without being followed.
        if (!mPath.empty()) nftw(mPath.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    // Two owners would delete the same folder.
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    bool Ok() const { return !mPath.empty(); }
    // The folder with a trailing '/'.
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + name; }

    static void Write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Read(const std::string& path)
    {
        // A missing file reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    // A nonzero result ends the walk, leaving the rest in place.
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string mPath;
};
