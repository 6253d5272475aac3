// qcommunityd: the community back end of the game's own community client.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "EventLoop.h"
#include "Server.h"
#include "Store.h"
#include "ToolIO.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/time/CQueueManager.h"

using namespace qor;
using namespace qor::communityd;
using namespace qor::tools;

namespace {

// Turns the command line into server options, brings the parts up in dependency order, then runs
// the main loop until a signal sets gStop. The catalogue and store are loaded and checked against
// each other before the network starts, so a bad file ends the program before it listens. The loop
// steps input, tasks and delayed answers by turns and sleeps only once input has been quiet for a
// few frames. Shutdown goes the other way: server, remaining output, network layer, default task
// queue, store.
const char kHelp[] = "Usage: qcommunityd [--db FILE] [--listen ADDR] [--port N] [--catalogue FILE]\n"
                     "\n"
                     "Serves the game's own community back end: accounts, leaderboards and\n"
                     "achievements, stored in an SQLite database.\n"
                     "\n"
                     "Options:\n"
                     "  --db FILE          the database (default qcommunityd.db; made when missing)\n"
                     "  --listen ADDR      the local address to listen on (default 127.0.0.1, this\n"
                     "                     machine only); a LAN address, or 0.0.0.0 for every one,\n"
                     "                     serves the local network\n"
                     "  --port N           the port (default 7461; 0 lets the system choose)\n"
                     "  --catalogue FILE   the leaderboards and achievements (default\n"
                     "                     data/community/catalogue.txt)\n"
                     "  --max-clients N    connections served at once (default 256)\n"
                     "  --rate N           requests per connection and second (default 100)\n"
                     "  --pbkdf2-iterations N\n"
                     "                     rounds of the password hash (default 100000)\n"
                     "  -h, --help         show this text\n"
                     "\n"
                     "The protocol's scrambling is no protection: run it on a trusted network.\n"
                     "When listening it prints 'qcommunityd: listening on ADDR port N'.\n"
                     "SIGINT and SIGTERM end it cleanly. Exit status: 0 ended by a signal,\n"
                     "1 failure, 2 a command line that was not understood.\n";

// The one object the signal handler shares with the loop; volatile sig_atomic_t is the type that a
// handler may portably write.
volatile sig_atomic_t gStop = 0;

// Frames run after input before the loop sleeps.
constexpr int kBusyFrames = 3;

// Only sets the flag, because hardly any library call is allowed inside a handler; the orderly
// shutdown happens in main after the loop sees it.
void OnSignal(int) { gStop = 1; }

// Accepts a whole decimal number within min and max and leaves out untouched otherwise. errno
// catches values too large for long, which strtol would clamp; "80x" fails because end stops at
// the x, and an empty text because end never moves.
bool Number(const char* text, long min, long max, long& out)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < min || v > max) return false;
    out = v;
    return true;
}

