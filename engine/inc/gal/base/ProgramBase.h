#pragma once
// The base of a linked GPU program and its two compiled stages.
//
// A platform program (the OpenGL ES program) derives from CProgramBase: once
// linked it calls _Init with the vertex streams its attributes read, then
// stores the id the render manager handed out in mProgramID, and sets the
// two stages it was built from. Programs are counted: the last reference
// runs DeleteMe (by default destroy and free through the runtime allocator).
//
// The stages, CVertexProgram and CPixelProgram, are cached by source text in
// the render manager, whose caches own their storage: their DeleteMe does
// nothing, and the cache destroys them. A stage owns a copy of its source
// text and holds the platform's shader object in mHandle: on OpenGL ES an
// `unsigned int` shader name (0 or an empty handle: none yet).

#include <cstdint>

#include "dtl/any.h"
#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"
#include "numeric/matrix.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::gal {

class CRenderManager;
class CStateManagerBase;
class CRenderTargetBase;

// One compiled stage: its source text and the platform shader.
class CProgramStage : public dtl::CRefCount {
public:
    CProgramStage() = default;
    // Frees the source text and releases the platform shader (Destroy).
    ~CProgramStage() override;
    CProgramStage(const CProgramStage&) = delete;
    CProgramStage& operator=(const CProgramStage&) = delete;

    // The caches own the storage of stages.
    void DeleteMe() override {}

    // Keeps a copy of `length` bytes of `text` (the count may include a
    // terminating zero; a terminator is always added). False (nothing
    // changed) when memory runs out or text is null with a length.
    [[nodiscard]] bool SetCode(const char* text, std::uint32_t length);
    // The source text, never null ("" when none); shown as "Code".
    const char* GetCode() const { return mCode ? mCode : ""; }
    // Bytes given to SetCode.
    std::uint32_t GetCodeLength() const { return mCodeLength; }

    // Deletes the platform shader named in mHandle (an unsigned int) when
    // there is one, through the OpenGL ES dispatch table, and empties the
    // handle. Safe to call more than once.
    void Destroy();

    // The platform shader object (an unsigned int shader name on OpenGL ES).
    dtl::any mHandle;

    // What the draw batcher read from the text about the object matrix
    // (gal/ObjectPlacement.h), kept so a frame does not read it again;
    // SetCode forgets it.
    enum EPlacementAnswer : std::uint8_t { kPlacementUnread, kPlacementYes, kPlacementNo };
    mutable EPlacementAnswer mPlacementAnswer = kPlacementUnread;

private:
    char* mCode = nullptr;
    std::uint32_t mCodeLength = 0;
};

class CVertexProgram : public CProgramStage {};
class CPixelProgram : public CProgramStage {};

class CProgramBase : public dtl::CRefCount {
public:
    // No streams, no render manager, mProgramID all bits set, not initialised, no stages.
    CProgramBase() = default;
    // Releases the pixel stage, then the vertex stage.
    ~CProgramBase() override;
    CProgramBase(const CProgramBase&) = delete;
    CProgramBase& operator=(const CProgramBase&) = delete;

    // Adds the program's elements to a per-instance parameter cache.
    virtual void AddCache(dtl::typed_buffer& cache) const = 0;
    // Updates the program's elements of a cache from the parameters.
    virtual void UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& data) const = 0;
    // Identity of the parameter values the program uses; the base returns the
    // CRC-32 of the parameter table's data area (values only).
    virtual std::uint32_t GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& data) const;
    // Loads the program's constants and binds its vertex streams.
    [[nodiscard]] virtual bool SetConstants(const ptable& params, const dtl::typed_buffer::const_iterator& data,
                                            CStateManagerBase* states) const = 0;
    // Draws primitives first to last (end exclusive) of the bound index data.
    [[nodiscard]] virtual bool Draw(int first, int last, const GMat3x4<float>* object, const GMat3x4<float>* world2cam,
                                    const GMat4x4<float>* cam2view, dtl::TStrideConstIterator<GMat3x4<float>> skin,
                                    dtl::TStrideConstIterator<unsigned char> palette,
                                    const dtl::typed_buffer::const_iterator& data, CRenderTargetBase* target) const = 0;
    // True when streams, render manager, program id and both stages are the same.
    virtual bool operator==(const CProgramBase& other) const;

    // Records the render manager and the streams (index and position always
    // added: streams | 3), resets the program id to all bits set and marks
    // the program initialised. Returns true.
    bool _Init(CRenderManager* manager, std::uint32_t streams);
    // Forgets streams and render manager, id all bits set, not initialised.
    // The stages stay.
    void End();

    bool IsInitialised() const { return mInitialised; }
    std::uint32_t GetStreams() const { return mStreams; }
    std::uint32_t GetProgramID() const { return mProgramID; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }

    static constexpr std::uint32_t kInvalidID = 0xFFFFFFFFu;

    std::uint32_t mStreams = 0;
    CRenderManager* mRenderManager = nullptr;
    std::uint32_t mProgramID = kInvalidID;
    bool mInitialised = false;
    dtl::CRefPtr<CVertexProgram> mVertexProgram;
    dtl::CRefPtr<CPixelProgram> mPixelProgram;

    // The back end's linked program object (0: none). Only the platform
    // program writes it, when it links or deletes the object, so a bind reads
    // it without asking which class the program is; a program of any other
    // class has none. End and operator== leave it to the platform program.
    std::uint32_t mDeviceName = 0;
};

} // namespace qor::gal
