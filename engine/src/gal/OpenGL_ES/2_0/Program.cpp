/*
 * Turns a shader description into a linked GLSL program and the tables that draws read. Build
 * takes both stages from the cache, compiles those without a shader name yet, links them, then
 * records attributes by location, constants as pairs of property index and uniform location, and
 * the locations of the semantics. Each step runs only if the one before succeeded, since every
 * location is asked of the linked program. End releases the device program and empties the tables,
 * and Build calls it first so that a rebuild starts from nothing.
 */
#include "gal/OpenGL_ES/2_0/Program.h"

#include <cstring>

#include "dtl/heapsort.h"
#include "gal/ProgramCache.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal {

namespace {

// Uniform names read back from a program fit this buffer with their terminator.
constexpr GLsizei kUniformNameSize = 256;

// The constant list of each constant type.
constexpr CProgram::EKind kKindOfType[Data::kTypeCount] = {
    CProgram::kTextures, CProgram::kTextures, CProgram::kBakedTextures, CProgram::kBakedTextures,
    CProgram::kFloats,   CProgram::kVec2,     CProgram::kVec3,          CProgram::kVec4,
    CProgram::kColors,   CProgram::kMatrices, CProgram::kMatrixPtrs,
};

// Reads a log of `length` bytes into a scratch buffer and drops it: the
// driver's text is of no use to the engine, but reading it releases it.
template <class Fetch> void DropLog(GLint length, Fetch fetch)
{
    if (length <= 0) return;
    void* buffer = vyn::mem::Alloc(static_cast<unsigned int>(length), 0);
    if (!buffer) return;
    fetch(length, static_cast<char*>(buffer));
    vyn::mem::Free(buffer);
}

// Gives 0, which GL never uses for a shader, while the handle holds no unsigned int; callers take
// that as not compiled yet.
unsigned int StageName(const CProgramStage& stage)
{
    const unsigned int* name = stage.mHandle.get<unsigned int>();
    return name ? *name : 0u;
}

// A stage that already has a shader name is not compiled again, so programs sharing a stage share
// its shader. The handle is written only after a successful compile, so a failed stage is tried
// again at the next call.
bool CreateStageOf(CProgramStage& stage, unsigned int type)
{
    if (StageName(stage) != 0) return true;
    unsigned int name = 0;
    if (!CompileShader(stage.GetCode(), type, name)) return false;
    stage.mHandle = name;
    return true;
}

// Compares element bytes in list order: the same entries in another order count as different. The
// empty case returns before memcmp, because an empty vector may have no data pointer.
template <class T> bool SameBytes(const dtl::vector<T>& a, const dtl::vector<T>& b)
{
    if (a.size() != b.size()) return false;
    return a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

} // namespace

// Zero means not set yet; the first Build fills it in. Uniform locations must stay below it, and
// the palette upload checks against it too.
std::int32_t CProgram::mMaxVertexUniformComponents = 0;

// On success the caller owns the shader in `name`; on every failure `name` is 0 and no shader
// object is left behind.
bool CompileShader(const char* text, unsigned int type, unsigned int& name)
{
    const auto& gl = sal::gles::GL();
    name = 0;
    if (!text) return false;
    const GLuint shader = gl.CreateShader(type);
    if (shader == 0) return false;
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint status = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        name = shader;
        return true;
    }
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    DropLog(length, [&](GLint size, char* buffer) { gl.GetShaderInfoLog(shader, size, nullptr, buffer); });
    gl.DeleteShader(shader);
    return false;
}

bool CreateStage(CVertexProgram& stage) { return CreateStageOf(stage, GL_VERTEX_SHADER); }
bool CreateStage(CPixelProgram& stage) { return CreateStageOf(stage, GL_FRAGMENT_SHADER); }

CProgram::CProgram() = default;

CProgram::~CProgram() { End(); }

void CProgram::_ClearTables()
{
    for (auto& pair : mConstants) {
        pair[kLocal].clear();
        pair[kGlobal].clear();
    }
    // -1 is GL's answer for a uniform the program lacks, so a cleared table reads as a program
    // without semantics and draws skip them.
    for (std::int32_t& s : mSemantics) s = -1;
    mAttributes.clear();
}

void CProgram::End()
{
    // Only the program object is deleted here. The shaders belong to the stages, which other
    // programs may still use.
    if (mDeviceName != 0) {
        sal::gles::GL().DeleteProgram(mDeviceName);
        mDeviceName = 0;
    }
    mStates = nullptr;
    _ClearTables();
    CProgramBase::End();
}

