#pragma once
// The skater bundles as the data build made them, served from the
// animation tests' in-memory package: every built file of one character
// (its bundle and the clips beside it) put there by name.
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ctl_fixture.h"

namespace builtbundletest {

class CBuiltBundleTest : public ctltest::CCtlTest {
protected:
    // Every file of the built skater folder whose name starts with `prefix`
    // into the package; the bundle's file id.
    qor::vyn::io::CFileId PutBuilt(const std::string& prefix)
    {
        const std::string dir = QOR_TEST_DATA_DIR "/pak/skater/";
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind(prefix, 0) != 0) continue;
                std::ifstream in(dir + name, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                mPack.Put(name, ctltest::Bytes(bytes.begin(), bytes.end()));
            }
            closedir(d);
        }
        return qor::vyn::io::CFileId(("/kxpack/" + prefix + ".bundle").c_str());
    }
};

} // namespace builtbundletest
