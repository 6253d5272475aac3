#pragma once
// Round-trip measurement towards a host, as the connections use it.
//
// The transport measures; until it exists this stand-in measures nothing:
// Start and Update do nothing and GetValue never reports a measurement, so a
// connection that checks its ping sends no "NotifyPing".

#include "vyn/net/vynNetSocket.h"
#include "vyn/strings/HashString.h"

namespace qor::sal {

class CNetPing {
public:
    void Start(const vyn::HashString<vyn::CHStrMgrNS>& address) { mAddress = address; }
    void Finish() { mAddress = vyn::HashString<vyn::CHStrMgrNS>(); }
    void Update() {}
    // True only once per new measurement; the stand-in has none.
    [[nodiscard]] bool GetValue(vynNetResponsePing* out) const
    {
        (void)out;
        return false;
    }
    bool IsStarted() const { return !mAddress.IsEmpty(); }

private:
    vyn::HashString<vyn::CHStrMgrNS> mAddress;
};

} // namespace qor::sal
