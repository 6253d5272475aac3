#include "anm/util/anmGID.h"
#include "anm/codecs/CWaveletCodec.h"
#include "vyn/Notify.h"

namespace qor::anm {

void CWaveletPosCodec::GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const
{
    // The codecs read "Data" and "Offset" by position; a writer that moved
    // them is worth a warning. The site keeps its report texts, by which the
    // notice's receiver knows it.
    static bool sIgnoreAll = false;
    if (!sIgnoreAll) {
        const vyn::HashString<vyn::CHStrMgrNS> none;
        const bool keysInPlace =
            channel.DictKey(1).AsStrId(none) == gid_Data && channel.DictKey(2).AsStrId(none) == gid_Offset;
        if (!keysInPlace)
            vyn::dbg::OnNotify(&sIgnoreAll, 0, 1, 0, "src/anm/codecs/CWaveletPosCodec", 24,
                               "aLock.DictKey(eData).Val<StrId>() == StrId(\"Data\") && "
                               "aLock.DictKey(eOffset).Val<StrId>() == StrId(\"Offset\")",
                               nullptr);
    }
    CWaveletCodecBase::GetFrame(frame, channel, position);
}

} // namespace qor::anm
