#pragma once
// The in-process discovery back end: a registry of the services this
// process publishes, browsed and resolved within the process. Nothing goes
// on the network. Each reference owns an eventfd that is signalled while it
// has replies waiting. Failures can be injected for tests: the next call of
// an operation answers an error, references can be made unwatchable, and
// live references can be broken (their next ProcessResult fails).

#include <cstdint>
#include <string>
#include <vector>

#include "sal/net/zeroconf/INetZeroConfBackEnd.h"

namespace qor::sal {

class CNetZeroConfInProc final : public INetZeroConfBackEnd {
public:
    enum EOp { eRegister, eUpdateRecord, eBrowse, eResolve, eOpCount };

    CNetZeroConfInProc() = default;
    ~CNetZeroConfInProc() override;
    CNetZeroConfInProc(const CNetZeroConfInProc&) = delete;
    CNetZeroConfInProc& operator=(const CNetZeroConfInProc&) = delete;

    std::int32_t Register(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                          const char* host, std::uint16_t portNetOrder, std::uint16_t txtLength,
                          const std::uint8_t* txt) override;
    std::int32_t UpdateRecord(INetZeroConfRef* registration, std::uint16_t txtLength, const std::uint8_t* txt) override;
    std::int32_t Browse(INetZeroConfRef** out, const char* type, const char* domain,
                        INetZeroConfReplies* replies) override;
    std::int32_t Resolve(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                         INetZeroConfReplies* replies) override;

    // The next call of `op` answers `error` (0: no failure).
    void FailNext(EOp op, std::int32_t error) { mFailNext[op] = error; }
    // References made while set report descriptor -1 (none to watch).
    void SetUnwatchable(bool on) { mUnwatchable = on; }
    // Every live reference's next ProcessResult answers an error.
    void BreakConnections();

    std::uint32_t RegisteredCount() const { return static_cast<std::uint32_t>(mServices.size()); }
    std::uint32_t ReferenceCount() const { return static_cast<std::uint32_t>(mRefs.size()); }
    std::uint32_t UpdateCount() const { return mUpdates; }

    class CRef;

private:
    friend class CRef;
    struct TService {
        CRef* mOwner;
        std::string mName, mType, mDomain, mHost, mFullName;
        std::uint16_t mPortNetOrder;
        std::vector<std::uint8_t> mTxt;
    };
    std::int32_t TakeFailure(EOp op);
    std::int32_t NewRef(INetZeroConfRef** out, int kind, INetZeroConfReplies* replies, CRef** made);
    void Forget(CRef* ref);
    void Announce(const TService& service, bool added);
    void SendResolve(CRef* ref, const TService& service);

    std::vector<TService> mServices;
    std::vector<CRef*> mRefs;
    std::int32_t mFailNext[eOpCount] = {};
    bool mUnwatchable = false;
    std::uint32_t mUpdates = 0;
};

} // namespace qor::sal
