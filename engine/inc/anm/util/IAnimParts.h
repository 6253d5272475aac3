#pragma once
// What an animation and its channel codecs use of the animation module: the
// registry of animatable properties, the channel codecs, and the head files.
// The module hands its parts to every animation it loads (in the TAnimSource
// given to CAnimRes::Parse), and the animation keeps them and hands them on
// to the codec manager it builds; tests pass their own.

#include <cstdint>

#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace qor::anm {

class CPropRegistry;
class IAnimCodecs;

class IAnimParts {
public:
    virtual ~IAnimParts() = default;

    // The registry of animatable properties; null without the module.
    virtual CPropRegistry* GetPropRegistry() = 0;
    // The channel codecs the module was made with; null without the module.
    virtual IAnimCodecs* GetCodecs() = 0;
    // Registers one more holder of head file `file`. False without the
    // module, or when the file has no "AnmHeader" array (nothing registered).
    [[nodiscard]] virtual bool RegisterHeader(const resFileId& file) = 0;
    // Drops one holder of head file `file`; nothing without the module.
    virtual void UnRegisterHeader(const resFileId& file) = 0;
    // The head file `file` read as a plain document; empty without the
    // module or when it cannot be read.
    virtual res::CResRef GetHeadFile(const resFileId& file) = 0;
    // The head of the animation that `lock` points into, with in `index` the
    // chunk index to start at (the head registry's GetHeader); empty without
    // the module.
    virtual res::CResLock GetHeader(std::uint32_t& index, const res::CResLock& lock) = 0;
    // Whoever keeps the parts past the call that handed them (an animation
    // keeps the parts it was parsed with) holds them while it keeps them;
    // parts that outlive their users need not count (the defaults do
    // nothing).
    virtual void Hold() {}
    virtual void Drop() {}
};

// What an animation is parsed with: the file it comes from and the parts of
// the module that loads it (null: an animation outside any module).
struct TAnimSource {
    resFileId mFile;
    IAnimParts* mParts = nullptr;
};

} // namespace qor::anm
