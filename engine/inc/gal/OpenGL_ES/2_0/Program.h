#pragma once
// The OpenGL ES 2.0 program: one linked GLSL program object for one variation
// of a programmable description, with the tables that tie the engine's data
// to it: which vertex stream feeds which attribute, where the four semantic
// matrices go, and which parameter-table entry feeds each uniform.
//
//   CProgram* p = vyn::mem::New<CProgram>();
//   if (!p->Init(id, manager, shaderConstants, desc, bits)) ... // tables empty or partial, see Init
//
// The compiled shaders are not the program's: they belong to the vertex and
// pixel stages that the render manager's cache shares between programs; the
// program holds a counted reference to each. Every GL call goes through the
// dispatch table; the program must be built and ended while a context is
// current.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "gal/Geometry.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramTypes.h"
#include "gal/base/ProgramBase.h"

namespace qor {
class CPropTableConst;
}

namespace qor::gal {

class CFPProgramDesc;
class CProgramCache;
class CRenderManager;
namespace GLES {
class CStateManager_GLES20;
}

// Compiles `text` as a shader of `type` (GL_VERTEX_SHADER or
// GL_FRAGMENT_SHADER). True with the new shader name; false with name 0 (the
// info log is read and dropped, the shader object deleted).
[[nodiscard]] bool CompileShader(const char* text, unsigned int type, unsigned int& name);

// Compiles a stage's source when it holds no compiled shader yet and keeps
// the name in its handle; true when the stage is compiled (now or before).
// A stage that fails stays uncompiled, so a later call tries again.
[[nodiscard]] bool CreateStage(CVertexProgram& stage);
[[nodiscard]] bool CreateStage(CPixelProgram& stage);

class CProgram : public CProgramBase {
public:
    // One bound uniform: the entry of its value in its parameter table and
    // the uniform's location.
    struct TConstant {
        std::uint32_t mPropertyIndex;
        std::int32_t mLocation;
    };
    using TConstantList = dtl::vector<TConstant>;

    // The constant lists, one pair (local, global) per kind.
    enum EKind : std::uint32_t {
        kTextures = 0,
        kBakedTextures,
        kVec2,
        kVec3,
        kVec4,
        kColors,
        kFloats,
        kMatrixPtrs,
        kMatrices,
        kKindCount
    };
    enum ESide : std::uint32_t { kLocal = 0, kGlobal = 1 };

    using TAttribute = dtl::pair<std::uint32_t, Geometry::EDataSlot>;

    // Limit of accepted uniform locations; 0 until the first Init sets it to 1024.
    static std::int32_t mMaxVertexUniformComponents;

    // No program object, empty lists and attribute table.
    CProgram();
    // Ends the program; the base then releases the stages.
    ~CProgram() override;

    // Builds the program for the variation of `desc` chosen by `bits` (the only
    // variation when there is one): takes its stages from the manager's
    // cache, compiles them when needed, links, reads the attributes, binds
    // every constant against `constants` (local) or the manager's global table
    // (global), reads the semantic locations and records `id`. False when the
    // variation is missing, a stage does not compile (no program object), the
    // link fails (program object deleted, tables empty), or a constant cannot
    // be bound (program object, attributes and earlier constants stay;
    // semantic locations -1). Any earlier build is ended first.
    [[nodiscard]] bool Init(std::uint32_t id, CRenderManager* manager, const CPropTableConst& constants,
                            const CPPProgramDesc& desc, std::uint32_t bits);
    // Fixed-function descriptions are turned into GLSL first
    // (CPPProgramDesc::LoadFromFixedProgram) and its variation 0 is built as
    // above; a description that generates no program ends the program and
    // returns false.
    [[nodiscard]] bool Init(std::uint32_t id, CRenderManager* manager, const CPropTableConst& constants,
                            const CFPProgramDesc& desc);
    // Init with the stage cache and the global table given directly (Init
    // passes the manager's). `manager` may be null; the program then has no
    // state manager and cannot upload or draw. Otherwise the state manager
    // of its render API's render target is kept: every upload and draw goes
    // through it (a program is built again when the context comes back).
    [[nodiscard]] bool Build(std::uint32_t id, CRenderManager* manager, CProgramCache& stages,
                             const CPropTableConst& globals, const CPropTableConst& constants,
                             const CPPProgramDesc& desc, std::uint32_t bits);

    // Deletes the program object, empties every list and the attribute table,
    // sets the semantic locations to -1 and ends the base. The stages stay.
    void End();

    // Same streams, render manager, program id, stages, semantic locations,
    // constant lists and attribute table (the program objects are not
    // compared). False for a program that is not a CProgram.
    bool operator==(const CProgramBase& other) const override;

    // ---- Per-draw operations (parameters and drawing) ---------------------------
    // Skin palette staging: every palette upload sends all kPaletteSize
    // matrices, of which at most kMaxPaletteEntries are filled per draw.
    static constexpr std::uint32_t kPaletteSize = 32;
    static constexpr std::uint32_t kMaxPaletteEntries = 31;
    static float mMatrices[kPaletteSize][16];

