// The socket run loop over poll.
#include "sal/net/posix/CRunLoop.h"

#include <poll.h>

namespace qor::sal {

namespace {

// The largest number of descriptors one pump polls on the stack; more are
// polled in turns within the same pump.
constexpr std::uint32_t kPollBatch = 256;

} // namespace

CRunLoop& CRunLoop::GetCurrent()
{
    static thread_local CRunLoop sLoop;
    return sLoop;
}

bool CRunLoop::Add(int fd, IRunLoopSource* source, bool wantWrite)
{
    if (fd < 0 || !source || IsWatching(fd)) return false;
    return mEntries.push_back(TEntry{fd, source, wantWrite}) != nullptr;
}

void CRunLoop::SetWantWrite(int fd, bool wantWrite)
{
    for (TEntry& e : mEntries)
        if (e.fd == fd) e.wantWrite = wantWrite;
}

void CRunLoop::Remove(int fd)
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].fd == fd) {
            mEntries.erase(mEntries.begin() + i);
            return;
        }
}

bool CRunLoop::IsWatching(int fd) const
{
    for (const TEntry& e : mEntries)
        if (e.fd == fd) return true;
    return false;
}

std::int32_t CRunLoop::Pump()
{
    std::int32_t calls = 0;
    // A snapshot: callbacks may add and remove descriptors.
    const std::uint32_t total = mEntries.size();
    for (std::uint32_t first = 0; first < total; first += kPollBatch) {
        pollfd fds[kPollBatch];
        IRunLoopSource* sources[kPollBatch];
        std::uint32_t n = 0;
        for (std::uint32_t i = first; i < total && i < mEntries.size() && n < kPollBatch; ++i, ++n) {
            fds[n].fd = mEntries[i].fd;
            fds[n].events = static_cast<short>(POLLIN | (mEntries[i].wantWrite ? POLLOUT : 0));
            fds[n].revents = 0;
            sources[n] = mEntries[i].source;
        }
        if (n == 0 || poll(fds, n, 0) <= 0) continue;
        for (std::uint32_t i = 0; i < n; ++i) {
            const short ready = fds[i].revents;
            if (!ready) continue;
            if (ready & POLLNVAL) {
                Remove(fds[i].fd); // closed under the loop: never polled again
                continue;
            }
            // Only a source still registered for this descriptor is called.
            auto still = [&] {
                for (const TEntry& e : mEntries)
                    if (e.fd == fds[i].fd && e.source == sources[i]) return true;
                return false;
            };
            if ((ready & (POLLOUT | POLLERR | POLLHUP)) && (fds[i].events & POLLOUT) && still()) {
                sources[i]->OnWritable();
                ++calls;
            }
            if ((ready & (POLLIN | POLLERR | POLLHUP)) && still()) {
                sources[i]->OnReadable();
                ++calls;
            }
        }
    }
    return calls;
}

} // namespace qor::sal
