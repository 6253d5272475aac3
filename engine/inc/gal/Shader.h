#pragma once
// Shader: the GPU resource that turns a set of named, typed parameter values
// into what is drawn.
//
// A shader holds
//  - its constants (mConstants): one table of named, typed parameters with a
//    default each; slot 0 is always "Geometry" (a counted const reference to
//    a CGeometry). Parameters global to the renderer live in the render
//    manager's global table instead;
//  - its variations (CVariation): a linked program plus a pixel mode each,
//    addressed by their index in the order they were added;
//  - one compiled variation script per render pass (passes 0 to 31), which
//    reads an instance's parameters and the globals and answers the index of
//    the variation to draw the instance with in that pass, or -1;
//  - the shader instances made for it (not owned; shared by instance id).
//
// Shaders are made and deleted by the render manager (CreateShader,
// DeleteShader), which keeps the loader that fills a shader and runs it again
// after a loss of the graphics context. A loader either reads a shader
// resource (Init(const CResLock&)) or builds the shader in code: Init(), then
// AddConstant, AddVariation and AddPass, in that order, because a pass script
// resolves the names it reads when it is compiled.
//
// Main thread only. Compiling and evaluating pass scripts go through the
// script machinery's one global context (vyn::CContext), one at a time.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/Resource.h"
#include "gal/SortedRegistry.h"
#include "gal/Variation.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/script/CScript.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::gal {

class CPPProgramDesc;
class CFPProgramDesc;
class CRenderManager;
class CShaderInstance;

// What a variation script sees through vyn::CContext::mDataPtr: while
// compiling, mParams is the shader's constant table; while evaluating, the
// parameter table of the instance (both have the same slots). mGlobals is
// the render manager's global parameter table.
class CContext {
public:
    ptable* mParams = nullptr;
    ptable* mGlobals = nullptr;
};

// What compiling one pass script collects (the compiler's user data): the
// slots of the parameters and of the globals the script reads, in the order
// the commands resolved them (a slot may appear more than once).
class CCompilerData {
public:
    dtl::svector<std::uint32_t> mParamSlots;
    dtl::svector<std::uint32_t> mGlobalSlots;
};

class CShader : public CResource {
public:
    // Passes a shader keeps scripts and baked-texture slots for.
    static constexpr std::uint32_t kMaxPasses = 32;

    // Where an added constant went: the shader's table (mLocal) or the
    // render manager's global table, and its slot there (-1 when it could
    // not be added).
    struct TConstant {
        bool mLocal = false;
        std::int32_t mSlot = -1;
    };

    // Empty and not loaded (End()); `id` is the number the render manager
    // gave it, which enters every instance id of this shader.
    CShader(const HStr& name, std::uint32_t id, CRenderAPI* api);
    // Releases its members and the pass scripts; never deletes instances
    // (they hold the shader).
    ~CShader() override;

    // Hands the shader to its render manager's DeleteShader (nothing without
    // a render API or manager).
    void DeleteMe() override;
    // Empties the shader: variations, pass scripts, constant entries (the
    // handle stays), baked passes; not loaded. Instances survive.
    void End() override;
    // End(), loaded, and the constant "Geometry" at slot 0. Always true.
    [[nodiscard]] bool Init() override;
    // Fills the shader from a shader resource document (".shd") whose root
    // `root` locks. True when every section was taken. An empty lock: false,
    // the shader as Init() left it. Any other failure: false after End()
    // (empty, not loaded). Never reads outside the resource, whatever it
    // holds.
    [[nodiscard]] bool Init(const res::CResLock& root);

    // Adds the constant (name, value type T) to the shader's table (`local`)
    // or to the render manager's global table, or finds the existing one.
    // A found local entry takes `value` and is marked modified only when
    // `overwrite`; a found global entry is never overwritten. Slot -1 when
    // the table cannot be made or the entry cannot be added (a global one
    // also without a render manager).
    template <class T> TConstant AddConstant(bool local, const HStr& name, const T& value, bool overwrite)
    {
        return _AddConstant(local, name, PropTypeOf<T>(), &value, overwrite);
    }
    TConstant _AddConstant(bool local, const HStr& name, const CPropType* type, const void* value, bool overwrite);

