// The tool's command line and the game's port file.
#include "Args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qdebug {

namespace {

// Checks the command line and finds the game's port and secret, touching nothing but the
// environment and one file. ParseArgs reads options up to the first plain word, takes that as the
// command and tests its arguments against the kCommands table. DefaultSaveDir picks a folder from
// the environment, and ReadPortFile opens a port file and hands its text to ParsePortFile. The
// parsing functions fill an error text and return false on failure, and they write their results
// only once everything has passed.
bool Number(const char* text, long low, long high, int& out)
{
    // Takes a null text as well, because ParseArgs passes null when an option is the last word.
    // Signs are refused here since strtol would accept "+80".
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Argument limits per command, counted without the command word; ParseArgs skips the upper test
// when the maximum is negative.
struct TCommand {
    const char* mName;
    int mMinArgs;
    int mMaxArgs; // -1: any
};
// A command missing here is refused as unknown. The log entry allows no arguments because
// ParseArgs removes --follow before it counts.
const TCommand kCommands[] = {{"services", 0, 0}, {"run", 1, -1}, {"help", 0, 1}, {"log", 0, 0},   {"tree", 0, 1},
                              {"get", 1, 1},      {"set", 2, -1}, {"do", 2, 2},   {"watch", 1, 1}, {"find", 0, 0}};

} // namespace

const char* Usage()
{
    // Written by hand and not built from kCommands, so a change to a command has to be made in
    // both places.
    return "usage: qdebug [--host ADDR] [--port N | --save DIR] [--timeout MS] COMMAND\n"
           "  services              the game's debug services\n"
           "  run NAME [ARG...]     runs a debug command; each output line is printed with its kind\n"
           "  help [NAME]           the commands, or one command's help\n"
           "  log [--follow]        the last log lines; with --follow then every new one until ended\n"
           "  tree [PATH]           the inspection roots, or the properties under PATH\n"
           "  get PATH              the properties of the object at PATH (\"key : type = value\")\n"
           "  set PATH KEY=VALUE... sets values of the object at PATH\n"
           "  do PATH ACTION        runs an action of the object at PATH\n"
           "  watch PATH/KEY        prints the value each time it changes, until ended\n"
           "  find                  games announced on the local network through the Avahi daemon, found\n"
           "                        within the time-out (a game announces itself there only when it\n"
           "                        listens on an address other than loopback)\n"
           "The port and the secret come from remote-debug.port in the game's save folder (--save DIR,\n"
           "default $QOR_SAVE_DIR or ~/.local/share/qorhockey/); --port overrides the port only.\n"
           "Exit: 0 done; 1 refused, error lines, time-out or lost connection (find: nothing found or\n"
           "no daemon); 2 usage.\n";
}

// Options must come before the command: "--timeout 500 run x --fast" sets the time-out and passes
// "x" and "--fast" on as arguments. Work happens on a local copy, so a failure leaves out as it
// was.
bool ParseArgs(int argc, char** argv, TArgs& out, std::string& error)
{
    TArgs args;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // Only a look ahead; the branch that uses the value steps i past it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Help drops the options read so far and ignores what follows, even a missing command.
            // A bad option before it is still reported first.
            out = TArgs();
            out.mHelp = true;
            return true;
        } else if (std::strcmp(arg, "--host") == 0) {
            // The comma expression sets the message and yields false, which keeps each refusal to
            // one statement.
            if (!value || !*value) return (error = "--host needs an address", false);
            args.mHost = value;
            ++i;
        } else if (std::strcmp(arg, "--port") == 0) {
            if (!Number(value, 1, 65535, args.mPort)) return (error = "--port needs a port from 1 to 65535", false);
            ++i;
        } else if (std::strcmp(arg, "--save") == 0) {
            if (!value || !*value) return (error = "--save needs the game's save folder", false);
            args.mSaveDir = value;
            ++i;
        } else if (std::strcmp(arg, "--timeout") == 0) {
            if (!Number(value, 1, 3600000, args.mTimeoutMs))
                return (error = "--timeout needs milliseconds from 1 to 3600000", false);
            ++i;
        } else if (arg[0] == '-') {
            return (error = std::string("unknown option ") + arg, false);
        } else {
            break;
        }
    }
    // Number stores only 1 to 65535, so a port of zero or more means that --port was given.
    if (args.mPort >= 0 && !args.mSaveDir.empty()) return (error = "give --port or --save, not both", false);
    if (i >= argc) return (error = "no command given", false);
    args.mCommand = argv[i++];
    // Recognised only directly after log; anywhere else the word stays an ordinary argument.
    if (args.mCommand == "log" && i < argc && std::strcmp(argv[i], "--follow") == 0) {
        args.mFollow = true;
        ++i;
    }
    for (; i < argc; ++i) args.mArgs.emplace_back(argv[i]);
    const TCommand* command = nullptr;
    for (const TCommand& c : kCommands)
        if (args.mCommand == c.mName) command = &c;
    if (!command) return (error = "unknown command " + args.mCommand, false);
    const int n = static_cast<int>(args.mArgs.size());
    // For example, "set" with a path alone has one argument, below its minimum of two, while its
    // maximum of -1 allows any number of pairs.
    if (n < command->mMinArgs || (command->mMaxArgs >= 0 && n > command->mMaxArgs))
        return (error = "wrong number of arguments for " + args.mCommand, false);
    // Starts at 1 because argument 0 is the path. "volume=" passes with an empty value, "=5" is
    // refused for its empty key.
    if (args.mCommand == "set")
        for (std::size_t k = 1; k < args.mArgs.size(); ++k)
            if (args.mArgs[k].find('=') == std::string::npos || args.mArgs[k][0] == '=')
                return (error = "set needs KEY=VALUE, not " + args.mArgs[k], false);
    if (args.mCommand == "watch") {
        // The last slash separates path from key, and both sides must be non-empty: "a/b/speed"
        // passes, while "/speed" and "a/" do not.
        const std::size_t slash = args.mArgs[0].rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == args.mArgs[0].size())
            return (error = "watch needs PATH/KEY", false);
    }
    out = args;
    return true;
}

