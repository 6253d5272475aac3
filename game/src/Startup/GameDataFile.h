#pragma once
// "settings.dat" in the save folder: the game data read over the defaults
// at start-up and written whole on every save.
//
// A file that is there but cannot be read is never overwritten: it is moved
// beside itself as "settings.dat.damaged" (replacing an older one), the
// defaults stay and the start says so; when it cannot be moved, nothing is
// saved for the rest of the run. Every save goes through a temporary file
// synced and renamed over the old one, readable by its owner only, and
// holds no credential (the community passwords are left out).
namespace qor {
class CGameApp;
} // namespace qor
namespace qor::gui {
class CGameDataManager;
} // namespace qor::gui
namespace qor::vyn::io {
class CFileSystem;
} // namespace qor::vyn::io

namespace qorhockey {

enum class EGameDataLoad {
    eMissing, // a first start: the defaults stay
    eLoaded,
    eDamaged,     // refused, kept as settings.dat.damaged; the defaults stay
    eDamagedHeld, // refused and could not be moved: saving is off for this run
};

// Where the game data live: the providers' manager, the files it reads and
// writes through, and the save folder (ending in '/'). None is owned.
struct TGameDataStore {
    qor::gui::CGameDataManager* mData = nullptr;
    qor::vyn::io::CFileSystem* mFiles = nullptr;
    const char* mFolder = "";
};

// Reads "settings.dat" of the folder into the providers: all of it, or
// (refused) none of it. eMissing without a manager or a file system.
[[nodiscard]] EGameDataLoad LoadGameDataFile(const TGameDataStore& store);
// The application's game data in the save folder.
[[nodiscard]] EGameDataLoad LoadGameDataFile(qor::CGameApp& app);

// Writes the game data now; left out (true) when the file already holds
// exactly these bytes. False, with a line in the log, when it was not saved
// (or saving is off after a damaged file could not be moved).
[[nodiscard]] bool SaveGameDataFile(const TGameDataStore& store);
[[nodiscard]] bool SaveGameDataFile(qor::CGameApp& app);

// The settings left out of every save: passwords typed or made for the
// communities live only as long as the run.
inline constexpr const char* kUnsavedSettings[] = {"Community_LoginPassword", "Community_CreateAccount_Password",
                                                   "Community_ChangeAccountInfo_Password"};

} // namespace qorhockey
