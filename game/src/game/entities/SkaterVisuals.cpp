/*
 * Builds a skater's levels of detail as scene objects and writes textures and level numbers into
 * their materials. LoadVisuals creates and keeps one body per level, hands each to the skater,
 * then customises them before showing level 0. Customising first generates the jersey list, then
 * puts it on the levels by index, then lays the team's textures over it. The free functions work
 * on plain object handles, so jerseys made once can be put on objects built elsewhere. Material
 * writes go through one walk over an object and the objects below it, and a visual, material or
 * slot that is not found is passed over.
 */
#include "game/entities/SkaterVisuals.h"

#include <cstdio>

#include "game/Report.h"
#include "game/entities/HumanEntity.h"
#include "gui/game/Settings.h"
#include "sal/app/ShellLog.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The object and every object of its frame hierarchy, depth first.
template <typename F> void ForEachObject(const gfxScnObj& object, F&& f)
{
    // The object itself is visited before its children. The cast below relies on the search
    // returning only frames of the object type.
    if (!object.IsOk()) return;
    f(object);
    const gfxScnFrame root = object.GetFrame();
    for (gfxScnFrame c = root.FindChild(gfx::eFrameType_Object); c.IsOk();
         c = root.FindNextChild(c, gfx::eFrameType_Object))
        f(gfxScnObj(static_cast<gfx::CScnObj*>(c.Get())));
}

} // namespace

unsigned SelectedTeam(const gui::CSettings* settings)
{
    if (!settings) return 0;
    const int team = settings->GetInt(HStrNS("selected_team"));
    // Every negative setting becomes the same value: -1 and -5 both give kNoTeam, where a plain
    // cast would turn -5 into a different huge number.
    return team < 0 ? kNoTeam : static_cast<unsigned>(team);
}

GVec3<float> CScnObjBody::GetFramePos() const
{
    // Starts at zero so the result is defined even if GetPos writes nothing.
    GVec3<float> p(0.0f, 0.0f, 0.0f);
    mObject.GetFrame().GetPos(p);
    return p;
}

TQuatF CScnObjBody::GetFrameRot() const
{
    TQuatF q(0.0f, 0.0f, 0.0f, 1.0f);
    mObject.GetFrame().GetRot(q);
    return q;
}

void CScnObjBody::SetFramePos(const GVec3<float>& pos) { mObject.GetFrame().SetPos(pos); }

void CScnObjBody::SetFrameRot(const TQuatF& rot) { mObject.GetFrame().SetRot(rot); }

unsigned WriteMaterialLOD(const gfxScnObj& object, unsigned value)
{
    // Registered on first use, like any named parameter; looked up on each
    // call (levels are written when a skater is dressed or changes level),
    // never kept past the runtime that registered it.
    const CPropDef lodDef(HStrNS("lod"), PropTypeOf<std::uint32_t>());
    // Counts successful writes, not distinct materials: one reached through two visuals counts
    // twice.
    unsigned written = 0;
    ForEachObject(object, [&](const gfxScnObj& o) {
        for (int v = 0; v < o.GetNumVisuals(); ++v) {
            const gfxVisual visual = o.GetVisual(v);
            for (unsigned m = 0; m < visual.GetNumMaterials(); ++m) {
                gfxMaterial material = visual.GetMaterial(m);
                const unsigned index = material.Find(lodDef);
                if (index != gfxMaterial::kInvalid && material.SetUint32(index, value)) ++written;
            }
        }
    });
    return written;
}

unsigned AssignTextureToObject(const gfxScnObj& object, const HStrNS& visual, const HStrNS& material,
                               const galTexture& texture)
{
    if (texture.IsEmpty()) return 0;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sDiffuse("diffuse");
    unsigned changed = 0;
    ForEachObject(object, [&](const gfxScnObj& o) {
        const int v = o.FindVisual(visual);
        // Leaves only the lambda, so the walk goes on to the next object.
        if (v < 0) return;
        const gfxVisual vis = o.GetVisual(v);
        const int m = vis.FindMaterial(material);
        if (m < 0) return;
        gfxMaterial mat = vis.GetMaterial(static_cast<unsigned>(m));
        const unsigned slot = mat.FindTexture(sDiffuse);
        if (slot != gfxMaterial::kInvalid && mat.SetTexture(slot, texture)) ++changed;
    });
    return changed;
}

bool CSkaterVisuals::LoadVisuals(CHumanEntity& skater, const TCharacterDesc& desc, ITextureCustomizer* customizer,
                                 unsigned team, unsigned skin)
{
    // Levels are appended to mBodies, so index and level agree only if it is empty on entry. A
    // failure part way returns before customising and before level 0 is selected, with the earlier
    // levels already given to the skater.
    if (!mScene.IsOk()) return false;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sGroup("Characters");
    for (std::uint32_t i = 0; i < desc.mLODs.size(); ++i) {
        gfxScnGrp group = mScene.FindGroup(sGroup);
        if (!group.IsOk()) group = mScene.CreateGroup(sGroup, res::CResRef(), true);
        char name[TCharacterDesc::kNameSize];
        FormatLODName(desc.mName, i, name);
        // A missing resource would give an empty object: refused instead.
        const res::CResRef binary = mManager.GetDesc(desc.mLODs[i].mBinary);
        const gfxScnObj object = binary.IsEmpty() ? gfxScnObj() : group.CreateObject(HStrNS(name), binary, false);
        if (!object.IsOk()) {
            sal::app::ShellLog("the skater level %s has no scene object", name);
            return false;
        }
        // The skater gets a raw pointer. The body is held by unique_ptr, so its address survives
        // growth of the vector, but this object must outlive the skater's use of it.
        mBodies.push_back(std::make_unique<CScnObjBody>(object));
        skater.AddLOD(mBodies.back().get());
        (void)WriteMaterialLOD(object, LODMaterialValue(i));
    }
    // Without a customizer the team's substitute textures are left out too, since CustomizeVisuals
    // places both kinds.
    if (customizer) CustomizeVisuals(desc, skater.GetType().c_str(), customizer, team, skin);
    skater.SetCurrentLOD(0);
    return true;
}

