#pragma once
// A built bundle as a loader meets it: the runtime started with its node
// library, each record located in an aligned copy and registered by its id,
// until the object goes (records released in reverse, the runtime stopped);
// the stored bytes of each record are kept beside its located copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KxNodeNetwork.h"
#include "KxTestHost.h"
#include "kxAssetRecords.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxRig.h"
#include "kxSimpleBundle.h"

namespace tooltest {

class CLoadedBundle {
public:
    explicit CLoadedBundle(const std::string& bytes)
    {
        mStarted = KX::startRuntimeForHost(mHost) && KX::registerNodeLibrary() &&
                   KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask);
        if (!mStarted) return;
        KX::UTILS::SimpleBundleReader reader(bytes.data(), std::uint32_t(bytes.size()));
        std::uint32_t type = 0, id = 0, size = 0;
        const std::uint8_t* guid = nullptr;
        void* payload = nullptr;
        while (reader.readNextObject(type, id, guid, payload, size)) {
            kxtest::NodeBlock copy(payload, size);
            if (!KX::locateAssetRecord(type, copy.data(), size) ||
                !KX::Manager::registerObject(copy.data(), type, std::int32_t(id))) {
                ADD_FAILURE() << "record " << id << " of type " << type << " is refused";
                (void)KX::dislocateAssetRecord(type, copy.data());
                return;
            }
            if (type == KX::Manager::kAsset_Rig) mRig = reinterpret_cast<const KX::AnimRigDef*>(copy.data());
            if (type == KX::Manager::kAsset_NetworkDef) mNet = reinterpret_cast<const KX::NetworkDef*>(copy.data());
            mLive.push_back({type, id, std::move(copy), std::string(static_cast<const char*>(payload), size)});
        }
    }
    ~CLoadedBundle()
    {
        for (auto it = mLive.rbegin(); it != mLive.rend(); ++it) {
            EXPECT_TRUE(KX::Manager::unregisterObject(std::int32_t(it->mId)));
            EXPECT_TRUE(KX::dislocateAssetRecord(it->mType, it->mCopy.data()));
        }
        if (mStarted) EXPECT_TRUE(KX::Manager::termKalvexLib());
    }
    CLoadedBundle(const CLoadedBundle&) = delete;
    CLoadedBundle& operator=(const CLoadedBundle&) = delete;

    // The stored bytes (as in the bundle, before locate) at the place of
    // `located` inside its record; null when no record holds it.
    const std::uint8_t* StoredAt(const void* located) const
    {
        const auto* p = static_cast<const std::uint8_t*>(located);
        for (const TLive& l : mLive)
            if (p >= l.mCopy.data() && p < l.mCopy.data() + l.mStored.size())
                return reinterpret_cast<const std::uint8_t*>(l.mStored.data()) + (p - l.mCopy.data());
        return nullptr;
    }

    const KX::AnimRigDef* Rig() const { return mRig; }
    const KX::NetworkDef* Net() const { return mNet; }

private:
    struct TLive {
        std::uint32_t mType, mId;
        kxtest::NodeBlock mCopy;
        std::string mStored;
    };
    kxtest::TestHost mHost;
    bool mStarted = false;
    std::vector<TLive> mLive;
    const KX::AnimRigDef* mRig = nullptr;
    const KX::NetworkDef* mNet = nullptr;
};

} // namespace tooltest
