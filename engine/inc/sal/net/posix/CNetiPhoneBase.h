#pragma once
// The lowest layer of the platform network on POSIX: the start count that
// loads and frees the device's address table, the few socket operations
// that the sockets and ping call on their descriptors, the device's names,
// host lookups, and the diagnostic texts of socket, resolver and stream
// errors.
//
// Everything runs on the main thread; nothing here is locked. Each
// operation reports failure by its result only (false, -1 or a fixed text).

#include <cstdint>

#include "vyn/strings/HashString.h"

struct addrinfo;
struct sockaddr;

namespace qor {

namespace sal {

// A stream error as the run-loop streams report it: an error domain and a
// code within it.
struct TCFStreamError {
    std::int64_t domain = 0;
    std::int32_t error = 0;
};

// The stream error domains the diagnostic texts tell apart.
inline constexpr std::int64_t kCFStreamErrorDomainCustom = -1;
inline constexpr std::int64_t kCFStreamErrorDomainPOSIX = 1;
inline constexpr std::int64_t kCFStreamErrorDomainMacOSStatus = 2;
inline constexpr std::int64_t kCFStreamErrorDomainNetServices = 10;
inline constexpr std::int64_t kCFStreamErrorDomainNetDB = 12;

class CNetiPhoneBase {
public:
    // Users of the layer. One count serves both the net layer's start
    // (salNetInit) and the platform start (CNetPlatform): with both active
    // it is 2.
    static std::int32_t mCount;

    // Always true. The first user empties the address table and gathers the
    // device's interface addresses into it; later users only count.
    static bool Init();
    // One user less; the last one frees the address table. Ends beyond the
    // starts leave the count at 0.
    static void End();

    // TCP no-delay on or off; true when the option was set.
    static bool SetSocketNoDelay(int fd, bool on);
    // Non-blocking mode on or off; true when the mode was set.
    static bool SetSocketAsynchronous(int fd, bool on);
    // A new socket (close-on-exec, address reuse on) switched to
    // non-blocking mode; -1 when it cannot be made.
    static int OpenSocket(int family, int type, int protocol);
    // The bytes waiting to be read; -1 when the descriptor cannot say (a
    // broken socket to its readers).
    static std::int32_t DataToReceive(int fd);

    // The device's host name into buffer (size bytes with the terminator).
    static bool GetMyHostName(char* buffer, std::int32_t size);
    // The dotted text of the first IPv4 address the device's host name
    // resolves to, cut to the buffer. False, buffer untouched, when the name
    // cannot be read or resolved.
    static bool GetAddressName(char* buffer, std::int32_t size);
    // The address table from its second entry on (the first, normally the
    // loopback interface, is never listed), entries separated by ";", ending
    // at the table's count or its first empty entry, cut to the buffer.
    // Always true for a buffer of at least one byte.
    static bool GetAddressNameList(char* buffer, std::int32_t size);

    // getaddrinfo over host and the port in decimal; *out is set to null
    // first. True when the lookup answered; the caller frees the list with
    // freeaddrinfo.
    static bool RetriveAddressList(addrinfo** out, const vyn::HashString<vyn::CHStrMgrNS>& host, int port,
                                   const addrinfo* hints);
    // The numeric host and/or service of an address. False without calling
    // the resolver when neither buffer is given.
    static bool GetNameInfo(const addrinfo* info, char* host, std::int32_t hostSize, char* service,
                            std::int32_t serviceSize);
    // The literal text of an IPv4 or IPv6 address into buffer and, when the
    // text was written and port is given, its port in host byte order. True
    // when the text was written; other families write nothing.
    static bool GetHostNameByAddr(const sockaddr* address, char* buffer, std::int32_t size, std::uint16_t* port);
    // The port of an IPv4 or IPv6 address in host byte order; 0 for others.
    static std::uint16_t GetPortBySockAddr(const sockaddr* address);

    // Diagnostic texts, keyed by the POSIX names of the errors.
    static const char* GetErrorMsg(int error);
    // The text of the calling thread's errno, which is then cleared.
    static const char* GetLastErrorStr();
    // The text of the resolver's current error (not cleared).
    static const char* GetLast_h_ErrorStr();
    static const char* GetSocketTypeStr(int type);
    static const char* GetProtocolStr(int protocol);
    static const char* GetCFStreamErrorStr(const TCFStreamError& error);
    static const char* GetCFStreamErrorStr_MacOSStatus(const TCFStreamError& error);
};

// The network-services table by code alone, whatever the domain.
const char* GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(const TCFStreamError& error);

// The resolver error texts by value (what GetLast_h_ErrorStr reads).
const char* GetResolverErrorStr(int value);

} // namespace sal

} // namespace qor
