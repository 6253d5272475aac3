// Avahi clients driven from the engine's run loop: each reference's client
// polls through an AvahiPoll whose watches and timeouts live behind one
// epoll descriptor (a timerfd stands for the nearest timeout).
#include "sal/net/avahi/CNetZeroConfAvahi.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/watch.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qor::sal {
// Publishes, browses and resolves network services through Avahi, with one client per reference.
// The CNetZeroConfAvahi calls build a CAvahiRef, start one operation on it, and either hand it to
// the caller or destroy it. The caller's loop waits on the reference's epoll descriptor and calls
// ProcessResult, which runs the due watch and timeout callbacks; Avahi then delivers its results,
// which go to the replies object or into an error code that ProcessResult returns. Watches and
// timeouts freed during that pass are only marked dead, and are deleted once it ends.
class CAvahiRef;
}

// Avahi's headers declare this type and AvahiTimeout as opaque global structs and leave the
// definition to the poll implementation, so both must stay outside the namespace.
struct AvahiWatch {
    qor::sal::CAvahiRef* mRef;
    int mFd;
    AvahiWatchEvent mEvents;
    // Holds the ready events only while the callback runs; it is zero at other times.
    AvahiWatchEvent mReturned;
    AvahiWatchCallback mCallback;
    void* mUserData;
    // Set by WatchFree. The object stays allocated until Sweep, because ProcessResult may still
    // hold a pointer to it.
    bool mDead;
};

struct AvahiTimeout {
    qor::sal::CAvahiRef* mRef;
    bool mEnabled;
    // Absolute wall-clock time, compared with gettimeofday and given to a CLOCK_REALTIME timer.
    timeval mWhen;
    AvahiTimeoutCallback mCallback;
    void* mUserData;
    bool mDead;
};

namespace qor::sal {

namespace {

// Errors and hang-ups are not requested, since epoll reports them regardless of the mask.
std::uint32_t EpollEvents(AvahiWatchEvent e)
{
    return (e & AVAHI_WATCH_IN ? EPOLLIN : 0u) | (e & AVAHI_WATCH_OUT ? EPOLLOUT : 0u);
}

short PollEvents(AvahiWatchEvent e)
{
    return static_cast<short>((e & AVAHI_WATCH_IN ? POLLIN : 0) | (e & AVAHI_WATCH_OUT ? POLLOUT : 0));
}

AvahiWatchEvent WatchEvents(short revents)
{
    int e = 0;
    if (revents & POLLIN) e |= AVAHI_WATCH_IN;
    if (revents & POLLOUT) e |= AVAHI_WATCH_OUT;
    if (revents & POLLERR) e |= AVAHI_WATCH_ERR;
    if (revents & POLLHUP) e |= AVAHI_WATCH_HUP;
    return static_cast<AvahiWatchEvent>(e);
}

// Compares seconds first and microseconds only on a tie: for 10 s 500000 us, a clock at 10 s
// 400000 us is too early, while 11 s 0 us has reached it.
bool Reached(const timeval& when)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return now.tv_sec > when.tv_sec || (now.tv_sec == when.tv_sec && now.tv_usec >= when.tv_usec);
}

std::int32_t FromAvahi(int error)
{
    switch (error) {
    case AVAHI_OK: return kZeroConfNoError;
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_DBUS_ERROR: return kZeroConfServiceNotRunning;
    case AVAHI_ERR_COLLISION: return kZeroConfNameConflict;
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_PORT:
    case AVAHI_ERR_INVALID_RECORD: return kZeroConfBadParam;
    default: return kZeroConfUnknown;
    }
}

// A TXT record's bytes as a string list (null for none or bytes that do
// not read).
AvahiStringList* ToList(std::uint16_t length, const std::uint8_t* txt)
{
    AvahiStringList* list = nullptr;
    if (txt && length && avahi_string_list_parse(txt, length, &list) != 0) return nullptr;
    return list;
}

// Turns an empty domain into null, which makes Avahi use its default domain.
const char* OrNull(const char* text) { return text && *text ? text : nullptr; }

} // namespace

