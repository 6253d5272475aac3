#pragma once
// The one-line log of a message and the printable dump of payload bytes.
//
// Payloads may carry credentials (logins, tokens), so a line shows the
// payload's bytes only while the dump setting is on; it is off unless the
// configuration's "Net" section sets "DumpPayloads" to true. The lines are
// formed for the engine log; until a logger is plugged in (SetNetLogSink)
// they are formed and discarded.

#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor {

class vynNetData;
class vynNetMsgDesc;

namespace res {
class CResLock;
} // namespace res

// True for the bytes 0x20 to 0x7e.
bool IsPrintable(std::uint8_t c);
// The byte when printable, otherwise '#'.
char GetAlpha(std::uint8_t c);

// Writes the dump of itemCount items of itemSize bytes from `data` into dst:
// per item "(" then each byte (printable ones as themselves, others as two
// lower-case hex digits) followed by ".", then ") ". The bytes 0x41 0x01 as
// one item give "(A.01.) ". Stops when dst is nearly full, always ends the
// text with a NUL and returns dst. The empty text for itemCount <= 0,
// itemSize < 0, null data or dstSize <= 5 (nothing at all for a null dst or
// dstSize <= 0). It reads only the bytes it writes out, never more than
// itemCount × itemSize; the caller vouches that data holds that many.
const char* vynNetGetPrintableBytes(char* dst, std::int32_t dstSize, const std::uint8_t* data, std::int32_t itemCount,
                                    std::int32_t itemSize);

namespace vyn {

// Sizes of the line and of its dump.
inline constexpr std::int32_t kNetLogLineSize = 3072;
inline constexpr std::int32_t kNetLogDumpSize = 8192;
// The dump setting's name in the configuration's "Net" section.
inline constexpr const char* kNetDumpPayloadsSetting = "DumpPayloads";
// What a line shows in place of payload bytes while dumps are off.
inline constexpr const char* kNetLogHiddenPayload = "(not dumped)";

using TNetLogSink = void (*)(const char* line);
// Where formed lines go (null: nowhere, the default); returns the one set
// before.
TNetLogSink SetNetLogSink(TNetLogSink sink);

// Whether lines show payload bytes; off by default.
bool GetNetLogDumpPayloads();
void SetNetLogDumpPayloads(bool on);
// Reads "DumpPayloads" from a configuration's "Net" section: missing turns
// dumps off and answers true; a value that is not a bool (true/false or a
// number) turns them off and answers false, so a mistyped setting never
// turns them on.
bool ReadNetLogSettings(const res::CResLock& netSection);

// Adds a message name to the filter unless it is there already. Once the
// filter holds a name, only messages whose name is in it are logged.
void NetLogAddMsgIdFilter(const HashString<CHStrMgrNS>& name);
// Empties the filter (tests; the filter otherwise only grows).
void NetLogClearMsgIdFilter();

// Forms the line of one message into line[0 .. lineSize):
//   "[0x%08x] %s [MsgId:%s (%d)] [DataSize:%d] [ItemsCount:%d] [Data:%s]"
// with the source id, the text, the message's name and id, the payload's
// byte and item counts and its dump (kNetLogHiddenPayload while dumps are
// off; empty without payload bytes). False, line untouched, when the filter
// holds names and not this one, or line is null or lineSize <= 0. A longer
// line is cut.
bool NetFormatLogMessage(char* line, std::int32_t lineSize, std::uint32_t sourceId, const char* text,
                         const vynNetMsgDesc& desc, const vynNetData& payload);
// Forms the line (in kNetLogLineSize bytes) and hands it to the sink.
void NetLogMessage(std::uint32_t sourceId, const char* text, const vynNetMsgDesc& desc, const vynNetData& payload);

} // namespace vyn
} // namespace qor
