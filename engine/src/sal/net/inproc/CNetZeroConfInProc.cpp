// The in-process discovery registry and its eventfd-signalled references.
#include "sal/net/inproc/CNetZeroConfInProc.h"

#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qor::sal {

namespace {
enum EKind { eKindRegistration, eKindBrowse, eKindResolve };

// Compares names without regard to case, as DNS does: "_HTTP._tcp" equals "_http._tcp". A null b
// counts as the empty string, which matches only another empty text; it is not a wildcard.
bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b ? b : "") == 0; }
} // namespace

// One registration, browse or resolve. The registry queues replies here with Post, which makes the
// eventfd readable; the holder then calls ProcessResult, and only there do the callbacks run.
// NewRef creates the object, the registry keeps a plain pointer in mRefs, and the holder ends it
// with Deallocate.
class CNetZeroConfInProc::CRef final : public INetZeroConfRef {
public:
    // Serves both reply kinds, with mBrowse choosing the callback. The texts and the TXT bytes are
    // copies, so a queued reply stays valid after its service is gone.
    struct TReply {
        bool mBrowse;
        std::uint32_t mFlags;
        std::string mName, mType, mDomain, mFullName, mHost;
        std::uint16_t mPortNetOrder;
        std::vector<std::uint8_t> mTxt;
    };