class CAvahiRef final : public INetZeroConfRef {
public:
    // Only fills in the callback table; descriptors and client come from Open, so a failure there
    // can be returned as an error code.
    explicit CAvahiRef(INetZeroConfReplies* replies) : mReplies(replies)
    {
        mPoll.userdata = this;
        mPoll.watch_new = &WatchNew;
        mPoll.watch_update = &WatchUpdate;
        mPoll.watch_get_events = &WatchGetEvents;
        mPoll.watch_free = &WatchFree;
        mPoll.timeout_new = &TimeoutNew;
        mPoll.timeout_update = &TimeoutUpdate;
        mPoll.timeout_free = &TimeoutFree;
    }

    // The epoll set and the client; an error when either cannot be had.
    std::int32_t Open()
    {
        mEpoll = epoll_create1(EPOLL_CLOEXEC);
        mTimer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = mTimer;
        // Descriptors already opened are left for the destructor, which closes those that are not
        // negative.
        if (mEpoll < 0 || mTimer < 0 || epoll_ctl(mEpoll, EPOLL_CTL_ADD, mTimer, &ev) != 0) return kZeroConfUnknown;
        int error = 0;
        // With no flags set, creation fails when the daemon is not running, which IsDaemonRunning
        // relies on. The client calls back into mPoll from here on, so the epoll and timer
        // descriptors must exist first.
        mClient = avahi_client_new(&mPoll, static_cast<AvahiClientFlags>(0), &ClientChanged, this, &error);
        // A null client must not be reported as success, so an unset error code is replaced by the
        // no-daemon one.
        return mClient ? kZeroConfNoError : FromAvahi(error ? error : AVAHI_ERR_NO_DAEMON);
    }

    // The destructor is private, so this is how outside code ends a reference.
    void Deallocate() override { delete this; }
    // Becomes readable when a watched descriptor or the timer is ready; the caller then runs
    // ProcessResult. The reference keeps ownership and closes it.
    int SockFD() const override { return mEpoll; }

