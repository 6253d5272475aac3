// The RTTR peer of bindings_bench (see BindingsPeer.h), built as C++17.
#include "BindingsPeer.h"

#include <rttr/registration>
#include <rttr/type>

using namespace qorbench;

// Registers the plain structs with RTTR under string names, then reads them back through those
// registrations into a table of name and variant pairs. The registration block runs during static
// initialisation, so the types are known before a benchmark calls in. The readers empty the table
// they are given and refill it, which lets a caller reuse one table and its storage. Keys are
// views, not copies: the key of a list element points into the name string of the object it came
// from, so that object must outlive the entry and keep its name unchanged. PeerRefs then picks the
// pointer entries out of a filled table.
RTTR_REGISTRATION
{
    rttr::registration::class_<RVec3>("RVec3");
    rttr::registration::class_<RQuat>("RQuat");
    rttr::registration::class_<RVisual>("RVisual");
    rttr::registration::class_<RObject>("RObject")
        .property("Name", &RObject::mName)
        .property("Frame_Type", &RObject::mFrameType)
        .property("Position", &RObject::mPosition)
        .property("Rotation", &RObject::mRotation)
        .property("Flags", &RObject::mFlags)
        .property("Childs", &RObject::mChilds)
        .property("Visible", &RObject::mVisible)
        .property("ShadowCaster", &RObject::mShadowCaster)
        .property("ShadowReceiver", &RObject::mShadowReceiver)
        .property("Cullable", &RObject::mCullable)
        .property("Static", &RObject::mStatic)
        .property("Align2Camera", &RObject::mAlign2Camera)
        .property("Layer", &RObject::mLayer)
        .property("PolyCount", &RObject::mPolyCount)
        .property("Visuals", &RObject::mVisuals);
    rttr::registration::class_<RTexture>("RTexture")
        .property("ID", &RTexture::mId)
        .property("Type", &RTexture::mType)
        .property("Format", &RTexture::mFormat)
        .property("MemSize", &RTexture::mMemSize)
        .property("SizeX", &RTexture::mSizeX)
        .property("SizeY", &RTexture::mSizeY)
        .property("SizeZ", &RTexture::mSizeZ)
        .property("MipCount", &RTexture::mMipCount)
        .property("HasAlpha", &RTexture::mHasAlpha);
    rttr::registration::class_<RRenderManager>("RRenderManager")
        .property("ShaderCount", &RRenderManager::mShaderCount)
        .property("TextureCount", &RRenderManager::mTextureCount)
        .property("BakedTextureCount", &RRenderManager::mBakedTextureCount)
        .property("GeometryCount", &RRenderManager::mGeometryCount)
        .property("TargetsCount", &RRenderManager::mTargetsCount)
        .property("Textures", &RRenderManager::mTextures)
        .property("Shaders", &RRenderManager::mShaders)
        .property("Geometries", &RRenderManager::mGeometries)
        .property("BakedTextures", &RRenderManager::mBakedTextures)
        .property("Targets", &RRenderManager::mTargets);
    rttr::registration::class_<RInstance>("RInstance")
        .property("Gloss", &RInstance::mGloss)
        .property("Mode", &RInstance::mMode)
        .property("Tint", &RInstance::mTint);
}

