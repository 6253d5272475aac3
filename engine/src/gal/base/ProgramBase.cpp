/*
 * Holds the source text and GL shader handle of a stage, and the base of a program that joins a
 * vertex and a pixel stage with a stream mask and a render manager. A stage owns its copy of the
 * text and deletes its shader when destroyed.
 */
#include "gal/base/ProgramBase.h"

#include <cstring>

#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

CProgramStage::~CProgramStage()
{
    vyn::mem::Free(mCode);
    mCode = nullptr;
    mCodeLength = 0;
    Destroy();
}

bool CProgramStage::SetCode(const char* text, std::uint32_t length)
{
    if (!text && length) return false;
    // Adding the terminator to this length would wrap to zero.
    if (length == 0xFFFFFFFFu) return false;
    auto* copy = static_cast<char*>(vyn::mem::Alloc(length + 1u, vyn::mem::kDefaultCategory));
    if (!copy) return false;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    // Freed only after the copy is made, so a failed allocation keeps the old code and text may
    // point into it.
    vyn::mem::Free(mCode);
    mCode = copy;
    mCodeLength = length;
    mPlacementAnswer = kPlacementUnread;
    return true;
}

void CProgramStage::Destroy()
{
    // Name 0 is no shader object. Resetting the handle makes a second Destroy harmless.
    if (const unsigned int* name = mHandle.get<unsigned int>(); name && *name != 0) sal::gles::GL().DeleteShader(*name);
    mHandle.reset();
}

CProgramBase::~CProgramBase()
{
    mPixelProgram.reset();
    mVertexProgram.reset();
}

std::uint32_t CProgramBase::GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator&) const
{
    return params.mRaw.compute_data_crc32();
}

bool CProgramBase::operator==(const CProgramBase& other) const
{
    return mStreams == other.mStreams && mRenderManager == other.mRenderManager && mProgramID == other.mProgramID &&
           mVertexProgram == other.mVertexProgram && mPixelProgram == other.mPixelProgram;
}

bool CProgramBase::_Init(CRenderManager* manager, std::uint32_t streams)
{
    mProgramID = kInvalidID;
    mRenderManager = manager;
    // The two lowest stream bits are forced on: 4 becomes 7.
    mStreams = streams | 3u;
    mInitialised = true;
    return true;
}

void CProgramBase::End()
{
    mStreams = 0;
    mRenderManager = nullptr;
    mProgramID = kInvalidID;
    mInitialised = false;
}

} // namespace qor::gal