    // Runs one non-blocking pass over watches, then timeouts. It asks poll which watches are ready
    // instead of reading events from the epoll set, which serves only to wake the caller, so a
    // call with nothing ready is harmless.
    std::int32_t ProcessResult() override
    {
        // An expired timerfd stays readable until it is read or set again, which would keep waking
        // the caller. The timer is non-blocking, so the read returns at once if nothing has
        // expired.
        std::uint64_t expirations = 0;
        (void)!read(mTimer, &expirations, sizeof expirations);
        // Makes Sweep a no-op until the pass ends, so callbacks can free watches and timeouts
        // without invalidating the pointers and indexes used below.
        mDispatching = true;
        // The watches that are ready now.
        std::vector<pollfd> fds;
        // Runs parallel to fds: entry i in both describes the same watch. Working from this copy
        // also lets callbacks add watches, which are first polled in the next pass.
        std::vector<AvahiWatch*> watches;
        for (AvahiWatch* w : mWatches)
            if (!w->mDead && w->mEvents) {
                fds.push_back({w->mFd, PollEvents(w->mEvents), 0});
                watches.push_back(w);
            }
        if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0)
            for (std::size_t i = 0; i < fds.size(); ++i) {
                AvahiWatch* w = watches[i];
                // An earlier callback in this loop may have freed this watch; its memory is still
                // there, but it must not be called.
                if (w->mDead || !fds[i].revents) continue;
                w->mReturned = WatchEvents(fds[i].revents);
                w->mCallback(w, w->mFd, w->mReturned, w->mUserData);
                w->mReturned = static_cast<AvahiWatchEvent>(0);
            }
        // Goes by index and rereads the size because a callback can append timeouts and reallocate
        // the vector. One added with a time already reached runs in this same pass.
        for (std::size_t i = 0; i < mTimeouts.size(); ++i) {
            AvahiTimeout* t = mTimeouts[i];
            if (t->mDead || !t->mEnabled || !Reached(t->mWhen)) continue;
            // Cleared before the callback, not after, so that a callback which re-arms its own
            // timeout through TimeoutUpdate keeps it enabled.
            t->mEnabled = false;
            t->mCallback(t, t->mUserData);
        }
        // Must come before Sweep, which returns at once while this is set.
        mDispatching = false;
        Sweep();
        // Timeouts that fired were disabled directly, without TimeoutUpdate, so the timer has to
        // be set again for the next one.
        ArmTimer();
        // Nothing resets the error, so once a callback has set it, each later call returns it too.
        return mError;
    }

    // ---- what the back end asks of a reference
    std::int32_t Register(const char* name, const char* type, const char* domain, std::uint16_t port,
                          std::uint16_t txtLength, const std::uint8_t* txt)
    {
        // Name, type and domain are kept because Update has to name the same service again when it
        // replaces the TXT data.
        mName = name ? name : "";
        mType = type ? type : "";
        mDomain = domain ? domain : "";
        mGroup = avahi_entry_group_new(mClient, &GroupChanged, this);
        if (!mGroup) return FromAvahi(avahi_client_errno(mClient));
        AvahiStringList* list = ToList(txtLength, txt);
        if (txt && txtLength && !list) return kZeroConfBadParam;
        // The host is the machine's own name: the daemon takes no address texts.
        int error = avahi_entry_group_add_service_strlst(mGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         static_cast<AvahiPublishFlags>(0), mName.c_str(),
                                                         mType.c_str(), OrNull(domain), nullptr, port, list);
        avahi_string_list_free(list);
        // The service is announced only on commit. Success here means the request was accepted; a
        // later collision arrives through GroupChanged.
        if (error == 0) error = avahi_entry_group_commit(mGroup);
        return FromAvahi(error);
    }
    std::int32_t Update(std::uint16_t txtLength, const std::uint8_t* txt)
    {
        // Only Register creates a group, so a reference made for browsing or resolving is refused
        // here.
        if (!mGroup) return kZeroConfBadParam;
        AvahiStringList* list = ToList(txtLength, txt);
        if (txt && txtLength && !list) return kZeroConfBadParam;
        // Interface, protocol, name, type and domain must match those given in Register, or the
        // daemon will not find the service. No further commit is needed.
        const int error = avahi_entry_group_update_service_txt_strlst(mGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                                      static_cast<AvahiPublishFlags>(0), mName.c_str(),
                                                                      mType.c_str(), OrNull(mDomain.c_str()), list);
        avahi_string_list_free(list);
        return FromAvahi(error);
    }
    std::int32_t Browse(const char* type, const char* domain)
    {
        mBrowser = avahi_service_browser_new(mClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, OrNull(domain),
                                             static_cast<AvahiLookupFlags>(0), &Browsed, this);
        return mBrowser ? kZeroConfNoError : FromAvahi(avahi_client_errno(mClient));
    }
    std::int32_t Resolve(const char* name, const char* type, const char* domain)
    {
        mResolver = avahi_service_resolver_new(mClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name, type, OrNull(domain),
                                               AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), &Resolved, this);
        return mResolver ? kZeroConfNoError : FromAvahi(avahi_client_errno(mClient));
    }

    // Avahi keeps this address for the client's lifetime, so the reference must not be copied or
    // moved once opened.
    AvahiPoll mPoll{};

