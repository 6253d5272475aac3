// Shader: constants, variations, pass scripts and the shared instances.
#include "gal/Shader.h"

#include <cstring>

#include "dtl/any_ptr.h"
#include "gal/Geometry.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/ShaderInstance.h"
#include "gal/galGID.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CContext.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::gal {

namespace {

// Points the script machinery's context at `context` and `result` for one
// compile or evaluation, and empties it again afterwards, so that nothing
// keeps pointing at the locals once the call is over.
class CScriptScope {
public:
    CScriptScope(CContext& context, int& result)
    {
        vyn::CContext::mDataPtr = dtl::any_ptr(&context);
        vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
        // The exit flag is shared static state, so it is cleared on entry too; a flag left set
        // earlier cannot carry over into this run.
        vyn::CContext::mExit = false;
    }
    ~CScriptScope()
    {
        vyn::CContext::mDataPtr = dtl::any_ptr();
        vyn::CContext::mReturnPtr = dtl::any_ptr();
        vyn::CContext::mExit = false;
    }
    // A copy's destructor would empty the shared context while the first scope was still in use.
    CScriptScope(const CScriptScope&) = delete;
    CScriptScope& operator=(const CScriptScope&) = delete;
};

// True when `table` holds the same definitions as the shader's constants,
// slot for slot: the scripts and programs read parameters by slot.
bool SameLayout(const ptable& table, const CPropTableConst& constants)
{
    const std::uint32_t n = constants.GetSize();
    if (table.size() != n) return false;
    // Order counts, values do not: the same two definitions in swapped slots are refused, while
    // tables that differ only in their values match.
    for (std::uint32_t i = 0; i < n; ++i)
        if (table.mRaw.entry(i)->mDef != constants.GetDef(i).GetIndex()) return false;
    return true;
}

} // namespace

CShader::CShader(const HStr& name, std::uint32_t id, CRenderAPI* api)
    : CResource(name, api, eResourceShader, CRenderAPI::TakeSerial(api)), mID(id)
{
    for (std::int32_t& slot : mBakedSlots) slot = -1;
    End();
}

CShader::~CShader()
{
    vyn::mem::Delete(mPassScripts);
    mPassScripts = nullptr;
}

void CShader::DeleteMe()
{
    CRenderManager* manager = GetRenderManager();
    if (manager) manager->DeleteShader(this);
}

CRenderManager* CShader::GetRenderManager() const { return mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr; }

void CShader::_ClearPasses()
{
    // The script storage itself stays allocated for the next AddPass; only the destructor frees
    // it.
    mVariations.clear();
    if (mPassScripts)
        for (vyn::CScript& script : mPassScripts->mScripts) script.Clear();
}

void CShader::End()
{
    _ClearPasses();
    if (!mConstants.IsEmpty()) mConstants.Remove(0, mConstants.GetSize());
    mBakedPasses = 0;
    for (std::int32_t& slot : mBakedSlots) slot = -1;
    CResource::End();
}

bool CShader::Init()
{
    // Emptying the table first is what puts the geometry constant, the first one added below, at
    // slot 0.
    End();
    CResource::Init();
    // Every instance carries the geometry it is drawn with, so that scripts
    // and the render primitive find it at slot 0.
    _AddConstant(true, gid_Geometry, PropTypeOf<dtl::CRefPtrConst<CGeometry>>(), nullptr, false);
    return true;
}

// Finds or adds a constant in the shader's own table, or in the manager's globals when `local` is
// false. The returned mSlot is an index into that table, so it is meaningful only together with
// mLocal. On failure mSlot keeps the value TConstant starts with.
CShader::TConstant CShader::_AddConstant(bool local, const HStr& name, const CPropType* type, const void* value,
                                         bool overwrite)
{
    TConstant result;
    result.mLocal = local;
    CPropTable* table = &mConstants;
    if (!local) {
        CRenderManager* manager = GetRenderManager();
        if (!manager) return result;
        table = &manager->mGlobals;
        overwrite = false; // a global keeps the value it has
    }
    if (!type || !table->MakeImp()) return result;

    // The lookup takes name and type together, so an entry of the same name but another type does
    // not count as found.
    const std::uint32_t found = table->Find(name, type);
    if (found != CPropTableConst::INVALID_PROPERTY) {
        if (overwrite && value) {
            if (void* target = table->GetValuePtr(found)) type->Copy(target, value);
        }
        result.mSlot = static_cast<std::int32_t>(found);
        return result;
    }
    const CPropDef def(name, type);
    if (def.IsEmpty()) return result;
    std::uint32_t slot = CPropTableConst::INVALID_PROPERTY;
    if (value) {
        slot = table->AddDef(def, value);
    } else {
        // A default-constructed value of the type.
        ptable* storage = table->GetPTable();
        // The insert goes at the end, so the new slot is the last one: a table of three entries
        // grows to four and yields slot 3.
        if (storage && storage->insert(storage->size(), &def, 1)) slot = storage->size() - 1;
    }
    if (slot != CPropTableConst::INVALID_PROPERTY) result.mSlot = static_cast<std::int32_t>(slot);
    return result;
}

// Returns the index of the new variation, or -1 when it has no program or the list cannot grow.
std::int32_t CShader::AddVariation(const CVariation& variation)
{
    if (!variation.mProgram) return -1;
    const std::uint32_t index = mVariations.size();
    if (!mVariations.push_back(variation)) return -1;
    return static_cast<std::int32_t>(index);
}

