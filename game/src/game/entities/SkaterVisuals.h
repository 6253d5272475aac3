#pragma once
// A skater's levels of detail as scene objects of the engine: one object per
// level of its character document, created in the scene group "Characters",
// the materials told which level they draw ("lod"), and the textures put on
// named materials (the generated ones and the team's).
#include <memory>
#include <vector>

#include "dtl/vector.h"
#include "game/entities/CharacterDoc.h"
#include "game/entities/SkaterAnimation.h"
#include "gfx/api/gfxScene.h"
#include "gfx/root/gfxAPI.h"

namespace qor {

class CHumanEntity;
namespace gui {
class CSettings;
}

// The team the user chose ("selected_team" of the writable settings); 0
// without settings. A negative value gives kNoTeam, which no
// "texture_by_team" list holds, so no team texture is put.
constexpr unsigned kNoTeam = ~0u;
unsigned SelectedTeam(const gui::CSettings* settings);

// The ids of a skater figure's visuals: the figure, and the lighter copy
// the mirrors draw when it wears one (SkaterFigure.h).
constexpr const char* kFigureVisualId = "figure";
constexpr const char* kMirrorVisualId = "mirror";

// ISkaterBody over one scene object.
class CScnObjBody final : public ISkaterBody {
public:
    explicit CScnObjBody(gfxScnObj object) : mObject(object) {}
    void SetEnabled(bool enabled) override { mObject.SetEnabled(enabled, true); }
    void SetAnimController(gfx::IAnimController* controller) override { mObject.SetAnimController(controller); }
    GVec3<float> GetFramePos() const override;
    TQuatF GetFrameRot() const override;
    void SetFramePos(const GVec3<float>& pos) override;
    void SetFrameRot(const TQuatF& rot) override;
    void SetRootController(gfx::IRootController* controller) override { mObject.SetRootController(controller); }
    gfxScnObj GetObject() const override { return mObject; }

private:
    gfxScnObj mObject;
};

// Makes the jersey textures of a skater (the customiser composes them); an
// empty texture leaves the skater's base texture in place.
class ITextureCustomizer {
public:
    virtual ~ITextureCustomizer() = default;
    // `entry` is one entry of the document's "textures", unchanged.
    virtual galTexture GeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                             const char* name) = 0;
};

// The jerseys of a character: one texture per element of its "textures",
// made by `customizer` (null: none) for `team` and `skin` and named
// "<typeName>-LOD<k>". A list made once serves every skater of that
// character and team.
dtl::svector<galTexture> GenerateJerseys(const TCharacterDesc& desc, const char* typeName,
                                         ITextureCustomizer* customizer, unsigned team, unsigned skin);

// The jerseys on the "customizer" entries of a skater's levels, `levels[j]`
// being the object of level j: entry "texture" k takes jerseys[k]. Entries
// of a level beyond `levelCount` put nothing but are still checked; a
// number beyond the list (the document asks for more than was made) is
// skipped and reported once per call. The number of entries skipped.
unsigned AssignJerseysToLevels(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys,
                               const gfxScnObj* levels, unsigned levelCount);

// The jerseys of the lightest level's "customizer" entries on the mirror
// figure ("mirror", see SkaterFigure.h) of each of `levels`: the figure the
// ice reflects is that level's mesh. Numbers beyond the list are skipped
// (AssignJerseysToLevels reports them); objects without a mirror figure are
// left alone.
void AssignJerseysToMirrors(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys,
                            const gfxScnObj* levels, unsigned levelCount);

// Writes `value` into the "lod" parameter of every material that has one,
// in the object and every object below it. The number of materials written.
unsigned WriteMaterialLOD(const gfxScnObj& object, unsigned value);

// Puts `texture` on the "diffuse" slot of the material `material` of the
// visual `visual`, in the object and every object below it; objects without
// such a visual, material or slot are left alone, as is everything when
// `texture` is empty. The number of materials changed.
unsigned AssignTextureToObject(const gfxScnObj& object, const vyn::HashString<vyn::CHStrMgrNS>& visual,
                               const vyn::HashString<vyn::CHStrMgrNS>& material, const galTexture& texture);

// The scene objects of one skater's levels; they live as long as this.
class CSkaterVisuals {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    CSkaterVisuals(gfxScene scene, gfxManager manager) : mScene(scene), mManager(manager) {}

    // Creates one object per level of `desc` in the group "Characters"
    // (made when missing), gives them to `skater`, then, when `customizer`
    // is set, customises them, and shows level 0. False when a level's
    // object cannot be made: the levels made before it stay.
    [[nodiscard]] bool LoadVisuals(CHumanEntity& skater, const TCharacterDesc& desc, ITextureCustomizer* customizer,
                                   unsigned team, unsigned skin);
    // Generated textures on the "customizer" entries, and the texture of
    // `team` on the "texture_subst" entries. A "texture" number beyond the
    // generated list, or a team beyond an entry's list, is skipped.
    void CustomizeVisuals(const TCharacterDesc& desc, const char* typeName, ITextureCustomizer* customizer,
                          unsigned team, unsigned skin);
    // The jerseys on the "customizer" entries of every level: entry
    // "texture" k takes jerseys[k]. A number beyond the list (the document
    // asks for more than was made) is skipped and reported once per call;
    // the number of entries skipped.
    unsigned AssignJerseys(const TCharacterDesc& desc, const dtl::svector<galTexture>& jerseys);
    // As AssignTextureToObject on level `lod`; nothing for a level not built.
    void AssignTextureToVisual(unsigned lod, const HStrNS& visual, const HStrNS& material, const galTexture& texture);

    unsigned GetLODCount() const { return static_cast<unsigned>(mBodies.size()); }
    gfxScnObj GetObject(unsigned lod) const;

private:
    gfxScene mScene;
    gfxManager mManager;
    std::vector<std::unique_ptr<CScnObjBody>> mBodies; // bodies keep their addresses
};

} // namespace qor
