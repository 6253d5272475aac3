#pragma once
// What the game-document targets share to reach the loading entry points
// the program calls (the readers that take the resource manager and a file
// name): a resource manager over a scratch folder of this process, made the
// file system's working folder, into which each input's document is written
// in binary form under the name the program asks for. The manager forgets
// every document between inputs, so each input is read afresh.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzDoc.h"
#include "dtl/type_id.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"

namespace qorfuzz {

class CDocFolder {
public:
    // Makes the folder and the manager; false when either cannot be made.
    bool Start()
    {
        char name[] = "/tmp/qorfuzzdocs.XXXXXX";
        if (!::mkdtemp(name)) return false;
        mFolder = std::string(name) + "/";
        qor::vyn::io::CFileSystem* files = qor::vyn::io::CFileSystem::GetInstance();
        return files->Init(qor::vyn::io::CPath(mFolder.c_str())) && mManager.Init() &&
               mManager.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(),
                                   qor::vyn::mem::New<qor::res::CQDFFactory>(files));
    }
    ~CDocFolder()
    {
        if (mManager.IsInitialized()) {
            Forget();
            mManager.Done();
        }
        RemoveScratchFolder(mFolder);
    }

    // Writes `doc` as the file `name` of the folder (binary, uncompressed).
    bool Put(const char* name, const qor::res::CRes& doc)
    {
        Forget();
        return qor::res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), qor::resFileId((mFolder + name).c_str()),
                                 doc, qor::res::eCompressionNone, true);
    }

    // Drops every document nothing holds any more.
    void Forget()
    {
        while (mManager.Garbage(-1) != 0) {}
    }

    qor::res::CResManager* Get() { return &mManager; }

private:
    std::string mFolder;
    qor::res::CResManager mManager;
};

} // namespace qorfuzz
