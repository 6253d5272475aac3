#pragma once
// Making listeners. A listener binds the loopback address unless its caller
// names another one; the empty address (every local address) is taken only
// while the setting vynNetListener_SetListenEveryAddress allows it.

#include <cstdint>

#include "res/CResLock.h"
#include "vyn/net/vynNetListener.h"

namespace qor {

inline constexpr const char* kNetListenLoopback = "127.0.0.1";

// (out, local address text, local port, observer) -> true with `out` bound
// to a new listener, or false with `out` unbound.
using TNetListenerFactory = bool (*)(vynNetListener& out, const char* address, std::uint16_t port,
                                     const vynNetListener::TDelegate& observer);
// The combined-socket listener (socket/CNetListener.h) unless a test puts
// another factory.
extern TNetListenerFactory gNetListenerFactory;

// Whether an empty bind address may listen on every local address (off by
// default; the program sets it from its settings).
void vynNetListener_SetListenEveryAddress(bool allowed);
bool vynNetListener_ListenEveryAddress();
inline constexpr const char* kNetListenEveryAddressSetting = "ListenEveryAddress";
// Reads ListenEveryAddress from the configuration's Net section: absent is
// false; a value that is not true or false keeps it false and answers false.
[[nodiscard]] bool ReadNetListenerSettings(const res::CResLock& netSection);

// Releases what `out` holds, then makes a listener on the loopback address.
[[nodiscard]] bool vynNetListener_Create(vynNetListener& out, std::uint16_t port,
                                         const vynNetListener::TDelegate& observer);
// The same on `address`: null is loopback; empty is every local address,
// refused (false, logged) unless the setting allows it.
[[nodiscard]] bool vynNetListener_Create(vynNetListener& out, const char* address, std::uint16_t port,
                                         const vynNetListener::TDelegate& observer);

} // namespace qor
