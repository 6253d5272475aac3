#pragma once
// The platform network layer as the net layer sees it: a reference-counted
// start and stop, and the device's own host name and addresses.
//
// A back end (ISalNetBackend) does the work: the program installs the POSIX
// one (sal/net/posix/CPosixNet.h), tests may install their own. With none
// installed the network is not available: the start fails and every query
// answers false with its buffer untouched.

#include <cstdint>

namespace qor {

namespace sal {

class ISalNetBackend {
public:
    virtual ~ISalNetBackend() = default;
    // Collects the device's addresses; false, having started nothing, when
    // the network cannot be used.
    [[nodiscard]] virtual bool Start() = 0;
    // Frees what Start collected; called only after a successful Start.
    virtual void Stop() = 0;
    // Each writes a terminated text into buffer (size bytes with the
    // terminator) and answers true, or answers false and writes nothing.
    virtual bool GetHostName(char* buffer, std::int32_t size) = 0;
    // The device's addresses as dotted texts separated by ";".
    virtual bool GetAddressNameList(char* buffer, std::int32_t size) = 0;
    // The first address of the device's host name, as dotted text.
    virtual bool GetAddressName(char* buffer, std::int32_t size) = 0;
};

// Installs `backend` (null: none, the network is not available) and returns
// the one installed before (null when none). Swap only while the layer is stopped; the
// caller keeps the back end alive while it is installed.
ISalNetBackend* SetSalNetBackend(ISalNetBackend* backend);

} // namespace sal

// Starts the layer: the first start starts the back end; later ones only
// count. False, counting nothing, when the back end cannot start.
[[nodiscard]] bool salNetInit();
// One stop; the last one stops the back end. Nothing when not started.
void salNetEnd();
// How many starts are in force.
std::int32_t salNetStartCount();

// The queries answer false, with the buffer untouched, while the layer is
// stopped, for a null buffer or a size below 1, and when the back end has
// no answer.
bool salNetGetMyHostName(char* buffer, std::int32_t size);
bool salNetGetMyAddressNameList(char* buffer, std::int32_t size);
bool salNetGetMyAddressName(char* buffer, std::int32_t size);

} // namespace qor