bool CProgram::Build(std::uint32_t id, CRenderManager* manager, CProgramCache& stages, const CPropTableConst& globals,
                     const CPropTableConst& constants, const CPPProgramDesc& desc, std::uint32_t bits)
{
    if (mMaxVertexUniformComponents == 0) mMaxVertexUniformComponents = 1024;
    End();
    mStates = GLES::CRenderTarget::GetGLStateManager(manager ? manager->GetRenderAPI() : nullptr);

    // A description with several variations but none for `bits` gives
    // nothing to build.
    const CPPProgramDesc::CVariation* variation = desc.SelectVariation(bits);
    if (!variation) {
        // The id is recorded on failure too, here and at the end, so a program that failed to
        // build still carries the id it was asked for.
        mProgramID = id;
        return false;
    }

    // The cache keys a stage by its text with the terminating zero.
    const char* fsText = variation->mFS.c_str();
    const char* vsText = variation->mVS.c_str();
    CPixelProgram* pixel =
        stages.GetPixelProgram(reinterpret_cast<const unsigned char*>(fsText), variation->mFS.length() + 1);
    CVertexProgram* vertex =
        stages.GetVertexProgram(reinterpret_cast<const unsigned char*>(vsText), variation->mVS.length() + 1);
    mPixelProgram = pixel;
    mVertexProgram = vertex;

    // The order matters: a null stage stops the chain before it is dereferenced, and the vertex
    // stage is not compiled once the pixel stage has failed.
    bool result = pixel && vertex && CreateStage(*pixel) && CreateStage(*vertex);
    const auto& gl = sal::gles::GL();
    if (result) {
        mDeviceName = gl.CreateProgram();
        if (mDeviceName != 0) {
            gl.AttachShader(mDeviceName, StageName(*pixel));
            gl.AttachShader(mDeviceName, StageName(*vertex));
            gl.LinkProgram(mDeviceName);
        }
        GLint status = GL_FALSE;
        if (mDeviceName != 0) gl.GetProgramiv(mDeviceName, GL_LINK_STATUS, &status);
        if (status != GL_TRUE) {
            if (mDeviceName != 0) {
                GLint length = 0;
                gl.GetProgramiv(mDeviceName, GL_INFO_LOG_LENGTH, &length);
                const GLuint program = mDeviceName;
                DropLog(length,
                        [&](GLint size, char* buffer) { gl.GetProgramInfoLog(program, size, nullptr, buffer); });
                // Zeroing the name after the delete keeps End from deleting the same program a
                // second time.
                gl.DeleteProgram(mDeviceName);
                mDeviceName = 0;
            }
            result = false;
        } else {
            // Attributes: (location, slot) for every stream the program reads.
            std::uint32_t mask = 0;
            for (std::uint32_t slot = 1; slot < Streams::kSlotCount; ++slot) {
                const GLint location = gl.GetAttribLocation(mDeviceName, Streams::GLSLNames[slot]);
                if (location == -1) continue;
                if (!mAttributes.push_back(
                        TAttribute(static_cast<std::uint32_t>(location), static_cast<Geometry::EDataSlot>(slot)))) {
                    result = false;
                    break;
                }
                // The mask has one bit per slot kept in mAttributes, so slot 3 adds 8. It must
                // change together with the list, because _Init receives it as the streams in use.
                mask |= 1u << slot;
            }
            if (mAttributes.size() >= 2) dtl::__heapsort(mAttributes.data(), mAttributes.size(), dtl::TSortFirst());
            // After the sort, equal locations are neighbours. With more than two attributes and at
            // least two at location 0, all those at 0 are dropped along with their mask bits:
            // locations 0, 0, 3 leave just 3, while 0, 1, 2 stay whole.
            if (mAttributes.size() > 2 && mAttributes[0].first == 0 && mAttributes[1].first == 0) {
                while (!mAttributes.empty() && mAttributes[0].first == 0) {
                    mask &= ~(1u << mAttributes[0].second);
                    mAttributes.erase(mAttributes.begin());
                }
            }
            if (result) result = _Init(manager, mask);
        }
    }

    // A failure from here on leaves the linked program in mDeviceName; the next End releases it.
    if (result) result = _BindConstants(desc, constants, globals);
    if (result) {
        for (std::uint32_t i = 0; i < Semantics::kCount; ++i)
            mSemantics[i] = gl.GetUniformLocation(mDeviceName, Semantics::GLSLNames[i]);
    }
    mProgramID = id;
    return result;
}

