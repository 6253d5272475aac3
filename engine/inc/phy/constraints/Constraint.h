#pragma once
// What the solver asks of every constraint (contacts and joints): its layer
// in the constraint graph, whether it sleeps, the passes of the
// sequential-impulse solver and the upkeep of layers and freezing.

#include <cstdint>

namespace qor::phy {

class IConstraint {
public:
    virtual ~IConstraint() = default;
    virtual void PreSolveVel() = 0;
    virtual void SolveVel() = 0;
    virtual void SolveShock() = 0;
    virtual void PreSolvePos() = 0;
    virtual void SolvePos() = 0;
    // Relaxes the layers of its bodies and sets its own layer and frozen flag.
    virtual void Propagate() = 0;
    // Gives its bodies `layer` and wakes them slightly.
    virtual void Disconnect(std::uint32_t layer) = 0;
    // How many times in a row one velocity iteration may solve it.
    virtual unsigned GetHint_NumSubIter() const = 0;

    std::uint32_t mLayer = 0;
    bool mFrozen = false;
};

} // namespace qor::phy
