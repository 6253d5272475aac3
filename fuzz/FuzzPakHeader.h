#pragma once
// The header id a package read from fuzz input is given: a name in a folder
// of its own that stays empty, so that nothing the package may write lands
// anywhere else. The folder goes when the run ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vyn/io/FileId.h"

inline const qor::vyn::io::CFileId& FuzzPakHeaderId()
{
    static std::string folder;
    static const qor::vyn::io::CFileId id = [] {
        char pattern[] = "/tmp/qorpakfuzz.XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "/nonexistent-qorvane-fuzz";
        std::atexit([] { ::rmdir(folder.c_str()); });
        return qor::vyn::io::CFileId((folder + "/missing/fuzz.pakh").c_str());
    }();
    return id;
}