dtl::svector<galTexture> GenerateJerseys(const TCharacterDesc& desc, const char* typeName,
                                         ITextureCustomizer* customizer, unsigned team, unsigned skin)
{
    dtl::svector<galTexture> generated;
    const std::uint32_t count = TexturesToGenerate(desc);
    // A null customizer ends the loop at once, so the list comes back empty whatever the count.
    for (std::uint32_t k = 0; k < count && customizer; ++k) {
        // Holds 49 characters and the terminator. "-LOD0" takes 5, so a type name longer than 44
        // characters has its suffix cut, and levels may then share a name.
        char name[50];
        std::snprintf(name, sizeof name, "%s-LOD%u", typeName ? typeName : "", k);
        (void)generated.push_back(customizer->GeneratePlayerTexture(desc.mTextures.ArrayVal(k), team, skin, name));
    }
    return generated;
}

unsigned AssignJerseysToLevels(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys,
                               const gfxScnObj* levels, unsigned levelCount)
{
    unsigned skipped = 0;
    for (std::uint32_t j = 0; j < desc.mLODs.size(); ++j)
        for (const TCharacterTexture& t : desc.mLODs[j].mCustomizer) {
            // Tested before the level, so entries of levels that were not built count as well.
            // With 2 jerseys, entries 0 and 1 pass and entry 2 is skipped.
            if (t.mTexture >= jerseys.size())
                ++skipped;
            else if (j < levelCount)
                (void)AssignTextureToObject(levels[j], t.mVisual, t.mMaterial, jerseys[t.mTexture]);
        }
    if (skipped != 0)
        ReportPlayProblem("character %s: %u \"customizer\" entries name a texture beyond the %u made; they are skipped",
                          desc.mName, skipped, static_cast<unsigned>(jerseys.size()));
    return skipped;
}

void AssignJerseysToMirrors(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys,
                            const gfxScnObj* levels, unsigned levelCount)
{
    // The size is unsigned: with no levels, size minus one would wrap and index far outside the
    // list.
    if (desc.mLODs.size() == 0) return;
    const HStrNS mirror(kMirrorVisualId);
    // With three levels, the entries of level 2 are used for every object. Only their material and
    // texture number matter; the visual is always the mirror one.
    for (const TCharacterTexture& t : desc.mLODs[desc.mLODs.size() - 1].mCustomizer)
        if (t.mTexture < jerseys.size())
            for (unsigned j = 0; j < levelCount; ++j)
                (void)AssignTextureToObject(levels[j], mirror, t.mMaterial, jerseys[t.mTexture]);
}

unsigned CSkaterVisuals::AssignJerseys(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys)
{
    // Handles in level order, gathered into one array because AssignJerseysToLevels takes a
    // pointer and a count.
    std::vector<gfxScnObj> levels;
    levels.reserve(mBodies.size());
    for (const auto& body : mBodies) levels.push_back(body->GetObject());
    return AssignJerseysToLevels(desc, jerseys, levels.data(), static_cast<unsigned>(levels.size()));
}

void CSkaterVisuals::CustomizeVisuals(const TCharacterDesc& desc, const char* typeName, ITextureCustomizer* customizer,
                                      unsigned team, unsigned skin)
{
    (void)AssignJerseys(desc, GenerateJerseys(desc, typeName, customizer, team, skin));
    // Runs after the jerseys, so where both name the same visual and material, a team texture that
    // is not empty replaces the jersey.
    for (std::uint32_t j = 0; j < desc.mLODs.size(); ++j)
        for (const TCharacterTexture& t : desc.mLODs[j].mTextureSubst) {
            resFileId file;
            if (TeamTexture(t, team, file)) AssignTextureToVisual(j, t.mVisual, t.mMaterial, mManager.GetTexture(file));
        }
}

void CSkaterVisuals::AssignTextureToVisual(unsigned lod, const HStrNS& visual, const HStrNS& material,
                                           const galTexture& texture)
{
    if (lod < mBodies.size()) (void)AssignTextureToObject(mBodies[lod]->GetObject(), visual, material, texture);
}

gfxScnObj CSkaterVisuals::GetObject(unsigned lod) const
{
    // A level that was not built gives an empty handle, which callers can test with IsOk.
    return lod < mBodies.size() ? mBodies[lod]->GetObject() : gfxScnObj();
}

} // namespace qor
