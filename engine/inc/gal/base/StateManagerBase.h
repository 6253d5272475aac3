#pragma once
// The render state that draws depend on: the bound program and parameter
// table, the geometry buffers bound to vertex streams, the current pixel mode
// and the fog parameters. The platform state manager sends device state and
// binds the vertex streams; this base only records. Binding a program and
// locking the bound buffers read the geometry built on this layer: those
// members are defined with it (gal/StateManagerGeometry.cpp).
//
// Vertex streams are 0 to 10 (index, position, normal, tangent, bitangent,
// colour 0, texture coordinates 0 and 1, bones, weights, skin rotations); a
// stream mask has bit 1 << stream.
//
// Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/typed_buffer.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gal/base/PixelMode.h"

namespace qor {
class ptable;
}

namespace qor::gal {

class CRenderTargetBase;
class CProgramBase;
class CGeometry;
class CGeometryBuffer;

struct TFogParams {
    std::uint32_t mMode = 2; // kept only; no device state depends on it
    float mStart = 0.0f;
    float mEnd = 1.0f;
    float mDensity = 1.0f;
    TColor mColor{0.0f, 0.0f, 0.0f, 0.0f};
};

class CStateManagerBase {
public:
    using TBoundBuffer = dtl::pair<std::uint32_t, const CGeometryBuffer*>;

    // No render target, no geometry, no buffers, the default pixel mode, fog
    // parameters (2, 0, 1, 1, transparent black).
    CStateManagerBase();
    virtual ~CStateManagerBase();
    CStateManagerBase(const CStateManagerBase&) = delete;
    CStateManagerBase& operator=(const CStateManagerBase&) = delete;

    // Records the target, active texture unit 0, fog off; true.
    virtual bool Init(CRenderTargetBase* target);
    // Base: nothing. Platform managers put the device into the default state.
    virtual void SetDefaults();
    // Base: stores the parameters.
    virtual void SetFogParams(const TFogParams& params);
    virtual void SetFogEnabled(bool enabled);
    // Base: nothing. Platform managers: clockwise front faces for 0,
    // counter-clockwise otherwise.
    virtual void SetWindingOrder(unsigned int order);
    // Base: nothing. Platform managers: every colour channel written (true)
    // or none (false), clears of colour included; depth and stencil are
    // written as the pixel mode says either way. Defaults write colour.
    virtual void SetColorWrites(bool on);
    // Drops every bound buffer, records the program and the geometry of the
    // table's first entry, binds the geometry's buffer for the streams that
    // both have (bones and weights whenever the geometry has them, the index
    // stream always) and returns the program's SetConstants. False without a
    // program; the geometry must be set in the table (the first entry). A
    // table whose first entry is not a geometry binds no buffer.
    [[nodiscard]] virtual bool Bind(const CProgramBase* program, const ptable& params,
                                    const dtl::typed_buffer::const_iterator& data);
    // Makes the mode current; platform managers send only what changed.
    virtual void _SetPixelMode(const TPixelMode& mode) = 0;

    // Records `buffer` for the streams of `streams`: every earlier binding
    // whose mask lies wholly inside `streams` goes; a later binding takes
    // precedence over earlier ones for shared streams. Records only.
    void Bind(std::uint32_t streams, const CGeometryBuffer* buffer);
    // Removes every binding of `buffer`; the bound mask becomes the union of
    // what remains.
    void Unbind(const CGeometryBuffer* buffer);
    // Removes every binding, mask 0, no geometry. The program stays.
    void Clear();

    // Locks the data of the bound buffers for reading and fills `streams`
    // (11 iterators, indexed by stream) with the iterator of the
    // buffer that last bound each stream. False when a buffer refuses a lock;
    // the iterators must not be used then.
    [[nodiscard]] bool LockBindedData(dtl::TBaseStrideIterator* streams) const;
    // Ends those locks; true (ending a lock is never refused).
    bool UnlockBindedData() const;

    const TPixelMode& GetPixelMode() const { return mPixelMode; }
    const CProgramBase* GetProgram() const { return mProgram; }
    std::uint32_t GetBoundStreams() const { return mBoundStreams; }
    CRenderTargetBase* GetRenderTarget() const { return mRenderTarget; }

    CRenderTargetBase* mRenderTarget = nullptr;
    const CGeometry* mGeometry = nullptr;
    std::uint32_t mBoundStreams = 0;
    dtl::svector<TBoundBuffer> mBoundBuffers;
    TPixelMode mPixelMode;
    // The texture unit last selected with the device (0 to 7); the program
    // selects units through the platform manager.
    std::uint32_t mActiveTexture = 0;
    bool mFogEnabled = false;
    TFogParams mFogParams;
    const CProgramBase* mProgram = nullptr;
};

} // namespace qor::gal