    // A program without a "g_mSkinPal" uniform skins on the CPU: it lays out
    // one CSkinningCache at its cache position. A palette program adds nothing.
    void AddCache(dtl::typed_buffer& cache) const override;
    // Nothing to refresh: the skinning cache skins when a draw binds it.
    void UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& data) const override;
    // Identity of what a draw with `params` uploads that varies between
    // instances: the geometry's buffer (or the geometry without one), the
    // local textures (by object), the local matrix pointers (the matrices
    // they point at), local 4x4 matrices, floats, vec4, vec3, vec2 and
    // colours. Baked textures and global values do not enter it.
    std::uint32_t GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& data) const override;
    // Uploads every bound uniform: local values from `params`, global ones
    // from the render manager's global table. Textures, then baked textures,
    // take units 0, 1, ... (local before global), bound through the state
    // manager's cache. A null matrix pointer uploads nothing. False, nothing
    // sent, when `states` is not the state manager the program was built
    // for (see Build) or the program has more textures than it has units.
    [[nodiscard]] bool SetConstants(const ptable& params, const dtl::typed_buffer::const_iterator& data,
                                    CStateManagerBase* states) const override;
    // Uploads the semantic matrices and the skin palette (or has the
    // skinning cache at `data` skin on the CPU, bound before the vertex
    // streams and unbound after the draw), then draws primitives [first,
    // last) of the geometry bound in the target's state manager from the
    // index buffer bound last. Palette entries past the bound matrices hold
    // the identity (the object transform when carried), so a vertex naming a
    // bone that was not bound stays unskinned. False, nothing drawn, when the
    // target's state manager is not the program's (see Build), for a palette of more
    // than kMaxPaletteEntries entries or one naming a skin matrix it was not
    // given, a primitive type other than the three, no bound geometry or
    // index data, or a range outside the buffer. True without drawing when
    // client-memory indices cannot be locked.
    [[nodiscard]] bool Draw(int first, int last, const GMat3x4<float>* object, const GMat3x4<float>* world2cam,
                            const GMat4x4<float>* cam2view, dtl::TStrideConstIterator<GMat3x4<float>> skin,
                            dtl::TStrideConstIterator<unsigned char> palette,
                            const dtl::typed_buffer::const_iterator& data, CRenderTargetBase* target) const override;

    // ---- Binding ------------------------------------------------------------------
    // Binds one description constant: looks its entry up by name and by the
    // property type of its values (Data::GetPropType) in tables[side] (side 0
    // for a local constant, 1 for a global one) and its uniform location in
    // the program, and appends {entry, location} to lists[side]. False when
    // the table has no such entry (a vec2 constant is let through unbound:
    // shaders keep no vec2 constants), when no uniform name can be formed, or
    // when the location is at or above mMaxVertexUniformComponents; true
    // without adding anything when the program has no such uniform.
    [[nodiscard]] bool _AddConstant(const CPPProgramDesc::CConstant& constant, const CPropTableConst* const tables[2],
                                    TConstantList* const lists[2]);
    // Re-binds a constant of the linked program `source` to `target` by the
    // uniform's name: the active uniform of `source` at the constant's
    // location is found by walking the active uniforms. True without adding
    // when `target` lacks it; false when `source` has no active uniform there
    // or the new location is out of range.
    [[nodiscard]] bool _AddConstant(std::uint32_t source, std::uint32_t target, const TConstant& constant,
                                    TConstantList& list);

    // ---- Reading ------------------------------------------------------------------
    // The linked GL program (0 when none), kept in the base's device name for binds.
    std::uint32_t GetProgramName() const { return mDeviceName; }
    const TConstantList& GetConstants(EKind kind, ESide side) const { return mConstants[kind][side]; }
    std::int32_t GetSemanticLocation(std::uint32_t semantic) const
    {
        return semantic < Semantics::kCount ? mSemantics[semantic] : -1;
    }
    const dtl::vector<TAttribute>& GetAttributes() const { return mAttributes; }

private:
    // Fills mMatrices from the skin matrices (through the palette when there
    // is one) and uploads them; false, nothing sent, when the palette is too
    // large or names a missing matrix, or the uniform would pass the limit.
    [[nodiscard]] bool _UploadPalette(const GMat3x4<float>* object,
                                      const dtl::TStrideConstIterator<GMat3x4<float>>& skin,
                                      const dtl::TStrideConstIterator<unsigned char>& palette) const;
    [[nodiscard]] bool _BindConstants(const CPPProgramDesc& desc, const CPropTableConst& constants,
                                      const CPropTableConst& globals);
    void _ClearTables();

    // Given once by Build; the typed back end every upload and draw uses.
    GLES::CStateManager_GLES20* mStates = nullptr;
    TConstantList mConstants[kKindCount][2];
    std::int32_t mSemantics[Semantics::kCount] = {-1, -1, -1, -1};
    dtl::vector<TAttribute> mAttributes;
};

} // namespace qor::gal
