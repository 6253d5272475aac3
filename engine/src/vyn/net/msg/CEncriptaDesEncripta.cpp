// The payload scrambler's key: the setting in force when it is made.
#include "vyn/net/msg/CEncriptaDesEncripta.h"

#include "vyn/net/msg/NetScrambleKey.h"

namespace qor::vyn {

CEncriptaDesEncripta::CEncriptaDesEncripta() : mKey(GetNetScrambleKey()) {}

} // namespace qor::vyn
