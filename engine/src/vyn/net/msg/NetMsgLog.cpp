// The message log line, its filter and the printable dump of payload bytes.
#include "vyn/net/msg/NetMsgLog.h"

#include "dtl/vector.h"
#include "res/CResLock.h"
#include "sal/libc/stringOps.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgDesc.h"

namespace qor {

// Turns a message into one line of text and hands it to the installed sink. The name filter is
// applied first, then the payload part is made, either as a fixed notice or as a dump, depending
// on sDumpPayloads. Sink, switch and filter are shared by the whole program, and the static text
// buffers tie the logging to the main thread.
bool IsPrintable(std::uint8_t c) { return c >= 0x20 && c <= 0x7e; }

char GetAlpha(std::uint8_t c) { return IsPrintable(c) ? static_cast<char>(c) : '#'; }

// Writes each item in brackets with a dot after each byte, and unprintable bytes as two hex
// digits: one item of 'A' and 0 gives "(A.00.) ". A dump that does not fit is cut short but still
// closed and terminated.
const char* vynNetGetPrintableBytes(char* dst, std::int32_t dstSize, const std::uint8_t* data, std::int32_t itemCount,
                                    std::int32_t itemSize)
{
    if (!dst || dstSize <= 0) return dst;
    dst[0] = '\0';
    if (itemCount <= 0 || itemSize < 0 || !data || dstSize <= 5) return dst;
    static const char kHex[] = "0123456789abcdef";
    // Each step checks its room first: a byte takes at most 3 characters
    // below dstSize - 7, an item's close 2 more, the NUL 1.
    std::int32_t at = 0;
    const std::uint8_t* item = data;
    for (std::int32_t i = 0; i < itemCount && at < dstSize - 5; ++i, item += itemSize) {
        dst[at++] = '(';
        // With dstSize 16 a byte starts at 8 at the latest and ends before 11, the close reaches
        // 13, and the NUL goes there.
        for (std::int32_t b = 0; b < itemSize && at < dstSize - 7; ++b) {
            const std::uint8_t c = item[b];
            if (IsPrintable(c)) {
                dst[at++] = static_cast<char>(c);
            } else {
                dst[at++] = kHex[c >> 4];
                dst[at++] = kHex[c & 15];
            }
            dst[at++] = '.';
        }
        dst[at++] = ')';
        dst[at++] = ' ';
    }
    dst[at] = '\0';
    return dst;
}

namespace vyn {

namespace {

TNetLogSink sSink = nullptr;
bool sDumpPayloads = false;
dtl::vector<HashString<CHStrMgrNS>> sFilteredLogMsgs;

// The list names the messages to keep, not those to drop, and an empty list keeps everything.
bool PassesFilter(const HashString<CHStrMgrNS>& name)
{
    if (sFilteredLogMsgs.empty()) return true;
    for (const HashString<CHStrMgrNS>& kept : sFilteredLogMsgs)
        if (kept == name) return true;
    return false;
}

} // namespace

// Returns the previous sink so that a caller can put it back later.
TNetLogSink SetNetLogSink(TNetLogSink sink)
{
    const TNetLogSink previous = sSink;
    sSink = sink;
    return previous;
}

bool GetNetLogDumpPayloads() { return sDumpPayloads; }

void SetNetLogDumpPayloads(bool on) { sDumpPayloads = on; }

bool ReadNetLogSettings(const res::CResLock& netSection)
{
    // Reset first, so a missing or malformed setting leaves dumps off; only the malformed one
    // returns false.
    sDumpPayloads = false;
    const res::CResLock entry = netSection(res::CResLock::HStrNS(kNetDumpPayloadsSetting));
    if (entry.IsEmpty()) return true;
    // Two different defaults tell "not a bool" from either real value.
    const bool value = entry.AsBool(false);
    if (value != entry.AsBool(true)) return false;
    sDumpPayloads = value;
    return true;
}

void NetLogAddMsgIdFilter(const HashString<CHStrMgrNS>& name)
{
    // The empty test is needed because PassesFilter accepts any name on an empty list, and the
    // first name would then look like a duplicate.
    if (sFilteredLogMsgs.empty() || !PassesFilter(name)) (void)sFilteredLogMsgs.push_back(name);
}

void NetLogClearMsgIdFilter() { sFilteredLogMsgs = dtl::vector<HashString<CHStrMgrNS>>(); }

bool NetFormatLogMessage(char* line, std::int32_t lineSize, std::uint32_t sourceId, const char* text,
                         const vynNetMsgDesc& desc, const vynNetData& payload)
{
    if (!line || lineSize <= 0) return false;
    const HashString<CHStrMgrNS> name = desc.MsgStrId();
    // A filtered message returns false before any formatting and leaves the line untouched.
    if (!PassesFilter(name)) return false;
    static char sDump[kNetLogDumpSize]; // main thread only
    sDump[0] = '\0';
    std::int32_t dataSize = 0, itemsCount = 0;
    if (payload.IsOk() && payload.DataPtr() && payload.DataSize() > 0) {
        dataSize = static_cast<std::int32_t>(payload.DataSize());
        itemsCount = payload.ItemsCount();
        if (!sDumpPayloads) {
            sal::SPrintf(sDump, kNetLogDumpSize, "%s", kNetLogHiddenPayload);
        } else {
            const std::uint16_t size = payload.TypeSize();
            // For these two size values the whole payload is taken as a single item's length.
            const std::int32_t itemSize = size == 0xffff || size == vynNetMsgVariableSize ? dataSize : size;
            // The dump reads items × size bytes: never more than the payload holds.
            std::int32_t items = itemsCount;
            // For example, 3 items of 4 bytes claimed over 10 bytes of data are cut to 2.
            if (itemSize > 0 && std::int64_t(items) * itemSize > dataSize) items = dataSize / itemSize;
            (void)vynNetGetPrintableBytes(sDump, kNetLogDumpSize, payload.DataPtr(), items, itemSize);
        }
    }
    const char* msgName = name.c_str();
    sal::SPrintf(line, static_cast<unsigned int>(lineSize),
                 "[0x%08x] %s [MsgId:%s (%d)] [DataSize:%d] [ItemsCount:%d] [Data:%s]", sourceId, text ? text : "",
                 msgName ? msgName : "", static_cast<int>(desc.MsgId()), dataSize, itemsCount, sDump);
    return true;
}

void NetLogMessage(std::uint32_t sourceId, const char* text, const vynNetMsgDesc& desc, const vynNetData& payload)
{
    // Formatting is most of a small message's send: nobody reads the line
    // while no sink is installed.
    if (!sSink) return;
    static char sLine[kNetLogLineSize]; // main thread only
    // False means the filter rejected the message, and sLine may still hold an earlier one, so it
    // must not reach the sink.
    if (!NetFormatLogMessage(sLine, kNetLogLineSize, sourceId, text, desc, payload)) return;
    sSink(sLine);
}

} // namespace vyn
} // namespace qor