std::string DefaultSaveDir()
{
    // An empty variable counts as unset. This one names the save folder itself, whereas the next
    // two name a parent to which the game's folder is added. Each result ends in a slash so that a
    // file name can be appended directly.
    if (const char* dir = std::getenv("QOR_SAVE_DIR"); dir && *dir) return std::string(dir) + "/";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/qorhockey/";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/qorhockey/";
    return "/tmp/qorhockey/";
}

bool ParsePortFile(const std::string& text, int& port, std::string& secret, std::string& error)
{
    std::istringstream in(text);
    std::string key, value;
    int gotPort = -1;
    std::string gotSecret;
    // Reads pairs of words separated by any white space. Unknown keys are skipped, a repeated key
    // takes its last value, and a key without a value ends the loop unread.
    while (in >> key >> value) {
        if (key == "port" && !Number(value.c_str(), 1, 65535, gotPort))
            return (error = "the port file's port is not a port", false);
        if (key == "secret") gotSecret = value;
    }
    // A missing port is still -1 and a missing secret is empty, so both fail here; secrets of 16
    // and of 128 characters pass.
    if (gotPort < 0 || gotSecret.size() < 16 || gotSecret.size() > 128)
        return (error = "the port file holds no port and secret", false);
    port = gotPort;
    secret = gotSecret;
    return true;
}

bool ReadPortFile(const std::string& path, int& port, std::string& secret, std::string& error)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The checks
    // below use the descriptor, so they describe the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno) + " (is the game running with --remote-debug?)";
        return false;
    }
    struct stat st {};
    char text[4096];
    ssize_t n = -1;
    // A secret others could read guards nothing.
    const bool private_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0;
    // Mode 0600 masked with 077 gives 0 and is read; 0640 gives 040 and is not. At most 4095 bytes
    // are taken, which leaves room for the terminator.
    if (private_) n = read(fd, text, sizeof text - 1);
    // Closed before any of the returns below, so none of them leaks the descriptor.
    close(fd);
    if (!private_) return (error = path + ": not a file only its owner may read", false);
    if (n < 0) return (error = path + ": cannot be read", false);
    // An empty file gives n = 0 and an empty text, which ParsePortFile refuses.
    text[n] = 0;
    if (!ParsePortFile(text, port, secret, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace qdebug
