#pragma once
// What publishing and browsing need of a service-discovery back end:
// register a service with a TXT record and update that record, browse a
// type, resolve an instance, and one descriptor per reference that the run
// loop watches; when it is readable, ProcessResult delivers the replies
// waiting. Errors are the negative codes below; 0 is success.
//
// The program installs its back end (CNetZeroConf::SetBackEnd); with none
// installed every publication, search and resolve fails.

#include <cstdint>

namespace qor::sal {

inline constexpr std::int32_t kZeroConfNoError = 0;
inline constexpr std::int32_t kZeroConfUnknown = -65537;
inline constexpr std::int32_t kZeroConfNoSuchName = -65538;
inline constexpr std::int32_t kZeroConfBadParam = -65540;
inline constexpr std::int32_t kZeroConfNameConflict = -65548;
inline constexpr std::int32_t kZeroConfServiceNotRunning = -65563;

// Browse reply flag: the instance was added (else removed).
inline constexpr std::uint32_t kZeroConfFlagsAdd = 2;
// Room for a full name ("name.type.domain."), its zero included.
inline constexpr std::uint32_t kZeroConfMaxDomainName = 1009;

// Who receives a browse or resolve reference's replies.
class INetZeroConfReplies {
public:
    virtual ~INetZeroConfReplies() = default;
    virtual void OnBrowseReply(std::uint32_t flags, std::int32_t error, const char* name, const char* type,
                               const char* domain)
    {
        (void)flags, (void)error, (void)name, (void)type, (void)domain;
    }
    // portNetOrder in network byte order, as the wire has it.
    virtual void OnResolveReply(std::int32_t error, const char* fullName, const char* hostTarget,
                                std::uint16_t portNetOrder, std::uint16_t txtLength, const std::uint8_t* txt)
    {
        (void)error, (void)fullName, (void)hostTarget, (void)portNetOrder, (void)txtLength, (void)txt;
    }
};

// One reference of the back end.
class INetZeroConfRef {
public:
    // Ends what the reference does (a registration is withdrawn, a browse
    // or resolve stops) and frees it, its descriptor with it.
    virtual void Deallocate() = 0;
    virtual int SockFD() const = 0;
    // Delivers the replies waiting; an error when the connection failed.
    virtual std::int32_t ProcessResult() = 0;

protected:
    virtual ~INetZeroConfRef() = default;
};

class INetZeroConfBackEnd {
public:
    virtual ~INetZeroConfBackEnd() = default;
    virtual std::int32_t Register(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                  const char* host, std::uint16_t portNetOrder, std::uint16_t txtLength,
                                  const std::uint8_t* txt) = 0;
    // Replaces the registration's primary TXT record.
    virtual std::int32_t UpdateRecord(INetZeroConfRef* registration, std::uint16_t txtLength,
                                      const std::uint8_t* txt) = 0;
    virtual std::int32_t Browse(INetZeroConfRef** out, const char* type, const char* domain,
                                INetZeroConfReplies* replies) = 0;
    virtual std::int32_t Resolve(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                                 INetZeroConfReplies* replies) = 0;
};

// "name.type.domain." with dots in the name escaped; false when it does not
// fit kZeroConfMaxDomainName.
bool ZeroConfConstructFullName(char* fullName, const char* name, const char* type, const char* domain);

} // namespace qor::sal
