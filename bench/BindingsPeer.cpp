// The RTTR peer of bindings_bench (see BindingsPeer.h), built as C++17.
#include "BindingsPeer.h"

#include <rttr/registration>
#include <rttr/type>

using namespace qorbench;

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
}

namespace qorbench {

struct CPeerTable {
    std::vector<std::pair<rttr::string_view, rttr::variant>> mEntries;
};

CPeerTable* NewPeerTable() { return new CPeerTable; }
void DeletePeerTable(CPeerTable* table) { delete table; }

void PeerRead(const RObject& object, CPeerTable& table)
{
    auto& out = table.mEntries;
    out.clear();
    static const rttr::type kType = rttr::type::get<RObject>();
    static const rttr::type kChilds = rttr::type::get<std::vector<RObject*>>();
    static const rttr::type kVisuals = rttr::type::get<std::vector<RVisual*>>();
    for (const rttr::property& p : kType.get_properties()) {
        rttr::variant value = p.get_value(object);
        const rttr::type t = p.get_type();
        if (t == kChilds || t == kVisuals) {
            const rttr::variant_sequential_view view = value.create_sequential_view();
            for (const rttr::variant& item : view) {
                rttr::variant element = item.extract_wrapped_value();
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

std::vector<std::pair<std::uint32_t, std::string>> PeerRefs(const CPeerTable& table)
{
    std::vector<std::pair<std::uint32_t, std::string>> refs;
    for (std::uint32_t i = 0; i < table.mEntries.size(); ++i)
        if (table.mEntries[i].second.get_type().is_pointer())
            refs.emplace_back(i, std::string(table.mEntries[i].first));
    return refs;
}

} // namespace qorbench
