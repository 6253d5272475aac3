#include "Startup/GameDataFile.h"

#include <cstdio>
#include <cstring>

#include "Startup/GameStartup.h"
#include "gui/game/GameDataManager.h"
#include "gut/app/GameApp.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "sal/app/ShellLog.h"
#include "sal/libc/stringOps.h"
#include "sal/platform/Folders.h"
#include "vyn/io/FileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/OpenMode.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qorhockey {

namespace {

// Set when a damaged file could not be moved aside: saving would overwrite
// the only copy of the player's progress. Main thread only.
bool sSavingHeld = false;

// "settings.dat" (plus `suffix`) in `folder`; false when it does not fit.
bool GameDataPath(char (&path)[1024], const char* folder, const char* suffix = "")
{
    return qor::sal::StrCopy(path, sizeof(path), folder ? folder : "", -1) &&
           qor::sal::StrCat(path, sizeof(path), kGameDataFile, -1) && qor::sal::StrCat(path, sizeof(path), suffix, -1);
}

// The saved document's bytes: every provider's block, the settings without
// the unsaved keys.
bool MakeDocument(qor::gui::CGameDataManager* data, qor::vyn::CDynamicMemOutputStream& bytes)
{
    qor::res::EditRes document;
    if (!data || !data->Save(document.GetRoot())) return false;
    qor::res::EditRes keys;
    qor::res::EditResRef settings = document.GetRoot()
                                        .Find(keys.Create(qor::CGameApp::HStrNS(kSettingsProvider)))
                                        .Find(keys.Create(qor::CGameApp::HStrNS("data")));
    if (!settings.IsEmpty())
        for (const char* key : kUnsavedSettings)
            while (settings.ErasePair(qor::CGameApp::HStrNS(key))) {}
    qor::res::CUnmanagedRes binary;
    return document.Binarize(binary) && qor::res::SaveRes(&bytes, binary, qor::res::eCompressionNone, false);
}

// True when `file` holds exactly the `size` bytes at `bytes`.
bool FileHolds(qor::vyn::io::CFileSystem& fs, const qor::vyn::io::CFileId& file, const unsigned char* bytes,
               unsigned int size)
{
    unsigned int length = 0;
    if (!fs.FileExists(file) || !fs.GetFileSize(file, length) || length != size) return false;
    qor::vyn::IInputStream* in = fs.OpenInputStream(file);
    if (!in) return false;
    unsigned char chunk[4096];
    unsigned int at = 0;
    bool same = true;
    while (same && at < size) {
        const unsigned int want = size - at < sizeof chunk ? size - at : static_cast<unsigned int>(sizeof chunk);
        const unsigned int got = in->Read(chunk, want);
        same = got == want && std::memcmp(chunk, bytes + at, want) == 0;
        at += want;
    }
    // Nothing after them either, should the file have grown meanwhile.
    same = same && in->Read(chunk, 1) == 0;
    static_cast<void>(fs.Close(in)); // read already; nothing to lose
    return same;
}

TGameDataStore AppStore(qor::CGameApp& app)
{
    TGameDataStore store;
    store.mData = app.GetGameDataManager();
    store.mFiles = app.GetFileSystem();
    store.mFolder = qor::sal::GetAppWritePath();
    return store;
}

} // namespace

EGameDataLoad LoadGameDataFile(qor::CGameApp& app) { return LoadGameDataFile(AppStore(app)); }

bool SaveGameDataFile(qor::CGameApp& app) { return SaveGameDataFile(AppStore(app)); }

EGameDataLoad LoadGameDataFile(const TGameDataStore& store)
{
    sSavingHeld = false;
    char path[1024];
    char damaged[1024];
    qor::vyn::io::CFileSystem* fs = store.mFiles;
    qor::gui::CGameDataManager* data = store.mData;
    if (!fs || !data || !GameDataPath(path, store.mFolder)) return EGameDataLoad::eMissing;
    const qor::vyn::io::CFileId file(path);
    if (!fs->FileExists(file)) return EGameDataLoad::eMissing;
    if (data->Load(file)) return EGameDataLoad::eLoaded;
    if (GameDataPath(damaged, store.mFolder, ".damaged") && std::rename(path, damaged) == 0) {
        qor::sal::app::ShellLog("the game data in %s could not be read; it is kept as %s and the defaults stay", path,
                                damaged);
        return EGameDataLoad::eDamaged;
    }
    sSavingHeld = true;
    qor::sal::app::ShellLog("the game data in %s could not be read nor moved aside; the defaults stay and nothing is "
                            "saved this run",
                            path);
    return EGameDataLoad::eDamagedHeld;
}

bool SaveGameDataFile(const TGameDataStore& store)
{
    char path[1024];
    qor::vyn::io::CFileSystem* fs = store.mFiles;
    if (sSavingHeld) {
        qor::sal::app::ShellLog("the game data are not saved: %s could not be read nor moved aside", kGameDataFile);
        return false;
    }
    qor::vyn::CDynamicMemOutputStream bytes;
    if (!fs || !GameDataPath(path, store.mFolder) || !MakeDocument(store.mData, bytes)) {
        qor::sal::app::ShellLog("the game data could not be made; %s is left as it was", kGameDataFile);
        return false;
    }
    const qor::vyn::io::CFileId file(path);
    // As after a game that changed no setting: writing again (a new file,
    // synced and renamed over the old one) is left out.
    if (FileHolds(*fs, file, bytes.mData, bytes.mSize)) return true;
    qor::vyn::IOutputStream* out = fs->OpenOutputStream(file, qor::vyn::io::OM_WRITE_PRIVATE);
    bool written = out && out->Write(bytes.mData, bytes.mSize) == bytes.mSize;
    if (out) written = fs->Close(out) && written;
    if (!written) qor::sal::app::ShellLog("the game data was not saved to %s", path);
    return written;
}

} // namespace qorhockey