namespace qorbench {

// Defined here and only declared in the header, so callers hold a pointer and need no RTTR header.
// Entries stay in the order they were added and duplicates are kept: two children with one name
// give two entries.
struct CPeerTable {
    std::vector<std::pair<rttr::string_view, rttr::variant>> mEntries;
};

CPeerTable* NewPeerTable() { return new CPeerTable; }
void DeletePeerTable(CPeerTable* table) { delete table; }

// Walks the registered properties and flattens the two lists into the same table. An object with
// two children and one visual gives 13 plain entries and 3 elements, 16 in all.
void PeerRead(const RObject& object, CPeerTable& table)
{
    auto& out = table.mEntries;
    out.clear();
    // The type lookups are static, so they are paid for on the first call and not in later timed
    // ones.
    static const rttr::type kType = rttr::type::get<RObject>();
    static const rttr::type kChilds = rttr::type::get<std::vector<RObject*>>();
    static const rttr::type kVisuals = rttr::type::get<std::vector<RVisual*>>();
    for (const rttr::property& p : kType.get_properties()) {
        rttr::variant value = p.get_value(object);
        const rttr::type t = p.get_type();
        // A list leaves no entry of its own, so an empty list adds nothing to the table.
        if (t == kChilds || t == kVisuals) {
            const rttr::variant_sequential_view view = value.create_sequential_view();
            for (const rttr::variant& item : view) {
                // The view hands out a wrapped reference to the element; unwrapping gives the
                // plain pointer that get_value needs below.
                rttr::variant element = item.extract_wrapped_value();
                // The pointer is followed to reach the name, so lists must hold no null. The view
                // refers to the pointed-to object's string, so moving the variant afterwards
                // leaves the key valid.
                const rttr::string_view key = t == kChilds ? rttr::string_view(element.get_value<RObject*>()->mName)
                                                           : rttr::string_view(element.get_value<RVisual*>()->mId);
                out.emplace_back(key, std::move(element));
            }
            continue;
        }
        out.emplace_back(p.get_name(), std::move(value));
    }
}

std::size_t PeerSize(const CPeerTable& table) { return table.mEntries.size(); }

// Five counts, two textures and one shader return 5 + 3 + 2 * 9 = 26, while the table ends with 8
// entries. The two tables must be different objects, since one is cleared while the other is being
// filled.
std::size_t PeerReadManager(const RRenderManager& manager, CPeerTable& table, CPeerTable& each)
{
    static const rttr::type kType = rttr::type::get<RRenderManager>();
    static const rttr::type kTexture = rttr::type::get<RTexture>();
    static const rttr::type kList = rttr::type::get<std::vector<RTexture*>>();
    auto& out = table.mEntries;
    out.clear();
    std::size_t values = 0;
    for (const rttr::property& p : kType.get_properties()) {
        rttr::variant value = p.get_value(manager);
        // The five lists share one type, so the type separates lists from counts and only the name
        // tells textures from the rest.
        if (p.get_type() != kList) {
            out.emplace_back(p.get_name(), std::move(value));
            ++values;
            continue;
        }
        // A list: each element by its name, and each texture's own fields.
        const bool textures = p.get_name() == "Textures";
        const rttr::variant_sequential_view view = value.create_sequential_view();
        for (const rttr::variant& item : view) {
            rttr::variant element = item.extract_wrapped_value();
            // Copied out before the variant is moved, because the field loop below still needs it.
            const RTexture* texture = element.get_value<RTexture*>();
            out.emplace_back(rttr::string_view(texture->mId), std::move(element));
            ++values;
            if (!textures) continue;
            // Emptied per texture, so it ends with the nine fields of the last one; with no
            // textures it keeps its earlier content.
            each.mEntries.clear();
            for (const rttr::property& f : kTexture.get_properties()) {
                each.mEntries.emplace_back(f.get_name(), f.get_value(*texture));
                ++values;
            }
        }
    }
    return values;
}

// The reads come before the write, so the table holds the old value: with mGloss at 0.5 and
// `gloss` 0.9, the entry says 0.5 and the instance ends at 0.9.
void PeerEditInstance(RInstance& instance, CPeerTable& table, float gloss)
{
    static const rttr::type kType = rttr::type::get<RInstance>();
    // The string must match the registered name, as a failed lookup gives an invalid property
    // whose set does nothing.
    static const rttr::property kGloss = kType.get_property("Gloss");
    auto& out = table.mEntries;
    out.clear();
    for (const rttr::property& p : kType.get_properties()) out.emplace_back(p.get_name(), p.get_value(instance));
    (void)kGloss.set_value(instance, gloss);
}

// Keys are copied into strings here, so the result may outlive both the table and the objects
// read.
std::vector<std::pair<std::uint32_t, std::string>> PeerRefs(const CPeerTable& table)
{
    std::vector<std::pair<std::uint32_t, std::string>> refs;
    for (std::uint32_t i = 0; i < table.mEntries.size(); ++i)
        if (table.mEntries[i].second.get_type().is_pointer())
            refs.emplace_back(i, std::string(table.mEntries[i].first));
    return refs;
}

} // namespace qorbench
