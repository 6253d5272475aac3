// A particle stage that draws nothing and keeps the names of the effects it
// was asked to launch, in order: skater tests read what their events threw.
#pragma once

#include <string>
#include <vector>

#include "game/ParticleStage.h"

namespace playtest {

class CRecordingStage : public qor::IParticleStage {
public:
    qor::GVec3<float> GetPosition(const qor::gfxScnObj&) override { return qor::GVec3<float>(0, 0, 0); }
    qor::gfxScnObj CreateEffect(const HStrNS& name, const qor::resFileId&) override
    {
        mLaunched.push_back(name.c_str());
        return qor::gfxScnObj();
    }
    void Attach(const qor::gfxScnObj&, const qor::gfxScnObj&) override {}
    void Place(const qor::gfxScnObj&, const qor::GVec3<float>&) override {}
    void Release(const qor::gfxScnObj&) override {}
    void RemoveGroup() override {}
    std::vector<std::string> mLaunched;
};

} // namespace playtest
