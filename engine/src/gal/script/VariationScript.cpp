// The graphics commands of shader pass scripts.
#include "gal/script/VariationScript.h"

#include "dtl/type_id.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/Shader.h"
#include "gal/base/TextureBase.h"
#include "gal/galGID.h"
#include "res/CResLock.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CScript.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TBakedRef = dtl::CRefPtr<CBakedTexture>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;

// The table a command reads: the instance's parameters or the globals.
template <bool Global> const ptable* TableOf()
{
    // The context is looked up on every call, so a compiled script holds no table of its own and
    // reads whichever one is current when it runs. Compiling needs a context too, because
    // CompileGet resolves names through this same function.
    const CContext* context = vyn::CContext::mDataPtr.get<CContext>();
    if (!context) return nullptr;
    return Global ? context->mGlobals : context->mParams;
}

// The value in slot `slot` of the table when it holds a T in the table
// itself; a default T otherwise (a table laid out unlike the one the script
// was compiled against must not make the script read a wrong type).
template <class T, bool Global> vyn::TScriptValue<T> EvalSlot(const void* record)
{
    // Static, so the default stays valid after the return whichever way TScriptValue passes it.
    static const T sDefault{};
    const ptable* table = TableOf<Global>();
    const std::uint32_t slot = vyn::ScriptPayload<std::uint32_t>(record);
    if (table && slot < table->size()) {
        const CPropType* type = table->mRaw.type(slot);
        if (type && !type->IsPointer() && type->mTypeId == dtl::TypeId<T>())
            return *static_cast<const T*>(table->mRaw.value(slot));
    }
    return sDefault;
}

// Sets the evaluation function of a "Get" or "GetGlobal" for the slot's
// value type; false for a type the command does not read.
template <bool Global> bool SetSlotEval(const CPropType* type, vyn::CScriptCompiler& compiler)
{
    if (!type || type->IsPointer()) return false;
    const dtl::TTypeId id = type->mTypeId;
    // The tag's value is unused. Its type picks the EvalSlot instance and is also declared as the
    // command's return type, which an enclosing command such as HasTexture checks.
    auto set = [&compiler](auto tag) {
        using T = decltype(tag);
        compiler.SetEval(&EvalSlot<T, Global>, dtl::TypeId<T>());
        return true;
    };
    if (id == dtl::TypeId<std::uint32_t>()) return set(std::uint32_t());
    if (id == dtl::TypeId<std::int32_t>()) return set(std::int32_t());
    if (id == dtl::TypeId<HStr>()) return set(HStr());
    if (id == dtl::TypeId<TTextureRef>()) return set(TTextureRef());
    // These three types are read from parameters only: GetGlobal on a float, for example, reaches
    // the false below and the command is refused.
    if constexpr (!Global) {
        if (id == dtl::TypeId<float>()) return set(float());
        if (id == dtl::TypeId<TBakedRef>()) return set(TBakedRef());
        if (id == dtl::TypeId<TGeometryRef>()) return set(TGeometryRef());
    }
    return false;
}

