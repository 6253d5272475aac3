#pragma once
// The tool's command line and the game's port file.
#include <string>
#include <vector>

namespace qdebug {

struct TArgs {
    std::string mHost = "127.0.0.1";
    int mPort = -1;        // -1: from the port file
    std::string mSaveDir;  // empty: the game's default save folder
    int mTimeoutMs = 5000; // for the connection and each answer
    std::string mCommand;  // services, run, help, log, tree, get, set, do, watch, find
    std::vector<std::string> mArgs;
    bool mFollow = false; // log --follow
    bool mHelp = false;
};

// False with the reason for a usage error (exit 2).
bool ParseArgs(int argc, char** argv, TArgs& out, std::string& error);
const char* Usage();

// The save folder the game uses when --save is not given: QOR_SAVE_DIR,
// else $XDG_DATA_HOME/qorhockey/, else $HOME/.local/share/qorhockey/.
std::string DefaultSaveDir();

// Reads "port N" and "secret S" from the port file's text; false with the
// reason when either is missing or malformed.
bool ParsePortFile(const std::string& text, int& port, std::string& secret, std::string& error);
// Reads the file itself (at most 4 KiB); false with the reason when it
// cannot be read, others may read it, or its text does not hold.
bool ReadPortFile(const std::string& path, int& port, std::string& secret, std::string& error);

} // namespace qdebug
