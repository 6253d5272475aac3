#pragma once
// A save folder for the community store targets, made once per run, and the
// file a store reads written there from the input.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qor::fuzzcom {

// Removed with everything in it when the run ends.
class CSaveFolder {
public:
    CSaveFolder()
    {
        char pattern[] = "/tmp/qor_fuzz_com_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        mPath = made;
    }
    ~CSaveFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string mPath;
};

inline const char* SaveFolder()
{
    static CSaveFolder sFolder;
    return sFolder.mPath.c_str();
}

inline void WriteFile(const std::string& path, const unsigned char* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(bytes, 1, size, file) != size) std::abort();
    std::fclose(file);
}

} // namespace qor::fuzzcom
