// The socket run loop over a level-triggered epoll set.
#include "sal/net/posix/CRunLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qor::sal {

namespace {

std::uint32_t Events(bool wantWrite) { return EPOLLIN | (wantWrite ? static_cast<std::uint32_t>(EPOLLOUT) : 0u); }

} // namespace

CRunLoop& CRunLoop::GetCurrent()
{
    static thread_local CRunLoop sLoop;
    return sLoop;
}

CRunLoop::~CRunLoop()
{
    if (mEpoll >= 0) close(mEpoll);
}

bool CRunLoop::Add(int fd, IRunLoopSource* source, bool wantWrite)
{
    if (fd < 0 || !source || IsWatching(fd)) return false;
    if (mEpoll < 0) mEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (mEpoll < 0) return false;
    epoll_event event{};
    event.events = Events(wantWrite);
    event.data.fd = fd;
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event) != 0) return false;
    if (!mEntries.push_back(TEntry{fd, source, wantWrite})) {
        (void)epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
        return false;
    }
    return true;
}

void CRunLoop::SetWantWrite(int fd, bool wantWrite)
{
    for (TEntry& e : mEntries) {
        if (e.fd != fd || e.wantWrite == wantWrite) continue;
        e.wantWrite = wantWrite;
        epoll_event event{};
        event.events = Events(wantWrite);
        event.data.fd = fd;
        (void)epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &event);
    }
}

void CRunLoop::Remove(int fd)
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].fd == fd) {
            (void)epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
            mEntries.erase(mEntries.begin() + i);
            return;
        }
}

bool CRunLoop::IsWatching(int fd) const { return Find(fd) != nullptr; }

const CRunLoop::TEntry* CRunLoop::Find(int fd) const
{
    for (const TEntry& e : mEntries)
        if (e.fd == fd) return &e;
    return nullptr;
}

bool CRunLoop::AskFlush(IRunLoopSource* source) { return source && mFlush.push_back(source) != nullptr; }

void CRunLoop::CancelFlush(IRunLoopSource* source)
{
    for (IRunLoopSource*& s : mFlush)
        if (s == source) s = nullptr;
}

void CRunLoop::Flush()
{
    const std::uint32_t asked = mFlush.size();
    if (!asked) return;
    for (std::uint32_t i = 0; i < asked; ++i)
        if (IRunLoopSource* source = mFlush[i]) {
            mFlush[i] = nullptr;
            source->OnFlush();
        }
    mFlush.erase(mFlush.begin(), mFlush.begin() + asked);
}

bool CRunLoop::Wait(int ms)
{
    if (ms < 0) ms = 0;
    // What a source kept back to send is work for the next pump.
    for (IRunLoopSource* source : mFlush)
        if (source) return true;
    if (mEpoll < 0 || mEntries.empty()) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    // Level-triggered: what is ready now stays ready for the pump.
    epoll_event ready[1];
    return epoll_wait(mEpoll, ready, 1, ms) > 0;
}

std::int32_t CRunLoop::Pump()
{
    // What sources kept back goes out first, so answers to it can be read
    // in this very pump.
    Flush();
    if (mEpoll < 0 || mEntries.empty()) return 0;
    epoll_event ready[kPumpBatch];
    const int n = epoll_wait(mEpoll, ready, kPumpBatch, 0);
    std::int32_t calls = 0;
    for (int i = 0; i < n; ++i) {
        const int fd = ready[i].data.fd;
        const std::uint32_t what = ready[i].events;
        // Callbacks may remove (and close) other descriptors of this batch:
        // each is looked up again, and only a source still registered runs.
        const TEntry* entry = Find(fd);
        if (!entry) continue;
        IRunLoopSource* source = entry->source;
        if ((what & (EPOLLOUT | EPOLLERR | EPOLLHUP)) && entry->wantWrite) {
            source->OnWritable();
            ++calls;
            entry = Find(fd);
            if (!entry || entry->source != source) continue;
        }
        if (what & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
            source->OnReadable();
            ++calls;
        }
    }
    return calls;
}

} // namespace qor::sal
