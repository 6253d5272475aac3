// The Avahi discovery back end: without a daemon every operation fails at
// once and leaves nothing behind; with one on each end of a network the
// test makes for itself (Avahi ignores loopback), a service published on
// one end is browsed and resolved with its user data on the other.
//
// The client library reads the system bus address once per process, so
// each end's client runs in a process of its own: this program again,
// told its part by QOR_AVAHI_END ("publish" or "browse").
#include "sal/net/avahi/CNetZeroConfAvahi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ZeroConfFixture.h"

namespace avahitest {

using qor::CPropTable;
using qor::nettest::Name;
using qor::nettest::ValueOf;
using qor::sal::CNetZeroConfAvahi;

struct TReplies final : qor::sal::INetZeroConfReplies {};

TEST(ZeroConfAvahi, WithoutADaemonEveryOperationFailsCleanly)
{
    if (CNetZeroConfAvahi::IsDaemonRunning()) GTEST_SKIP() << "an Avahi daemon answers on this machine";
    CNetZeroConfAvahi avahi;
    TReplies replies;
    const std::uint8_t txt[] = {3, 'a', '=', '1'};
    qor::sal::INetZeroConfRef* ref = reinterpret_cast<qor::sal::INetZeroConfRef*>(&replies);
    EXPECT_EQ(avahi.Register(&ref, "rink", "_qortest._tcp", "local", nullptr, 0x9A1F, sizeof txt, txt),
              qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    ref = reinterpret_cast<qor::sal::INetZeroConfRef*>(&replies);
    EXPECT_EQ(avahi.Browse(&ref, "_qortest._tcp", "local", &replies), qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(avahi.Resolve(&ref, "rink", "_qortest._tcp", "local", &replies), qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(avahi.UpdateRecord(nullptr, sizeof txt, txt), qor::sal::kZeroConfBadParam);
}

// Two hosts of a network of their own: each end of a veth pair lives in a
// new network, mount and process namespace with its own system bus and
// Avahi daemon (a private /run, so a daemon of the machine is left alone).
// Every process started here stops when the test closes the pipe on its
// input, or is killed when the test dies (with its whole process
// namespace); the namespaces and the pair go with them.
class CAvahiNetwork {
public:
    struct TProcess {
        pid_t pid = -1;
        int input = -1;
    };

    // Empty when both daemons run; otherwise why they could not.
    std::string Start()
    {
        for (const char* tool : {"unshare", "ip", "dbus-daemon", "avahi-daemon"})
            if (!Found(tool)) return std::string("no ") + tool + " on this machine";
        char dir[] = "/tmp/qor-avahi-XXXXXX";
        if (!mkdtemp(dir)) return "no scratch folder";
        mDir = dir;
        if (!Write("bus.conf", kBusConf) || !Write("avahi.conf", kAvahiConf) || !Write("end.sh", kEndScript))
            return "cannot write the set-up";
        static const char* const kEnd[2][3] = {{"a", "qa", "10.77.0.1"}, {"b", "qb", "10.77.0.2"}};
        for (int e : {1, 0}) {
            // The first end made waits for its half of the pair.
            const std::string peer = e == 0 ? std::to_string(mEnds[1].pid) : "";
            mEnds[e] = Launch({"unshare", "--net", "--mount", "--pid", "--fork", "--kill-child", "--propagation",
                               "private", "sh", mDir + "/end.sh", mDir, kEnd[e][0], kEnd[e][1], kEnd[e][2], peer},
                              std::string("end-") + kEnd[e][0] + ".log", {});
            if (mEnds[e].pid <= 0) return "cannot start a process";
        }
        for (int i = 0; i < 1000; ++i) {
            bool up = true;
            for (const char* name : {"a", "b"}) {
                const TProcess& end = mEnds[name[0] - 'a'];
                if (waitpid(end.pid, nullptr, WNOHANG) != 0)
                    return "cannot make a network namespace with a veth pair: " +
                           Read(std::string("end-") + name + ".log");
                up = up &&
                     Read(std::string("avahi-") + name + ".log").find("Server startup complete") != std::string::npos;
            }
            if (up) return {};
            usleep(10000);
        }
        return "the daemons did not start: " + Log();
    }
    // This program with only `test` run, its client on the bus of `end`
    // (0: a, 1: b), its output in `log`.
    TProcess LaunchEnd(int end, const char* part, const char* test, const std::string& log)
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return {};
        self[n] = 0;
        return Launch(
            {self, std::string("--gtest_filter=") + test}, log,
            {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + mDir + "/bus-" + char('a' + end)}, {"QOR_AVAHI_END", part}});
    }
    // Closes the process's input and waits for it at most `ms`; its exit
    // code, or -1 when it had to be killed.
    static int Finish(TProcess& process, int ms)
    {
        if (process.input >= 0) close(process.input);
        process.input = -1;
        if (process.pid <= 0) return -1;
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < ms / 10 && (done = waitpid(process.pid, &status, WNOHANG)) == 0; ++i) usleep(10000);
        if (done == 0) {
            kill(-process.pid, SIGKILL);
            waitpid(process.pid, &status, 0);
        }
        process.pid = -1;
        return done != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop()
    {
        for (TProcess& end : mEnds) (void)Finish(end, 3000);
        if (!mDir.empty()) (void)std::system(("rm -rf '" + mDir + "'").c_str());
        mDir.clear();
    }
    ~CAvahiNetwork() { Stop(); }
    std::string Read(const std::string& name) const
    {
        std::string text;
        if (FILE* f = std::fopen((mDir + "/" + name).c_str(), "r")) {
            char part[512];
            for (std::size_t got; (got = std::fread(part, 1, sizeof part, f)) > 0;) text.append(part, got);
            std::fclose(f);
        }
        return text;
    }
    std::string Log() const { return Read("avahi-a.log") + Read("avahi-b.log"); }

private:
    static bool Found(const char* tool)
    {
        return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool Write(const std::string& name, const char* text) const
    {
        FILE* f = std::fopen((mDir + "/" + name).c_str(), "w");
        if (!f) return false;
        const bool ok = std::fputs(text, f) >= 0;
        return std::fclose(f) == 0 && ok;
    }
    // Starts argv (looked up on the path) in a process group of its own,
    // reading a pipe the test holds, writing to `log`.
    TProcess Launch(const std::vector<std::string>& argv, const std::string& log,
                    const std::vector<std::pair<const char*, std::string>>& env) const
    {
        TProcess process;
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return process;
        const std::string logPath = mDir + "/" + log;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(pipeFds[0], 0);
            const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            for (const auto& [name, value] : env) setenv(name, value.c_str(), 1);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(pipeFds[0]);
        if (pid < 0) {
            close(pipeFds[1]);
            return process;
        }
        process.pid = pid;
        process.input = pipeFds[1];
        return process;
    }

    static constexpr const char* kBusConf = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@BUS@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
    static constexpr const char* kAvahiConf = R"([server]
host-name=@HOST@
use-ipv4=yes
use-ipv6=no
allow-interfaces=@LINK@
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";
    // sh end.sh folder name link address [peer pid]: with a peer, this end
    // makes the pair and hands the other half to the peer's namespace (by
    // its path: the pid is the machine's, not of this end's own process
    // namespace).
    static constexpr const char* kEndScript = R"(set -e
d=$1; n=$2; l=$3
mount -t tmpfs tmpfs /run
ip link set lo up
if [ -n "$5" ]; then ip link add "$l" type veth peer name qb netns "/proc/$5/ns/net"
else i=0; while ! ip link show "$l" >/dev/null 2>&1; do i=$((i+1)); [ $i -lt 500 ]; sleep 0.02; done; fi
ip addr add "$4/24" dev "$l"
ip link set "$l" up
sed "s|@BUS@|$d/bus-$n|" "$d/bus.conf" > "$d/bus-$n.conf"
sed "s|@HOST@|qortest$n|; s|@LINK@|$l|" "$d/avahi.conf" > "$d/avahi-$n.conf"
dbus-daemon --nofork --config-file="$d/bus-$n.conf" > "$d/dbus-$n.log" 2>&1 & D=$!
i=0; while [ ! -S "$d/bus-$n" ]; do i=$((i+1)); [ $i -lt 500 ]; sleep 0.02; done
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$d/bus-$n" avahi-daemon -f "$d/avahi-$n.conf" --no-chroot --no-drop-root \
  --no-rlimits > "$d/avahi-$n.log" 2>&1 & A=$!
read _ || true
kill $A $D 2>/dev/null || true
wait
)";

    std::string mDir;
    TProcess mEnds[2];
};

TEST(ZeroConfAvahiLive, AServicePublishedOnOneHostIsResolvedWithItsUserDataOnTheOther)
{
    // Announcing reaches every host of the network: only on a network of
    // the test's own.
    CAvahiNetwork network;
    const std::string why = network.Start();
    if (!why.empty()) GTEST_SKIP() << "needs a network of its own: " << why;
    CAvahiNetwork::TProcess publisher =
        network.LaunchEnd(0, "publish", "ZeroConfAvahiEnd.PublishesOrBrowses", "publisher.log");
    CAvahiNetwork::TProcess browser =
        network.LaunchEnd(1, "browse", "ZeroConfAvahiEnd.PublishesOrBrowses", "browser.log");
    ASSERT_GT(publisher.pid, 0);
    ASSERT_GT(browser.pid, 0);
    const int browsed = CAvahiNetwork::Finish(browser, 60000);
    const int published = CAvahiNetwork::Finish(publisher, 20000);
    EXPECT_EQ(browsed, 0) << network.Read("browser.log") << network.Log();
    EXPECT_EQ(published, 0) << network.Read("publisher.log") << network.Log();
}

// One end of the live test, in a process of its own.
class ZeroConfAvahiEnd : public qortest::CZeroConfLoop {
protected:
    void SetUp() override
    {
        const char* part = std::getenv("QOR_AVAHI_END");
        if (!part) GTEST_SKIP() << "one end of ZeroConfAvahiLive: runs only in a process that test starts";
        mPart = part;
        ASSERT_TRUE(CNetZeroConfAvahi::IsDaemonRunning()) << "no Avahi daemon answers on this end";
        CZeroConfLoop::SetUp();
        mStarted = true;
        (void)qor::sal::CNetZeroConf::SetBackEnd(&mAvahi);
    }
    void TearDown() override
    {
        if (mStarted) CZeroConfLoop::TearDown();
    }
    // True once the test closed this process's input.
    static bool InputClosed()
    {
        pollfd in{0, POLLIN, 0};
        char byte;
        return poll(&in, 1, 0) > 0 && read(0, &byte, 1) <= 0;
    }
    std::string mPart;
    CNetZeroConfAvahi mAvahi;
    bool mStarted = false;
};

TEST_F(ZeroConfAvahiEnd, PublishesOrBrowses)
{
    if (mPart == "publish") {
        struct TPublisher final : qor::sal::INetZeroConfPublisher {
            int errors = 0;
            void NotityPublishError() override { ++errors; }
        } publisher;
        CPropTable data;
        ASSERT_TRUE(data.MakeImp());
        data.Add(Name("level"), 5u);
        qor::salNetZeroConfService service;
        ASSERT_TRUE(service.BeginPublish(&publisher, 4545, "local", "_qortest._tcp", "qor-avahi-test", nullptr, &data));
        // Published until the test has seen it on the other end.
        for (int i = 0; i < 30000 && !InputClosed(); ++i) {
            Frame();
            usleep(2000);
        }
        EXPECT_EQ(publisher.errors, 0);
        return;
    }
    struct TSearcher final : qor::sal::INetZeroConfSearcher {
        int failures = 0;
        void NotifySearchFailed() override { ++failures; }
    } searcher;
    qor::salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&searcher, "local", "_qortest._tcp"));
    for (int i = 0; i < 10000 && browser.ServicesFound().empty(); ++i) {
        Frame();
        usleep(2000);
    }
    ASSERT_EQ(browser.ServicesFound().size(), 1u);
    const auto* found = browser.ServicesFound()[0];
    EXPECT_EQ(found->mPort, 4545);
    EXPECT_NE(std::string(found->mAddress).find("10.77.0.1"), std::string::npos)
        << "the publishing end's addresses, joined with ';': " << found->mAddress;
    ASSERT_NE(ValueOf<std::uint32_t>(found->mUserData, "level"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(found->mUserData, "level"), 5u);
    EXPECT_EQ(searcher.failures, 0);
}

} // namespace avahitest