bool CShader::AddPass(const HStr& pass, const res::CResLock& script)
{
    CRenderManager* manager = GetRenderManager();
    if (!manager) return false;
    const galPass found = manager->AddPass(pass);
    // The index comes from the manager's list of passes and selects into this shader's fixed
    // arrays, so it has to be below kMaxPasses.
    if (found.mIndex < 0 || static_cast<std::uint32_t>(found.mIndex) >= kMaxPasses) return false;
    const std::uint32_t p = static_cast<std::uint32_t>(found.mIndex);
    // Both tables need their storage before the raw pointers are taken for the context below.
    if (!mConstants.MakeImp() || !manager->mGlobals.MakeImp()) return false;
    if (!mPassScripts) mPassScripts = vyn::mem::New<TPassScripts>();
    if (!mPassScripts) return false;
    vyn::CScript& target = mPassScripts->mScripts[p];

    CContext context;
    context.mParams = mConstants.GetPTable();
    context.mGlobals = manager->mGlobals.GetPTable();
    int result = -1;
    CCompilerData data;
    // A failed compile leaves the pass without a script, never half of one.
    target.Clear();
    bool ok = false;
    {
        CScriptScope scope(context, result);
        ok = manager->mCompiler.Compile(script, target, dtl::any_ptr(&data));
    }
    if (!ok) target.Clear();
    // The slots the compiler collected in `data` are kept per pass; GetVariation uses them to
    // decide whether the script needs to run at all.
    mPassScripts->mScriptParams[p] = data.mParamSlots;
    mPassScripts->mScriptGlobals[p] = data.mGlobalSlots;
    return ok;
}

bool CShader::AddPass(const HStr& pass, const char* text)
{
    if (!text) return false;
    res::CUnmanagedRes resource;
    vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
    if (!res::CTextParser::Load(&in, resource)) return false;
    bool ok = false;
    {
        const res::CResLock root(&resource);
        ok = AddPass(pass, root);
    }
    return ok;
}

std::uint32_t CShader::GetStreams() const
{
    // The union over the variations: masks 0x3 and 0x5 give 0x7, so a stream needed by a single
    // variation is included.
    std::uint32_t streams = 0;
    for (const CVariation& variation : mVariations) streams |= variation.GetStreams();
    return streams;
}

// Returns -2 when the pass has no runnable script or the script has nothing to react to, -1 when
// it cannot be evaluated, and otherwise the result the script leaves.
std::int32_t CShader::GetVariation(std::uint32_t pass, const CShaderInstance& instance) const
{
    if (pass >= kMaxPasses || !mPassScripts || !mPassScripts->mScripts[pass].IsRunnable()) return -2;
    const ptable& params = instance.mParams;
    const dtl::svector<std::uint32_t>& slots = mPassScripts->mScriptParams[pass];
    // A script that reads parameters but no globals is skipped while all the parameters it reads
    // have zero flags. With slots 1 and 3, one non-zero flag on either is enough to run it. A
    // script that reads a global, or no parameter, goes on to run.
    if (mPassScripts->mScriptGlobals[pass].empty() && !slots.empty()) {
        bool changed = false;
        for (std::uint32_t slot : slots)
            if (slot < params.size() && params.mRaw.entry(slot)->mFlags != 0) changed = true;
        if (!changed) return -2;
    }
    CRenderManager* manager = GetRenderManager();
    if (!manager || !manager->mGlobals.MakeImp()) return -1;

    CContext context;
    context.mParams = const_cast<ptable*>(&params);
    context.mGlobals = manager->mGlobals.GetPTable();
    int result = -1;
    {
        CScriptScope scope(context, result);
        // A script that cannot run leaves the result at "no variation".
        if (!mPassScripts->mScripts[pass].Eval()) result = -1;
    }
    return result;
}

dtl::CRefPtrConst<CShaderInstance> CShader::GetInstance(const CPropTable& params) const
{
    static const ptable sEmpty;
    // Empty parameters stand for the shader's own constants, so callers asking for the defaults
    // share one instance. A shader without a table falls back to the static empty one.
    const ptable* table = params.IsEmpty() ? mConstants.GetPTable() : params.GetPTable();
    if (!table) table = &sEmpty;
    // Checked before the id is computed, since the scripts would otherwise read another
    // parameter's slot.
    if (!SameLayout(*table, mConstants)) return dtl::CRefPtrConst<CShaderInstance>();

    const std::uint32_t id = CShaderInstance::ComputeInstanceID(*table, this);
    if (CShaderInstance* const* found = mInstances.FindValue(id)) return dtl::CRefPtrConst<CShaderInstance>(*found);

    CRenderManager* manager = GetRenderManager();
    CShaderInstance* instance = manager ? manager->CreateInstance() : nullptr;
    if (!instance) return dtl::CRefPtrConst<CShaderInstance>();
    if (!instance->Init(*table, this)) {
        // The instance is not yet in the list and has no reference, so it goes straight back to
        // the manager here.
        manager->FreeInstance(instance);
        return dtl::CRefPtrConst<CShaderInstance>();
    }
    // An instance the list could not take is still freed through the shader
    // when its last reference goes.
    mInstances.Insert(id, instance);
    return dtl::CRefPtrConst<CShaderInstance>(instance);
}

void CShader::_UnregisterInstance(CShaderInstance* instance) const
{
    for (std::uint32_t i = 0; i < mInstances.Size(); ++i) {
        // The search is by pointer, because an instance that the list could not take has no entry.
        // It then finds nothing, and the instance is still handed to the manager below.
        if (mInstances[i].second == instance) {
            mInstances.EraseAt(i);
            break;
        }
    }
    if (CRenderManager* manager = GetRenderManager()) manager->FreeInstance(instance);
}

} // namespace qor::gal