    CRef(CNetZeroConfInProc* owner, int kind, INetZeroConfReplies* replies, bool watchable)
        : mOwner(owner), mKind(kind), mReplies(replies), mWatchable(watchable)
    {
        // Non-blocking, so ProcessResult returns at once when nothing has been signalled.
        mFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~CRef() override
    {
        if (mFd >= 0) close(mFd);
    }
    // Forget has to run before the delete, or mRefs would keep a dangling pointer and later
    // announcements would post to it. The object is gone when this returns.
    void Deallocate() override
    {
        if (mOwner) mOwner->Forget(this);
        delete this;
    }
    // With -1 the holder has nothing to wait on and must call ProcessResult by itself; the eventfd
    // exists and is signalled all the same.
    int SockFD() const override { return mWatchable ? mFd : -1; }
    std::int32_t ProcessResult() override
    {
        std::uint64_t count = 0;
        // One read returns the whole counter and resets it to zero, so three posts need only one
        // call here. It comes before the batch is taken: a reply posted by a callback signals
        // again and makes the descriptor readable for the next call.
        if (mFd >= 0) (void)!read(mFd, &count, sizeof count);
        // A broken or orphaned reference reports the error without delivering what is still
        // queued.
        if (mBroken || !mOwner) return kZeroConfServiceNotRunning;
        // Replies may start or end other references; take this batch first.
        std::vector<TReply> replies;
        replies.swap(mPending);
        for (const TReply& r : replies) {
            if (!mReplies) continue;
            if (r.mBrowse)
                mReplies->OnBrowseReply(r.mFlags, kZeroConfNoError, r.mName.c_str(), r.mType.c_str(),
                                        r.mDomain.c_str());
            else
                mReplies->OnResolveReply(kZeroConfNoError, r.mFullName.c_str(), r.mHost.c_str(), r.mPortNetOrder,
                                         static_cast<std::uint16_t>(r.mTxt.size()),
                                         r.mTxt.empty() ? nullptr : r.mTxt.data());
        }
        return kZeroConfNoError;
    }

    void Post(TReply&& reply)
    {
        // Queued before the signal, so whoever wakes up finds the reply there.
        mPending.push_back(std::move(reply));
        Signal();
    }
    void Signal()
    {
        // An eventfd takes writes of a full 8-byte integer and adds the value to its counter.
        const std::uint64_t one = 1;
        if (mFd >= 0) (void)!write(mFd, &one, sizeof one);
    }

    // Not owned. Becomes null when the registry is destroyed first; Deallocate and ProcessResult
    // test for that.
    CNetZeroConfInProc* mOwner;
    int mKind;
    INetZeroConfReplies* mReplies;
    bool mWatchable;
    // Set by BreakConnections and not cleared again, so a broken reference keeps failing until it
    // is deallocated.
    bool mBroken = false;
    int mFd = -1;
    // What the reference asks for: a browse fills type and domain, a resolve all three. A
    // registration leaves them empty, since its data sits in mServices.
    std::string mName, mType, mDomain;
    std::vector<TReply> mPending;
};

// The references belong to their holders, so they are detached here and not deleted; each still
// needs its own Deallocate.
CNetZeroConfInProc::~CNetZeroConfInProc()
{
    // References that outlive the registry only fail from now on.
    for (CRef* ref : mRefs) ref->mOwner = nullptr;
}

// Gives a preset error once: with mFailNext[eBrowse] set, the next Browse returns it and the one
// after runs normally. Zero means no preset failure. Callers ask before they check arguments, so a
// call with bad arguments uses the error up too.
std::int32_t CNetZeroConfInProc::TakeFailure(EOp op)
{
    const std::int32_t error = mFailNext[op];
    mFailNext[op] = 0;
    return error;
}

// Hands the same object out twice: as the interface for the caller, and as a CRef through made so
// the calling method can fill in its fields. On failure made is left alone, and a non-null out
// ends up null.
std::int32_t CNetZeroConfInProc::NewRef(INetZeroConfRef** out, int kind, INetZeroConfReplies* replies, CRef** made)
{
    if (!out) return kZeroConfBadParam;
    *out = nullptr;
    auto* ref = new CRef(this, kind, replies, !mUnwatchable);
    if (ref->mFd < 0) {
        // Not in mRefs yet, so a plain delete is enough.
        delete ref;
        return kZeroConfUnknown;
    }
    mRefs.push_back(ref);
    *out = ref;
    *made = ref;
    return kZeroConfNoError;
}

void CNetZeroConfInProc::Forget(CRef* ref)
{
    // The reference leaves the list before Announce walks it, so nothing is posted to an object
    // about to be deleted.
    mRefs.erase(std::remove(mRefs.begin(), mRefs.end(), ref), mRefs.end());
    for (std::size_t i = 0; i < mServices.size(); ++i)
        if (mServices[i].mOwner == ref) {
            // Copied because the erase destroys the element that Announce still has to describe.
            // Returning after the first hit is enough, as Register gives each reference exactly
            // one service.
            const TService gone = mServices[i];
            mServices.erase(mServices.begin() + static_cast<std::ptrdiff_t>(i));
            Announce(gone, false);
            return;
        }
}

// Tells each browse of the same type and domain; flags without kZeroConfFlagsAdd mean the service
// has gone. Post only queues, so no callback can change mRefs during the loop.
void CNetZeroConfInProc::Announce(const TService& service, bool added)
{
    for (CRef* ref : mRefs)
        if (ref->mKind == eKindBrowse && SameText(service.mType, ref->mType.c_str()) &&
            SameText(service.mDomain, ref->mDomain.c_str()))
            ref->Post(
                {true, added ? kZeroConfFlagsAdd : 0u, service.mName, service.mType, service.mDomain, "", "", 0, {}});
}

// The host goes out in absolute form with a closing dot: "box.local" becomes "box.local.".
void CNetZeroConfInProc::SendResolve(CRef* ref, const TService& service)
{
    ref->Post({false, 0, service.mName, service.mType, service.mDomain, service.mFullName, service.mHost + ".",
               service.mPortNetOrder, service.mTxt});
}

// The checks run before NewRef, so a refused registration leaves neither a reference nor a service
// behind. Success is told by the return value alone; the reference gets no callbacks.
std::int32_t CNetZeroConfInProc::Register(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                          const char* host, std::uint16_t portNetOrder, std::uint16_t txtLength,
                                          const std::uint8_t* txt)
{
    if (const std::int32_t error = TakeFailure(eRegister)) return error;
    char fullName[kZeroConfMaxDomainName];
    if (!name || !*name || !type || !*type || !ZeroConfConstructFullName(fullName, name, type, domain))
        return kZeroConfBadParam;
    // Uniqueness is judged on the full name, so the same instance name may be used again under
    // another type or domain.
    for (const TService& s : mServices)
        if (SameText(s.mFullName, fullName)) return kZeroConfNameConflict;
    CRef* ref = nullptr;
    if (const std::int32_t error = NewRef(out, eKindRegistration, nullptr, &ref)) return error;
    // The reference is stored as the service's owner; Forget and UpdateRecord find the service by
    // it.
    TService service{ref, name, type, domain ? domain : "", host ? host : "", fullName, portNetOrder, {}};
    if (txt && txtLength) service.mTxt.assign(txt, txt + txtLength);
    mServices.push_back(service);
    Announce(service, true);
    return kZeroConfNoError;
}

std::int32_t CNetZeroConfInProc::UpdateRecord(INetZeroConfRef* registration, std::uint16_t txtLength,
                                              const std::uint8_t* txt)
{
    if (const std::int32_t error = TakeFailure(eUpdateRecord)) return error;
    // Matching is by pointer, so a browse, a resolve or a registration already ended finds no
    // service and gives kZeroConfBadParam.
    for (TService& s : mServices)
        if (s.mOwner == registration) {
            // A null txt empties the record whatever txtLength says.
            s.mTxt.assign(txt, txt + (txt ? txtLength : 0));
            ++mUpdates;
            // An open resolve hears of the new record, as it would on the wire.
            for (CRef* ref : mRefs)
                if (ref->mKind == eKindResolve && SameText(s.mName, ref->mName.c_str()) &&
                    SameText(s.mType, ref->mType.c_str()) && SameText(s.mDomain, ref->mDomain.c_str()))
                    SendResolve(ref, s);
            return kZeroConfNoError;
        }
    return kZeroConfBadParam;
}

std::int32_t CNetZeroConfInProc::Browse(INetZeroConfRef** out, const char* type, const char* domain,
                                        INetZeroConfReplies* replies)
{
    if (const std::int32_t error = TakeFailure(eBrowse)) return error;
    if (!type || !*type) return kZeroConfBadParam;
    CRef* ref = nullptr;
    if (const std::int32_t error = NewRef(out, eKindBrowse, replies, &ref)) return error;
    // The filter has to be set before the scan below and before any Announce, as both compare
    // against it. Services already present are queued now and later ones arrive through Announce,
    // so each is reported as added once.
    ref->mType = type;
    ref->mDomain = domain ? domain : "";
    for (const TService& s : mServices)
        if (SameText(s.mType, type) && SameText(s.mDomain, ref->mDomain.c_str()))
            ref->Post({true, kZeroConfFlagsAdd, s.mName, s.mType, s.mDomain, "", "", 0, {}});
    return kZeroConfNoError;
}

std::int32_t CNetZeroConfInProc::Resolve(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                         INetZeroConfReplies* replies)
{
    if (const std::int32_t error = TakeFailure(eResolve)) return error;
    if (!name || !type) return kZeroConfBadParam;
    CRef* ref = nullptr;
    if (const std::int32_t error = NewRef(out, eKindResolve, replies, &ref)) return error;
    ref->mName = name;
    ref->mType = type;
    ref->mDomain = domain ? domain : "";
    // Finding no match is not an error: the reference stays open without a reply. Replies come
    // from this scan and from later UpdateRecord calls.
    for (const TService& s : mServices)
        if (SameText(s.mName, name) && SameText(s.mType, type) && SameText(s.mDomain, ref->mDomain.c_str()))
            SendResolve(ref, s);
    return kZeroConfNoError;
}

// Signals as well as marks, so that a holder waiting on the descriptor wakes up and gets the error
// from ProcessResult. References made afterwards work normally.
void CNetZeroConfInProc::BreakConnections()
{
    for (CRef* ref : mRefs) {
        ref->mBroken = true;
        ref->Signal();
    }
}

} // namespace qor::sal
