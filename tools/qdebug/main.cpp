// qdebug: the remote debugging tool. It connects to a game started with
// --remote-debug, presents the secret from the game's port file, and lists
// the debug services, runs debug commands, follows the log, and reads,
// changes and watches what the inspection commands reach.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "Args.h"
#include "Client.h"
#include "Find.h"
#include "Records.h"
#include "sal/net/avahi/CNetZeroConfAvahi.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"

namespace {

using qdebug::CClient;

void OnSignal(int) { CClient::Stop(); }

// Prints what arrives: command output on stdout with its kind, log and
// watch records as the game shows them; a record that does not decode is
// reported and makes the run fail.
struct TPrinter {
    bool mLog = false;
    bool mWatches = false;
    int mOutputs = 0;
    int mErrorLines = 0;
    int mBadRecords = 0;
    int mRecords = 0;

    void operator()(const std::string& name, const std::uint8_t* bytes, std::size_t size)
    {
        std::string error, line;
        bool ok = true;
        if (name == "CommandOutput") {
            std::vector<qdebug::TOutputLine> lines;
            ok = qdebug::DecodeCommandOutput(bytes, size, lines, error);
            for (const auto& l : lines) {
                if (l.mType == 3) ++mErrorLines;
                std::printf("%s\n", qdebug::FormatOutputLine(l).c_str());
            }
            if (ok) ++mOutputs;
        } else if (name == "LogLine" && mLog) {
            qdebug::TLogLine record;
            if ((ok = qdebug::DecodeLogLine(bytes, size, record, error))) line = qdebug::FormatLogLine(record);
        } else if (name == "LogTree" && mLog) {
            qdebug::TLogTree record;
            if ((ok = qdebug::DecodeLogTree(bytes, size, record, error))) line = qdebug::FormatLogTree(record);
        } else if (name == "DebugWatchMsg" && mWatches) {
            qdebug::TWatch record;
            if ((ok = qdebug::DecodeWatch(bytes, size, record, error))) line = qdebug::FormatWatch(record);
        } else if (name == "RemoveDebugWatchMsg" && mWatches) {
            std::string gone;
            if ((ok = qdebug::DecodeRemoveWatch(bytes, size, gone, error))) line = "removed " + gone;
        } else {
            return;
        }
        ++mRecords;
        if (!ok) {
            ++mBadRecords;
            std::fprintf(stderr, "qdebug: a %s record does not hold: %s\n", name.c_str(), error.c_str());
        } else if (!line.empty()) {
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }
};

// Sends one command and prints its output: false on a time-out, error
// lines or a lost connection.
bool RunCommand(CClient& client, TPrinter& printer, int timeoutMs, const std::string& name,
                const std::vector<std::string>& args)
{
    const int before = printer.mOutputs;
    const int errors = printer.mErrorLines;
    if (!client.SendCommand(name, args)) {
        std::fprintf(stderr, "qdebug: the command could not be sent\n");
        return false;
    }
    if (!client.PumpUntil([&] { return printer.mOutputs > before; }, timeoutMs)) {
        std::fprintf(stderr, "qdebug: no output from %s in time\n", name.c_str());
        return false;
    }
    return printer.mErrorLines == errors;
}

// Games announce themselves through the Avahi daemon only (loopback
// listeners stay in their own process), so find needs it.
int Find(const qdebug::TArgs& args)
{
    static qor::sal::CNetZeroConfAvahi sAvahi;
    if (!qor::sal::CNetZeroConfAvahi::IsDaemonRunning()) {
        std::fprintf(stderr, "qdebug: no Avahi daemon answers; a game on this machine is reached through its port "
                             "file (--save DIR)\n");
        return 1;
    }
    (void)qor::sal::CNetZeroConf::SetBackEnd(&sAvahi);
    CClient client;
    std::vector<qdebug::TFoundGame> found;
    std::string error;
    if (!client.Start()) {
        std::fprintf(stderr, "qdebug: the network layer cannot start\n");
        return 1;
    }
    if (!qdebug::FindGames(client, args.mTimeoutMs, found, error)) {
        std::fprintf(stderr, "qdebug: %s\n", error.c_str());
        return 1;
    }
    for (const qdebug::TFoundGame& game : found) std::printf("%s\n", qdebug::FormatFound(game).c_str());
    if (found.empty()) std::fprintf(stderr, "qdebug: no game found in %d ms\n", args.mTimeoutMs);
    return found.empty() ? 1 : 0;
}

int Run(const qdebug::TArgs& args, CClient& client)
{
    if (args.mCommand == "find") return Find(args);
    int port = 0;
    std::string secret, error;
    const std::string folder = args.mSaveDir.empty() ? qdebug::DefaultSaveDir() : args.mSaveDir + "/";
    if (!qdebug::ReadPortFile(folder + "remote-debug.port", port, secret, error)) {
        std::fprintf(stderr, "qdebug: %s\n", error.c_str());
        return 1;
    }
    if (args.mPort > 0) port = args.mPort;
    TPrinter printer;
    client.SetOnRecord(
        [&](const std::string& name, const std::uint8_t* bytes, std::size_t size) { printer(name, bytes, size); });
    if (!client.Start()) {
        std::fprintf(stderr, "qdebug: the network layer cannot start\n");
        return 1;
    }
    if (!client.Connect(args.mHost.c_str(), static_cast<std::uint16_t>(port), secret, args.mTimeoutMs, error)) {
        std::fprintf(stderr, "qdebug: %s:%d: %s\n", args.mHost.c_str(), port, error.c_str());
        return 1;
    }
    const auto subscribe = [&](const char* service) {
        const int result = client.Subscribe(service, args.mTimeoutMs);
        if (result < 0)
            std::fprintf(stderr, "qdebug: no answer from the game (a wrong secret drops the connection)\n");
        else if (result == 0)
            std::fprintf(stderr, "qdebug: the game has no %s service\n", service);
        return result == 1;
    };
    const std::string& command = args.mCommand;
    if (command == "services") {
        for (const char* name : {"Log", "Command", "Watches"}) {
            const int result = client.Subscribe(name, args.mTimeoutMs);
            if (result < 0) {
                std::fprintf(stderr, "qdebug: no answer from the game (a wrong secret drops the connection)\n");
                return 1;
            }
            if (result == 1) std::printf("%s\n", name);
        }
        return 0;
    }
    if (command == "log") {
        // The replay arrives before the answer.
        printer.mLog = true;
        if (!subscribe("Log")) return 1;
        if (args.mFollow) {
            (void)client.PumpUntil([] { return false; }, -1);
            return client.IsLost() || printer.mBadRecords ? 1 : 0;
        }
        // The replay arrives at once: it is over when nothing came for a while.
        int seen = -1;
        int quiet = 0;
        (void)client.PumpUntil(
            [&] {
                quiet = printer.mRecords == seen ? quiet + 1 : 0;
                seen = printer.mRecords;
                return quiet > 100;
            },
            args.mTimeoutMs);
        return client.IsLost() || printer.mBadRecords ? 1 : 0;
    }
    // Everything else runs commands: their output goes to every subscriber
    // of "Command", so the subscription comes first.
    if (!subscribe("Command")) return 1;
    bool ok = true;
    if (command == "run") {
        ok = RunCommand(client, printer, args.mTimeoutMs, args.mArgs[0],
                        std::vector<std::string>(args.mArgs.begin() + 1, args.mArgs.end()));
    } else if (command == "help") {
        ok = RunCommand(client, printer, args.mTimeoutMs, "help", args.mArgs);
    } else if (command == "tree") {
        ok = args.mArgs.empty() ? RunCommand(client, printer, args.mTimeoutMs, "inspect.roots", {})
                                : RunCommand(client, printer, args.mTimeoutMs, "inspect.get", args.mArgs);
    } else if (command == "get") {
        ok = RunCommand(client, printer, args.mTimeoutMs, "inspect.get", args.mArgs);
    } else if (command == "set") {
        for (std::size_t i = 1; ok && i < args.mArgs.size(); ++i) {
            const std::string& pair = args.mArgs[i];
            const std::size_t eq = pair.find('=');
            ok = RunCommand(client, printer, args.mTimeoutMs, "inspect.set",
                            {args.mArgs[0], pair.substr(0, eq), pair.substr(eq + 1)});
        }
    } else if (command == "do") {
        ok = RunCommand(client, printer, args.mTimeoutMs, "inspect.do", args.mArgs);
    } else if (command == "watch") {
        printer.mWatches = true;
        if (!subscribe("Watches")) return 1;
        const std::string& target = args.mArgs[0];
        const std::size_t slash = target.rfind('/');
        ok = RunCommand(client, printer, args.mTimeoutMs, "inspect.watch",
                        {target.substr(0, slash), target.substr(slash + 1)});
        if (ok) {
            (void)client.PumpUntil([] { return false; }, -1);
            ok = !client.IsLost();
        }
    }
    // Every command was answered: the game may close the connection after
    // its last answer (it does when it exits), which loses nothing.
    return ok && !printer.mBadRecords ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qdebug::TArgs args;
    std::string error;
    if (!qdebug::ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "qdebug: %s\n%s", error.c_str(), qdebug::Usage());
        return 2;
    }
    if (args.mHelp) {
        std::fputs(qdebug::Usage(), stdout);
        return 0;
    }
    // Following ends with SIGINT or SIGTERM, which count as done.
    std::signal(SIGINT, &OnSignal);
    std::signal(SIGTERM, &OnSignal);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CClient client;
    const int result = Run(args, client);
    // A game that stopped its network without closing the connection
    // leaves the close to time out: said, as the run's result stands.
    if (!client.Close())
        std::fprintf(stderr, "qdebug: the game did not close the connection in order within %d ms\n",
                     qor::sal::CNetSocketManager::kShutDownMs / 2);
    return result;
}