private:
    ~CAvahiRef() override
    {
        // The order matters: freeing the client also frees the objects made from it, so they go
        // first. All these calls reach WatchFree and TimeoutFree, which use the epoll and timer
        // descriptors, so those are closed last.
        if (mResolver) avahi_service_resolver_free(mResolver);
        if (mBrowser) avahi_service_browser_free(mBrowser);
        if (mGroup) avahi_entry_group_free(mGroup);
        if (mClient) avahi_client_free(mClient);
        mDispatching = false;
        Sweep();
        for (AvahiWatch* w : mWatches) delete w;
        for (AvahiTimeout* t : mTimeouts) delete t;
        if (mTimer >= 0) close(mTimer);
        if (mEpoll >= 0) close(mEpoll);
    }

    static CAvahiRef* Self(const AvahiPoll* api) { return static_cast<CAvahiRef*>(api->userdata); }

    // The epoll set follows the union of the live watches' events per fd.
    void Rewatch(int fd)
    {
        std::uint32_t events = 0;
        bool any = false;
        for (const AvahiWatch* w : mWatches)
            if (!w->mDead && w->mFd == fd) {
                events |= EpollEvents(w->mEvents);
                any = true;
            }
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        const bool present = std::find(mWatched.begin(), mWatched.end(), fd) != mWatched.end();
        if (!any) {
            if (present) {
                (void)epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
                mWatched.erase(std::remove(mWatched.begin(), mWatched.end(), fd), mWatched.end());
            }
        } else if (present) {
            (void)epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
        } else if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &ev) == 0) {
            // Recorded only when the add succeeded, so that a failed one is tried again as an add,
            // not as a modify, on the next change.
            mWatched.push_back(fd);
        }
    }
    void ArmTimer()
    {
        const AvahiTimeout* first = nullptr;
        // Picks the earliest enabled timeout; one timer is enough because it is set again after
        // each change and each pass.
        for (const AvahiTimeout* t : mTimeouts)
            if (!t->mDead && t->mEnabled && (!first || timercmp(&t->mWhen, &first->mWhen, <))) first = t;
        // Left all zero when no timeout is enabled, which disarms the timer.
        itimerspec spec{};
        if (first) {
            spec.it_value.tv_sec = first->mWhen.tv_sec;
            // Microseconds to nanoseconds: 500000 us becomes 500000000 ns.
            spec.it_value.tv_nsec = first->mWhen.tv_usec * 1000L;
            // Zero would disarm: a time already past fires at once.
            if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        }
        (void)timerfd_settime(mTimer, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    void Sweep()
    {
        if (mDispatching) return;
        // Goes backwards so that erasing an entry does not shift those still to be visited.
        for (std::size_t i = mWatches.size(); i-- > 0;)
            if (mWatches[i]->mDead) {
                delete mWatches[i];
                mWatches.erase(mWatches.begin() + static_cast<std::ptrdiff_t>(i));
            }
        for (std::size_t i = mTimeouts.size(); i-- > 0;)
            if (mTimeouts[i]->mDead) {
                delete mTimeouts[i];
                mTimeouts.erase(mTimeouts.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }

    static AvahiWatch* WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                                void* userdata)
    {
        CAvahiRef* self = Self(api);
        auto* w = new AvahiWatch{self, fd, event, static_cast<AvahiWatchEvent>(0), callback, userdata, false};
        self->mWatches.push_back(w);
        // The watch must already be in the list, because Rewatch builds the mask from it.
        self->Rewatch(fd);
        return w;
    }
    static void WatchUpdate(AvahiWatch* w, AvahiWatchEvent event)
    {
        w->mEvents = event;
        w->mRef->Rewatch(w->mFd);
    }
    static AvahiWatchEvent WatchGetEvents(AvahiWatch* w) { return w->mReturned; }
    static void WatchFree(AvahiWatch* w)
    {
        // Marked first so that Rewatch leaves it out of the mask. Outside a pass, Sweep deletes
        // the watch, so it must not be touched afterwards.
        w->mDead = true;
        w->mRef->Rewatch(w->mFd);
        w->mRef->Sweep();
    }
    static AvahiTimeout* TimeoutNew(const AvahiPoll* api, const timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata)
    {
        CAvahiRef* self = Self(api);
        // A null time creates the timeout disabled; TimeoutUpdate can enable it later.
        auto* t = new AvahiTimeout{self, tv != nullptr, tv ? *tv : timeval{}, callback, userdata, false};
        self->mTimeouts.push_back(t);
        self->ArmTimer();
        return t;
    }
    static void TimeoutUpdate(AvahiTimeout* t, const timeval* tv)
    {
        t->mEnabled = tv != nullptr;
        // A null time only disables the timeout and leaves the old time in place, which ArmTimer
        // and ProcessResult ignore.
        if (tv) t->mWhen = *tv;
        t->mRef->ArmTimer();
    }
    static void TimeoutFree(AvahiTimeout* t)
    {
        t->mDead = true;
        t->mRef->ArmTimer();
        t->mRef->Sweep();
    }

    static void ClientChanged(AvahiClient*, AvahiClientState state, void* userdata)
    {
        // Recorded here and returned by ProcessResult; the client is not rebuilt, so the caller
        // needs a new reference to carry on.
        if (state == AVAHI_CLIENT_FAILURE) static_cast<CAvahiRef*>(userdata)->mError = kZeroConfServiceNotRunning;
    }
    static void GroupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata)
    {
        // A name taken by another host leaves nothing published: a failure.
        if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
            static_cast<CAvahiRef*>(userdata)->mError =
                state == AVAHI_ENTRY_GROUP_COLLISION ? kZeroConfNameConflict : kZeroConfUnknown;
    }
    static void Browsed(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name,
                        const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<CAvahiRef*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            self->mError = kZeroConfUnknown;
            return;
        }
        // Other events, such as the end of the initial batch, carry no instance to report.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        // One instance is seen once per interface and protocol: it is added
        // with its first sighting and removed with its last.
        char full[kZeroConfMaxDomainName];
        if (!ZeroConfConstructFullName(full, name, type, domain)) return;
        int& seen = self->mSeen[full];
        // With a service on two interfaces, the first NEW takes the count from 0 to 1 and is
        // reported, the second makes it 2 silently, the first REMOVE makes it 1 silently, and the
        // last makes it 0 and is reported. A REMOVE without a NEW finds 0 and reports nothing.
        const bool report = event == AVAHI_BROWSER_NEW ? seen++ == 0 : seen > 0 && --seen == 0;
        // Also drops the zero entry that the lookup creates for an unmatched REMOVE. The erase
        // invalidates the seen reference, so it cannot be used below.
        if (seen == 0) self->mSeen.erase(full);
        if (report && self->mReplies)
            self->mReplies->OnBrowseReply(event == AVAHI_BROWSER_NEW ? kZeroConfFlagsAdd : 0u, kZeroConfNoError, name,
                                          type, domain);
    }
    static void Resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char* type, const char* domain, const char*, const AvahiAddress* address,
                         std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<CAvahiRef*>(userdata);
        if (!self->mReplies) return;
        char full[kZeroConfMaxDomainName];
        if (event != AVAHI_RESOLVER_FOUND || !ZeroConfConstructFullName(full, name, type, domain)) {
            // A failed resolve goes to the replies object alone; mError is untouched, so
            // ProcessResult does not return it.
            self->mReplies->OnResolveReply(kZeroConfUnknown, nullptr, nullptr, 0, 0, nullptr);
            return;
        }
        char text[AVAHI_ADDRESS_STR_MAX];
        if (address && avahi_address_snprint(text, sizeof text, address)) {
            const std::string one = text;
            if ((";" + self->mAddresses + ";").find(";" + one + ";") == std::string::npos &&
                self->mAddresses.size() + one.size() + 1 < 512)
                self->mAddresses += (self->mAddresses.empty() ? "" : ";") + one;
        }
        // The first call only measures, the second writes, and the resize trims the buffer to what
        // was written.
        std::vector<std::uint8_t> bytes(avahi_string_list_serialize(txt, nullptr, 0));
        if (!bytes.empty()) bytes.resize(avahi_string_list_serialize(txt, bytes.data(), bytes.size()));
        // The port goes out in network order, mirroring what Register takes in. The address text
        // and TXT bytes belong to this object and this call, so a receiver must copy what it wants
        // to keep.
        self->mReplies->OnResolveReply(kZeroConfNoError, full, self->mAddresses.c_str(), htons(port),
                                       static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 65535)),
                                       bytes.empty() ? nullptr : bytes.data());
    }

    // Not owned, and null for registrations and the daemon check; it must outlive the reference.
    INetZeroConfReplies* mReplies;
    int mEpoll = -1;
    int mTimer = -1;
    bool mDispatching = false;
    std::int32_t mError = kZeroConfNoError;
    std::vector<AvahiWatch*> mWatches;
    std::vector<AvahiTimeout*> mTimeouts;
    // Descriptors now in the epoll set, which tells Rewatch whether to add, modify or delete.
    std::vector<int> mWatched;
    AvahiClient* mClient = nullptr;
    AvahiEntryGroup* mGroup = nullptr;
    AvahiServiceBrowser* mBrowser = nullptr;
    AvahiServiceResolver* mResolver = nullptr;
    std::string mName, mType, mDomain, mAddresses;
    // Sightings per full service name; names with a count of zero are not kept.
    std::map<std::string, int> mSeen;
};

