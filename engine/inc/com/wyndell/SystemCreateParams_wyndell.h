#pragma once
// What the community module hands the own back end's creator: the server's
// address and port from the configuration.

#include "com/ComSystem.h"

namespace qor::com {

class CSystemCreateParams_wyndell : public ISystemCreateParams {
public:
    ~CSystemCreateParams_wyndell() override;
    // "wyndell".
    HStr SystemName() const override;

    HStr mServerIp;       // empty when the configuration has none
    int mServerPort = -1; // -1 when the configuration has none
};

} // namespace qor::com