    // The constants a program description declares; defined with the
    // program cache, which calls them before linking a program for this
    // shader (false: no program).
    [[nodiscard]] bool AddConstants(const CPPProgramDesc& program);
    [[nodiscard]] bool AddConstants(const CFPProgramDesc& program);
    // The "Constants" section of a shader resource; true for an empty lock.
    // False at the first entry that is malformed (see Init(root)); the
    // entries before it stay added.
    [[nodiscard]] bool _AddConstants(const res::CResLock& constants);

    // Appends a copy; its index, or -1 (nothing added) when the variation
    // has no program or memory runs out.
    std::int32_t AddVariation(const CVariation& variation);

    // Compiles `script` (a function node) as the variation script of the
    // named pass (added to the render manager's passes when new), replacing
    // the pass's script and read-slot lists. False when the script does not
    // compile (the pass then has no script), when the pass index is 32 or
    // more, or without a render manager.
    [[nodiscard]] bool AddPass(const HStr& pass, const res::CResLock& script);
    // The same for script text in the resource notation; false also when the
    // text does not parse.
    [[nodiscard]] bool AddPass(const HStr& pass, const char* text);

    // The vertex streams some variation reads (bit 1 << stream); 0 without
    // variations.
    std::uint32_t GetStreams() const;

    // The shared instance for a set of parameter values (`params` laid out
    // like mConstants, usually a clone of it with values changed; the empty
    // handle stands for the defaults). Equal values give the same instance.
    // Empty when no instance can be made, or when `params` is not laid out
    // like the constants (another count or other definitions).
    dtl::CRefPtrConst<CShaderInstance> GetInstance(const CPropTable& params) const;
    // Called by an instance whose last reference went: removes it from the
    // list and gives it back to the render manager.
    void _UnregisterInstance(CShaderInstance* instance) const;

    // The variation index for an instance in a pass: -1 when the instance is
    // not drawn in this pass; -2 when the pass has no script, or when nothing
    // the script reads changed (the previous answer stands). A pass of 32 or
    // more answers -2.
    std::int32_t GetVariation(std::uint32_t pass, const CShaderInstance& instance) const;

    std::uint32_t GetID() const { return mID; }
    const CPropTable& GetConstants() const { return mConstants; }
    std::uint32_t GetVariationCount() const { return mVariations.size(); }
    const CVariation& GetVariationAt(std::uint32_t i) const { return mVariations[i]; }
    std::uint32_t GetInstanceCount() const { return mInstances.Size(); }
    CRenderManager* GetRenderManager() const;
    // The script of pass p and the slots it reads; null for a pass without.
    const vyn::CScript* GetScript(std::uint32_t p) const
    {
        return mPassScripts && p < kMaxPasses ? &mPassScripts->mScripts[p] : nullptr;
    }
    const dtl::svector<std::uint32_t>* GetScriptParams(std::uint32_t p) const
    {
        return mPassScripts && p < kMaxPasses ? &mPassScripts->mScriptParams[p] : nullptr;
    }
    const dtl::svector<std::uint32_t>* GetScriptGlobals(std::uint32_t p) const
    {
        return mPassScripts && p < kMaxPasses ? &mPassScripts->mScriptGlobals[p] : nullptr;
    }

    // ---- members, in order ----
    CPropTable mConstants;                // the shader's constants
    std::uint32_t mID;                    // number from the render manager
    dtl::svector<CVariation> mVariations; // by index
    std::uint32_t mBakedPasses = 0;       // bit p: pass p has a baked texture
    std::int32_t mBakedSlots[kMaxPasses]; // slot in mConstants, -1 none
    // The scripts of the passes and the slots each reads, made on the first
    // AddPass (null until then: no pass has a script). Kept apart from the
    // shader so that its record fits the render manager's pool pages.
    struct TPassScripts {
        vyn::CScript mScripts[kMaxPasses];                      // not runnable: no script
        dtl::svector<std::uint32_t> mScriptParams[kMaxPasses];  // slots of mConstants each script reads
        dtl::svector<std::uint32_t> mScriptGlobals[kMaxPasses]; // slots of the globals each script reads
    };
    TPassScripts* mPassScripts = nullptr;
    // (instance id, instance), not counted: ids of the leading entries sorted
    // (mInstances.mSorted), the tail in order of creation.
    mutable CSortedRegistry<std::uint32_t, CShaderInstance*> mInstances;

private:
    // Empties the variations, the pass scripts and their slot lists.
    void _ClearPasses();
};

} // namespace qor::gal