namespace {

// A new reference with its client, or the error; nothing is left on error.
std::int32_t Open(INetZeroConfRef** out, INetZeroConfReplies* replies, CAvahiRef** made)
{
    if (!out) return kZeroConfBadParam;
    *out = nullptr;
    auto* ref = new CAvahiRef(replies);
    const std::int32_t error = ref->Open();
    if (error != kZeroConfNoError) {
        ref->Deallocate();
        return error;
    }
    *made = ref;
    return kZeroConfNoError;
}

// Takes over the reference: on error it is destroyed and the caller's pointer stays null as Open
// left it; on success the caller owns it and ends it with Deallocate.
std::int32_t Finish(INetZeroConfRef** out, CAvahiRef* ref, std::int32_t error)
{
    if (error != kZeroConfNoError) {
        ref->Deallocate();
        return error;
    }
    *out = ref;
    return kZeroConfNoError;
}

} // namespace

std::int32_t CNetZeroConfAvahi::Register(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                         const char*, std::uint16_t portNetOrder, std::uint16_t txtLength,
                                         const std::uint8_t* txt)
{
    CAvahiRef* ref = nullptr;
    if (const std::int32_t error = Open(out, nullptr, &ref)) return error;
    // Avahi wants the port in host order. On a little-endian machine port 80 arrives as 20480
    // (0x5000) and ntohs gives 80 (0x0050) back.
    return Finish(out, ref, ref->Register(name, type, domain, ntohs(portNetOrder), txtLength, txt));
}