// Resolves the name to a slot number once, at compile time, and stores the number as the payload,
// so that evaluation indexes the table instead of comparing names. The table current at compile
// time must therefore be laid out like those the script will run against: EvalSlot checks the
// range and the type of the slot, not its name.
template <bool Global> bool CompileGet(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    if (vyn::ScriptArgCount(node) != 1) return false;
    const res::CResLock arg = vyn::ScriptArg(node, 0);
    if (arg.GetType() != res::eId) return false;
    const HStr name = arg.AsStrId(HStr());
    CCompilerData* data = compiler.mData.get<CCompilerData>();
    const ptable* table = TableOf<Global>();
    if (!data || !table) return false;

    // The payload 0 is a placeholder that the slot found below overwrites. Once this has
    // succeeded, a refusal in this function closes the command with EndCommand before it returns
    // false.
    if (!compiler.BeginCommand(0, std::uint32_t(0))) return false;
    std::uint32_t slot = ptable::INVALID_PROPERTY;
    for (std::uint32_t i = 0; i < table->size(); ++i) {
        if (CPropDef(table->mRaw.entry(i)->mDef).GetName() == name) {
            slot = i;
            break;
        }
    }
    if (slot == ptable::INVALID_PROPERTY) {
        static_cast<void>(compiler.EndCommand()); // the command is refused either way
        return false;
    }
    // The compiler data gathers the slots the script reads, parameters and globals apart. A name
    // read twice is pushed twice.
    if (!(Global ? data->mGlobalSlots : data->mParamSlots).push_back(slot)) {
        static_cast<void>(compiler.EndCommand()); // the command is refused either way
        return false;
    }
    if (std::uint32_t* payload = compiler.GetPayload<std::uint32_t>()) *payload = slot;
    if (!SetSlotEval<Global>(table->mRaw.type(slot), compiler)) {
        static_cast<void>(compiler.EndCommand()); // the command is refused either way
        return false;
    }
    return compiler.EndCommand();
}

// One argument command of type `argType`, then the command's own evaluation
// function of value type R; `payload` is the mask of "HasSemantics".
template <class R>
bool CompileUnary(const res::CResLock& arg, vyn::CScriptCompiler& compiler, dtl::TTypeId argType,
                  vyn::TScriptEvalFn<R> eval)
{
    if (!compiler.BeginCommand(1)) return false;
    // The argument's type must match exactly, with no conversion: ( HasTexture ( Get BlendMode ) )
    // is refused, as BlendMode holds no texture reference. This is why the evaluation functions
    // can read the argument as that type without testing it again.
    if (!compiler.Compile(arg) || compiler.GetReturnType(0) != argType) return false;
    compiler.SetEval(eval, dtl::TypeId<R>());
    return compiler.EndCommand();
}

// For commands without a payload; the result may be null. HasSemantics keeps a mask in its record
// and has to name the mask's type to EvalScriptArg, so it reads its geometry itself.
const CGeometry* GeometryArg(const void* record, std::uint32_t k)
{
    return vyn::EvalScriptArg<TGeometryRef>(record, k).get();
}

} // namespace

// Turns a stream name into a bit by its place in the list: Position, at index 0, gives 1 << 1 = 2,
// and SkinRot, at index 9, gives 1 << 10 = 1024. Bit 0 is never handed out, and the result 0 means
// an empty or unknown name. Moving a name in the list changes the masks that HasSemantics tests
// against mVertexFormat.
std::uint32_t GetStreamBit(const HStr& name)
{
    const TGalGid* const kNames[] = {&gid_Position, &gid_Normal, &gid_Tangent, &gid_BiTangent, &gid_Color0,
                                     &gid_TexUV0,   &gid_TexUV1, &gid_Bone,    &gid_Weight,    &gid_SkinRot};
    if (name.IsEmpty()) return 0;
    for (std::uint32_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i)
        if (name == *kNames[i]) return 1u << (i + 1);
    return 0;
}

bool CGet::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    return CompileGet<false>(node, compiler);
}

bool CGetGlobal::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    return CompileGet<true>(node, compiler);
}

bool CGetSemantics::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    if (vyn::ScriptArgCount(node) != 1) return false;
    return CompileUnary<std::uint32_t>(vyn::ScriptArg(node, 0), compiler, dtl::TypeId<TGeometryRef>(), &Eval);
}

// A null geometry yields 0, the same as a format without streams, so a script cannot tell the two
// apart.
std::uint32_t CGetSemantics::Eval(const void* record)
{
    const CGeometry* geometry = GeometryArg(record, 0);
    return geometry ? geometry->mVertexFormat : 0u;
}

bool CHasTexture::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    if (vyn::ScriptArgCount(node) != 1) return false;
    return CompileUnary<bool>(vyn::ScriptArg(node, 0), compiler, dtl::TypeId<TTextureRef>(), &Eval);
}

