#pragma once
// Faults the server can be asked for (tests only), to see how a client
// copes with a back end that misbehaves; all off by default.

#include <cstdint>
#include <string>
#include <vector>

#include "vyn/net/vynNetSocket.h"

namespace qor::communityd {

struct TFaults {
    enum class EHalf { eNone, eTcp, eUdp };

    int mDelayMs = 0;                // every answer held back this long
    bool mDrop = false;              // no answer is sent
    bool mWrongId = false;           // answers carry another request's id
    bool mNoResult = false;          // answers carry no "Result"
    EHalf mCloseHalf = EHalf::eNone; // after its first answer, a client's connection loses this half
    bool mRefuseVersion = false;     // every client's protocol version is refused
    bool mWithholdPairing = false;   // connections are taken but never sent their pairing number
};

// Reads faults from text: names joined by commas ("drop", "wrong-id",
// "no-result", "delay=MS", "close-half=tcp", "close-half=udp",
// "refuse-version", "withhold-pairing"); the empty text asks for none.
// False for anything else.
[[nodiscard]] bool ParseFaults(const std::string& text, TFaults& faults);

// The accepted socket as the server's connection sees it when versions are
// refused: the payload of every "AskVersionOk" message it reads
// (`askVersionId` being that message's id) is spoilt, so the protocol's own
// check refuses the client as it would a client of another version.
vynNetSocket RefusingVersion(const vynNetSocket& accepted, std::uint16_t askVersionId);

// A listener that takes TCP connections and datagrams on a port and never
// sends a byte: every client waits in vain for its pairing number. At most
// `maxClients` connections are held; the rest are closed at once.
class CMuteListener {
public:
    CMuteListener() = default;
    ~CMuteListener() { Stop(); }
    CMuteListener(const CMuteListener&) = delete;
    CMuteListener& operator=(const CMuteListener&) = delete;

    [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, int maxClients, std::string& error);
    void Stop();
    std::uint16_t Port() const { return mPort; }
    // Takes the waiting connections and datagrams, and lets closed ones go.
    void Frame();

private:
    int mTcp = -1;
    int mUdp = -1;
    int mMaxClients = 0;
    std::uint16_t mPort = 0;
    std::vector<int> mClients;
};

} // namespace qor::communityd
