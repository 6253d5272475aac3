// Start-up and shut-down of the debug services.
#include "vyn/dbg/DebugServices.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sal/DebugLog.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg {

namespace {
// Gives a service that is ready or null, never one whose Init failed.
template <class T> T* MakeService(CDebugMgr* mgr)
{
    T* service = mem::New<T>();
    if (service && !service->Init(mgr)) {
        mem::Delete(service);
        service = nullptr;
    }
    return service;
}

// 32 hexadecimal digits from the system's random source; false when it
// cannot give them (no secret then, and nothing listens).
bool MakeSecret(char (&out)[33])
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The call may return fewer bytes than asked or be interrupted by a signal; the loop goes
        // on from what it already has.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // The high half comes first: byte 0x3f becomes "3f".
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    out[32] = 0;
    return true;
}

void CopyText(char* to, std::size_t size, const char* from)
{
    to[0] = 0;
    // Text that does not fit leaves the target empty, since a cut address or folder would name
    // something else.
    if (from && std::strlen(from) < size) std::strcpy(to, from);
}
} // namespace

void CDebugServices::SetRemoteDebug(const TRemoteDebug& remote)
{
    mRemote = remote;
    CopyText(mListen, sizeof mListen, remote.mListen);
    CopyText(mPortFolder, sizeof mPortFolder, remote.mPortFolder);
    // The stored settings now point at this object's own copies, so the caller's strings may go.
    // Empty becomes null, which StartRemote reads as loopback or as no port file.
    mRemote.mListen = mListen[0] ? mListen : nullptr;
    mRemote.mPortFolder = mPortFolder[0] ? mPortFolder : nullptr;
}

// Returns 1 only when all three services started; the inspector does not count. If one is missing
// the result is 0, but the manager and the others stay until End.
int CDebugServices::Init(CApplicationBase* application)
{
    End();
    const char* name = application && mNameQuery ? mNameQuery(application) : nullptr;
    if (name && std::strcmp(name, "TCPConsole") == 0) return 0;
    if (mFactory) {
        mMgr = mFactory(mUser);
        // A manager from the factory stays the factory's: End ends it without deleting it.
        mOwnsMgr = false;
        if (!mMgr || !mMgr->Init()) {
            End();
            return 0;
        }
    } else {
        // Remote control of the game is the user's to ask for.
        if (!mRemote.mEnabled || !name) return 0;
        if (!StartRemote(application, name)) return 0;
    }
    CDebugMgr::s_pDefaultInstance = mMgr;
    mLog = MakeService<CDebugService_Log>(mMgr);
    mCommand = MakeService<CDebugService_Command>(mMgr);
    mWatches = MakeService<CDebugService_Watches>(mMgr);
    mInspector = mem::New<CInspector>();
    if (mInspector && !mInspector->Init(mWatches)) {
        mem::Delete(mInspector);
        mInspector = nullptr;
    }
    // The services are registered by now. A failed start is not an error here, because the manager
    // tries again from its task.
    if (mNetMgr) (void)mNetMgr->StartPublishing();
    return mLog && mCommand && mWatches ? 1 : 0;
}

int CDebugServices::StartRemote(CApplicationBase* application, const char* name)
{
    int port = mRemote.mPort;
    // A negative setting means that the DbgPort parameter decides, with 0 when it is absent.
    if (port < 0) port = mParamQuery ? mParamQuery(application, "DbgPort", 0) : 0;
    mNetMgr = mem::New<CDebugMgr_Net>();
    if (!mNetMgr) return 0;
    char secret[33];
    if (!MakeSecret(secret) || !mNetMgr->SetSecret(secret)) {
        QOR_LOG(eLibVyn, eLogError, "remote debug: no random secret could be made; nothing listens");
        return 0;
    }
    mNetMgr->SetListenAddress(mRemote.mListen);
    // The manager stays (ended) after a failure, not the default and
    // without services, until End.
    if (!mNetMgr->Init(name, static_cast<unsigned short>(port))) return 0;
    // The requested port may have been 0, so the listener's real one is what the file and the log
    // must show.
    const std::uint16_t listening = mNetMgr->Port();
    if (mRemote.mPortFolder && !WritePortFile(listening, secret)) {
        // A tool could not learn the secret: listening would serve no one.
        QOR_LOG(eLibVyn, eLogError, "remote debug: the port file cannot be written in %s; nothing listens",
                mRemote.mPortFolder);
        mNetMgr->End();
        return 0;
    }
    std::memset(secret, 0, sizeof secret);
    QOR_LOG(eLibVyn, eLogProgress, "remote debug: listening on %s port %u",
            mRemote.mListen ? mRemote.mListen : "127.0.0.1", unsigned(listening));
    mMgr = mNetMgr;
    return 1;
}

bool CDebugServices::WritePortFile(std::uint16_t port, const char* secret)
{
    char temp[sizeof mPortFile + 8];
    // Folder and file name are joined with nothing in between, so any separator must come from one
    // of them.
    const int n = std::snprintf(mPortFile, sizeof mPortFile, "%s%s", mRemote.mPortFolder, kPortFileName);
    if (n < 0 || std::size_t(n) >= sizeof mPortFile) {
        // An empty mPortFile tells End that there is no file to remove.
        mPortFile[0] = 0;
        return false;
    }
    // The temporary name always fits: the array has 8 bytes more than mPortFile and the suffix
    // needs 4.
    std::snprintf(temp, sizeof temp, "%s.tmp", mPortFile);
    (void)unlink(temp);
    // Only the user who started the game reads the secret.
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        mPortFile[0] = 0;
        return false;
    }
    char text[96];
    const int length = std::snprintf(text, sizeof text, "port %u\nsecret %s\n", unsigned(port), secret);
    // A short write counts as a failure. The mode is set again on the open file because the
    // process's umask may have changed the one given to open.
    const bool written = write(fd, text, std::size_t(length)) == length && fchmod(fd, 0600) == 0;
    std::memset(text, 0, sizeof text);
    const bool closed = close(fd) == 0;
    // The rename puts the finished file in place in one step, so a tool never reads half a secret.
    if (!written || !closed || rename(temp, mPortFile) != 0) {
        (void)unlink(temp);
        mPortFile[0] = 0;
        return false;
    }
    return true;
}

void CDebugServices::End()
{
    // The inspector was set up on the watches service, so it goes first. The services follow while
    // the manager still exists, because their End unregisters from it.
    mem::Delete(mInspector);
    mInspector = nullptr;
    mem::Delete(mWatches);
    mem::Delete(mCommand);
    mem::Delete(mLog);
    mWatches = nullptr;
    mCommand = nullptr;
    mLog = nullptr;
    // The default is cleared only if it is this manager; one set by somebody else stays.
    if (mMgr && CDebugMgr::s_pDefaultInstance == mMgr) CDebugMgr::s_pDefaultInstance = nullptr;
    if (mMgr) mMgr->End();
    if (mOwnsMgr) mem::Delete(mMgr);
    mMgr = nullptr;
    mOwnsMgr = false;
    // After a failed StartRemote mMgr is null and this is the only pointer to the network manager;
    // its destructor ends it.
    mem::Delete(mNetMgr);
    mNetMgr = nullptr;
    // The port file goes last, once the manager it describes has ended.
    if (mPortFile[0]) (void)unlink(mPortFile);
    mPortFile[0] = 0;
}

} // namespace qor::vyn::dbg