// Faults for tests, from QCOMMUNITYD_FAULTS (Faults.h); never from the
// command line a user reads.
bool ReadFaults(TFaults& faults)
{
    // An unset variable leaves the faults at their defaults and counts as success; a set one that
    // does not parse stops the program in main.
    const char* env = std::getenv("QCOMMUNITYD_FAULTS");
    return !env || ParseFaults(env, faults);
}

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qcommunityd");
    std::string db = "qcommunityd.db", catalogueFile = "data/community/catalogue.txt";
    TServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        // Unknown names are refused before a value is looked for, so a mistyped last option is
        // reported as unknown and not as lacking a value.
        const bool takes = a == "--db" || a == "--listen" || a == "--port" || a == "--catalogue" ||
                           a == "--max-clients" || a == "--rate" || a == "--pbkdf2-iterations";
        if (!takes) return UsageError("unknown option '%s'", a.c_str());
        if (i + 1 >= argc) return UsageError("%s needs a value", a.c_str());
        // The next word is taken as the value whatever it looks like, even when it starts with a
        // dash.
        const char* v = argv[++i];
        long n = 0;
        if (a == "--db")
            db = v;
        else if (a == "--listen")
            options.mAddress = v;
        else if (a == "--catalogue")
            catalogueFile = v;
        else if (a == "--port") {
            if (!Number(v, 0, 65535, n)) return UsageError("--port takes 0 to 65535, not '%s'", v);
            options.mPort = static_cast<std::uint16_t>(n);
        } else if (a == "--max-clients") {
            if (!Number(v, 1, 100000, n)) return UsageError("--max-clients takes 1 to 100000, not '%s'", v);
            options.mMaxClients = int(n);
        } else if (a == "--rate") {
            if (!Number(v, 1, 100000, n)) return UsageError("--rate takes 1 to 100000, not '%s'", v);
            options.mHandler.mRequestsPerSecond = int(n);
        } else {
            // Reached by the one name in `takes` without a branch above. A new option needs its
            // own branch, or its value would land in the iteration count.
            if (!Number(v, 1, 10000000, n)) return UsageError("--pbkdf2-iterations takes 1 to 10000000, not '%s'", v);
            options.mHandler.mIterations = int(n);
        }
    }
    if (options.mAddress.empty()) return UsageError("--listen needs an address");
    if (!ReadFaults(options.mFaults)) return UsageError("QCOMMUNITYD_FAULTS is not understood");
    if (!StartEngine()) return kExitFailure;

    CCatalogue catalogue;
    std::string error;
    if (!catalogue.Load(catalogueFile, error)) {
        Error("%s", error.c_str());
        return kExitFailure;
    }
    // Catalogue and store are declared before the server because it keeps references to both, and
    // locals are destroyed in reverse order.
    CStore store;
    if (!store.Open(db, error)) {
        Error("%s", error.c_str());
        return kExitFailure;
    }
    {
        // A short-lived handler serves only this check, and the block ends it before the server is
        // set up.
        CHandler probe(store, catalogue, options.mHandler);
        if (!probe.CatalogueFits(error)) {
            Error("%s: %s", catalogueFile.c_str(), error.c_str());
            return kExitFailure;
        }
    }

    struct sigaction action {};
    // The struct starts zeroed, so SA_RESTART is not set and a blocking system call interrupted by
    // the signal returns early instead of resuming.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGINT, &action, nullptr);
    (void)sigaction(SIGTERM, &action, nullptr);
    // A client that goes away mid-write must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // The platform network over POSIX sockets, as the game installs it.
    static sal::CPosixNetPlatform sNetPlatform;
    // Static because the network code is given plain addresses; these objects stay alive after
    // main's locals are gone.
    static sal::CPosixNetBackend sNetBackend;
    (void)sal::CNetPlatform::SetPlatform(&sNetPlatform);
    (void)sal::SetSalNetBackend(&sNetBackend);

    vynQueueManager queues;
    if (!queues.Init(1)) return kExitFailure;
    // Has to precede the network layer and the server, which expect a default task-queue manager
    // to be in place.
    vynQueueManager::SetDefault(queues);
    int status = kExitOk;
    {
        vyn::net::CNetLayer net;
        if (!net.Init()) {
            Error("the network layer cannot start");
            // Replaces the default on this early way out too, before `queues` is destroyed.
            vynQueueManager::SetDefault(vynQueueManager());
            return kExitFailure;
        }
        CServer server(store, catalogue);
        if (!server.Start(options, error)) {
            Error("%s", error.c_str());
            // No return here, so a failed start still goes through the same shutdown steps below.
            status = kExitFailure;
        } else {
            bool told = false;
            auto lastBusy = std::chrono::steady_clock::now();
            int quiet = 0; // frames since the last input
            while (!gStop) {
                const int ran = sal::CRunLoop::GetCurrent().Pump();
                StepTasks(queues);
                sal::CRunLoop::GetCurrent().Flush();
                server.Frame();
                // Readiness may come some frames after Start, so it is polled and announced once;
                // Port() then gives the real number even when 0 was asked for.
                if (!told && server.IsReady()) {
                    std::printf("qcommunityd: listening on %s port %u\n", options.mAddress.c_str(),
                                unsigned(server.Port()));
                    // Standard output is fully buffered when it goes to a pipe, and a program
                    // waiting for this line would not see it without the flush.
                    std::fflush(stdout);
                    told = true;
                }
                // Input may take a frame or two to be answered; after that
                // the loop sleeps until the next input (the time-outs serve
                // the timers: resends, handshake limits, delayed answers).
                if (ran > 0) {
                    quiet = 0;
                    continue;
                }
                if (quiet < kBusyFrames) {
                    // Two empty frames run on at once; the third brings quiet to 3, notes the time
                    // and falls through to the wait. Later empty frames skip this block, so
                    // lastBusy keeps marking the start of the calm until input sets quiet back to
                    // 0.
                    if (++quiet < kBusyFrames) continue;
                    lastBusy = std::chrono::steady_clock::now();
                }
                // For the first 200 ms of calm the short wait of 1 applies, then 5, which trades a
                // little latency for fewer wake-ups when idle.
                WaitForInput(std::chrono::steady_clock::now() - lastBusy < std::chrono::milliseconds(200) ? 1 : 5);
            }
        }
        // Called explicitly because ~CServer, which also stops, runs only at the end of the block,
        // after net.End().
        server.Stop();
        // What the last frame queued leaves before the sockets go.
        for (int i = 0; i < 5; ++i) {
            (void)sal::CRunLoop::GetCurrent().Pump();
            StepTasks(queues);
            sal::CRunLoop::GetCurrent().Flush();
        }
        net.End();
    }
    // The default is replaced while `queues` still exists, since main destroys it on return.
    vynQueueManager::SetDefault(vynQueueManager());
    store.Close();
    return status;
}