std::int32_t CNetZeroConfAvahi::UpdateRecord(INetZeroConfRef* registration, std::uint16_t txtLength,
                                             const std::uint8_t* txt)
{
    // The cast is unchecked, so the argument must be a reference made by this back end; null gives
    // a bad-parameter error.
    auto* ref = static_cast<CAvahiRef*>(registration);
    return ref ? ref->Update(txtLength, txt) : kZeroConfBadParam;
}

std::int32_t CNetZeroConfAvahi::Browse(INetZeroConfRef** out, const char* type, const char* domain,
                                       INetZeroConfReplies* replies)
{
    CAvahiRef* ref = nullptr;
    if (const std::int32_t error = Open(out, replies, &ref)) return error;
    return Finish(out, ref, ref->Browse(type, domain));
}

std::int32_t CNetZeroConfAvahi::Resolve(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                        INetZeroConfReplies* replies)
{
    CAvahiRef* ref = nullptr;
    if (const std::int32_t error = Open(out, replies, &ref)) return error;
    return Finish(out, ref, ref->Resolve(name, type, domain));
}

// Opens a complete client and drops it again, so the answer holds for that moment only and each
// call costs a connection. Failing to get the epoll or timer descriptor also gives false.
bool CNetZeroConfAvahi::IsDaemonRunning()
{
    CAvahiRef* ref = nullptr;
    INetZeroConfRef* out = nullptr;
    if (Open(&out, nullptr, &ref) != kZeroConfNoError) return false;
    ref->Deallocate();
    return true;
}

} // namespace qor::sal