bool CHasTexture::Eval(const void* record) { return static_cast<bool>(vyn::EvalScriptArg<TTextureRef>(record, 0)); }

bool CIsValid::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    if (vyn::ScriptArgCount(node) != 1) return false;
    return CompileUnary<bool>(vyn::ScriptArg(node, 0), compiler, dtl::TypeId<TBakedRef>(), &Eval);
}

// False for a null reference as well as for a texture whose mBaked is not set; the first test
// guards the dereference.
bool CIsValid::Eval(const void* record)
{
    const TBakedRef& baked = vyn::EvalScriptArg<TBakedRef>(record, 0);
    return baked && baked->mBaked;
}

// The second argument is not compiled as script: it becomes a mask here and is stored as the
// payload, so evaluation is a single comparison. An unsigned number is the mask itself, while the
// bits of an array of ids are combined: Position and Normal give 2 | 4 = 6, the same as writing 6.
bool CHasSemantics::Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler)
{
    if (vyn::ScriptArgCount(node) != 2) return false;
    const res::CResLock streams = vyn::ScriptArg(node, 1);
    std::uint32_t mask = 0;
    if (streams.GetType() == res::eUnsigned && streams.GetCount() == 0) {
        mask = streams.GetNode()->GetValue();
    } else if (streams.GetType() == res::eArray) {
        // A typed or binary array holds no ids, so it names no stream.
        if (streams.GetSize() != 0 && streams.GetCount() != 0) return false;
        // An empty array skips the loop and leaves the mask 0, which a geometry of any format
        // satisfies.
        for (std::uint32_t i = 0; i < streams.GetCount(); ++i) {
            const res::CResLock element = streams.ArrayVal(i);
            const std::uint32_t bit = element.GetType() == res::eId ? GetStreamBit(element.AsStrId(HStr())) : 0u;
            // An unknown name refuses the command instead of being dropped, because the smaller
            // mask would accept geometries that lack the stream asked for.
            if (bit == 0) return false;
            mask |= bit;
        }
    }
    if (!compiler.BeginCommand(1, mask)) return false;
    if (!compiler.Compile(vyn::ScriptArg(node, 0)) || compiler.GetReturnType(0) != dtl::TypeId<TGeometryRef>())
        return false;
    compiler.SetEval(&Eval, dtl::TypeId<bool>());
    return compiler.EndCommand();
}

bool CHasSemantics::Eval(const void* record)
{
    const std::uint32_t mask = vyn::ScriptPayload<std::uint32_t>(record);
    const CGeometry* geometry = vyn::EvalScriptArg<TGeometryRef, std::uint32_t>(record, 0).get();
    // Every bit of the mask must be present, not just one: with mask 6, a format of 2 gives 2 & 6
    // = 2 and fails. A null geometry is false even for mask 0.
    return geometry && (geometry->mVertexFormat & mask) == mask;
}

// Can run again on the same compiler: a name that already maps to the same function is skipped,
// while one held by another function goes to Register, whose answer counts towards the result.
bool RegisterVariationScriptCommands(vyn::CCompiler& compiler)
{
    struct TCommand {
        const char* mName;
        vyn::TCompileFn mFn;
    };
    static const TCommand kCommands[] = {
        {"Get", &CGet::Compile},
        {"GetGlobal", &CGetGlobal::Compile},
        {"HasTexture", &CHasTexture::Compile},
        {"IsValid", &CIsValid::Compile},
        {"GetSemantics", &CGetSemantics::Compile},
        {"HasSemantics", &CHasSemantics::Compile},
    };
    bool ok = true;
    for (const TCommand& command : kCommands) {
        const HStr name(command.mName);
        if (compiler.GetFn(name) == command.mFn) continue;
        // Register stands to the left of && so that it still runs after an earlier failure; the
        // other way round, one refused name would leave out all the later ones.
        ok = compiler.Register(name, command.mFn) && ok;
    }
    return ok;
}

} // namespace qor::gal