bool CProgram::_BindConstants(const CPPProgramDesc& desc, const CPropTableConst& constants,
                              const CPropTableConst& globals)
{
    // Both arrays are indexed by kLocal and kGlobal, so their order must follow those values.
    const CPropTableConst* const tables[2] = {&constants, &globals};
    for (const CPPProgramDesc::CConstant& constant : desc.GetConstants()) {
        // This check also guards the kKindOfType lookup below, which has one entry per valid type.
        if (!Data::IsValid(constant.mType)) continue;
        auto& pair = mConstants[kKindOfType[constant.mType]];
        TConstantList* const lists[2] = {&pair[kLocal], &pair[kGlobal]};
        if (!_AddConstant(constant, tables, lists)) return false;
    }
    return true;
}

// Joins the two halves of a constant: where its value lies in the property table and where the
// program wants it. The table is checked first, so a property missing there fails the build even
// if the shader does not use the uniform, vec2 excepted.
bool CProgram::_AddConstant(const CPPProgramDesc::CConstant& constant, const CPropTableConst* const tables[2],
                            TConstantList* const lists[2])
{
    const std::uint32_t side = constant.mLocal ? kLocal : kGlobal;
    const char* bindName = Data::GetUniformBindName(constant.mName.c_str(), constant.mType);
    if (!bindName) return false;
    const GLint location = sal::gles::GL().GetUniformLocation(mDeviceName, bindName);

    const std::uint32_t index =
        tables[side]->Find(TPropName(constant.mName.c_str()), Data::GetPropType(constant.mType));
    if (index == CPropTableConst::INVALID_PROPERTY) {
        // Shaders make no constant for a vec2; such a uniform keeps its value
        // from the program instead of failing the whole program.
        return constant.mType == Data::Vec2;
    }
    // The linker drops uniforms the shader never reads; such a constant needs no upload and is no
    // error.
    if (location == -1) return true;
    if (!lists[side]->push_back(TConstant{index, location})) return false;
    // With the limit at 1024, location 1023 passes and 1024 fails the build.
    return location < mMaxVertexUniformComponents;
}

// Carries a constant over from one linked program to another. Locations differ between programs,
// so the uniform's name is the link; the property index is kept. A name the target lacks counts as
// success and adds nothing.
bool CProgram::_AddConstant(std::uint32_t source, std::uint32_t target, const TConstant& constant, TConstantList& list)
{
    const auto& gl = sal::gles::GL();
    // A location is not an index of the active uniforms: find the uniform
    // whose location it is, and take its name from there.
    GLint count = 0;
    gl.GetProgramiv(source, GL_ACTIVE_UNIFORMS, &count);
    char name[kUniformNameSize];
    bool found = false;
    for (GLint i = 0; i < count && !found; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveUniform(source, static_cast<GLuint>(i), kUniformNameSize, &length, &size, &type, name);
        name[kUniformNameSize - 1] = '\0';
        // The index `i` and the location are separate numberings: uniform 2 may sit at location 7,
        // so each name is asked for its location until one matches.
        if (length > 0 && gl.GetUniformLocation(source, name) == constant.mLocation) found = true;
    }
    if (!found) return false;
    const GLint location = gl.GetUniformLocation(target, name);
    if (location == -1) return true;
    if (!list.push_back(TConstant{constant.mPropertyIndex, location})) return false;
    return location < mMaxVertexUniformComponents;
}

// Programs match when they share the same stage objects, id, manager, streams and tables. The
// device name is left out, so two separately linked programs can be equal.
bool CProgram::operator==(const CProgramBase& other) const
{
    const CProgram* o = dynamic_cast<const CProgram*>(&other);
    if (!o) return false;
    if (mStreams != o->mStreams || mRenderManager != o->mRenderManager || mProgramID != o->mProgramID) return false;
    if (mPixelProgram.get() != o->mPixelProgram.get() || mVertexProgram.get() != o->mVertexProgram.get()) return false;
    for (std::uint32_t i = 0; i < Semantics::kCount; ++i)
        if (mSemantics[i] != o->mSemantics[i]) return false;
    for (std::uint32_t k = 0; k < kKindCount; ++k)
        for (std::uint32_t s = 0; s < 2; ++s)
            if (!SameBytes(mConstants[k][s], o->mConstants[k][s])) return false;
    return SameBytes(mAttributes, o->mAttributes);
}

} // namespace qor::gal
