// The protocol message names.
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

// Defines the interned names that identify the net layer's messages, one global object per name.
// Apart from the first, each text equals its variable's name without the gid_ prefix, so a
// variable can be found from a text and the other way round. They are constructed during static
// initialization, in the order written here; the language fixes no such order relative to ordinary
// globals of other source files, whose constructors should therefore not rely on these names.
StaticHashString<CHStrMgrNS> gid_dummy_error_msg("__dummy_error_msg__");
StaticHashString<CHStrMgrNS> gid_InfMasterReady("InfMasterReady");
StaticHashString<CHStrMgrNS> gid_KeepALive("KeepALive");
// Many names come in pairs, an Ask and a Res with the same ending, as here. Renaming one half
// means renaming the other to keep the pair recognizable.
StaticHashString<CHStrMgrNS> gid_AskMessagesTable("AskMessagesTable");
StaticHashString<CHStrMgrNS> gid_ResMessagesTable("ResMessagesTable");
StaticHashString<CHStrMgrNS> gid_MCastHello("MCastHello");
// Not every Ask has a Res beside it: this one, AskBroadcastingEnabled and
// AskLocalBroadcastingEnabled stand without one.
StaticHashString<CHStrMgrNS> gid_AskMCastHello("AskMCastHello");
StaticHashString<CHStrMgrNS> gid_BehalfRemoteConn("BehalfRemoteConn");
StaticHashString<CHStrMgrNS> gid_InfRegisterMessage("InfRegisterMessage");
StaticHashString<CHStrMgrNS> gid_AskAcceptNewClient("AskAcceptNewClient");
StaticHashString<CHStrMgrNS> gid_ResAcceptNewClient("ResAcceptNewClient");
StaticHashString<CHStrMgrNS> gid_AskConnectRemoteListener("AskConnectRemoteListener");
StaticHashString<CHStrMgrNS> gid_ResConnectRemoteListener("ResConnectRemoteListener");
StaticHashString<CHStrMgrNS> gid_BridgeClientLost("BridgeClientLost");
StaticHashString<CHStrMgrNS> gid_InfConnectionId("InfConnectionId");
// Also the name under which vynNetPrintState queues its drawing task.
StaticHashString<CHStrMgrNS> gid_PrintText("PrintText");
StaticHashString<CHStrMgrNS> gid_InfServiceDesc("InfServiceDesc");
StaticHashString<CHStrMgrNS> gid_InfRemoveService("InfRemoveService");
StaticHashString<CHStrMgrNS> gid_InfAddNewBrowser("InfAddNewBrowser");
StaticHashString<CHStrMgrNS> gid_InfRemoveBrowser("InfRemoveBrowser");
StaticHashString<CHStrMgrNS> gid_InfServerList("InfServerList");
StaticHashString<CHStrMgrNS> gid_InfServerNotFound("InfServerNotFound");
StaticHashString<CHStrMgrNS> gid_InfClientLost("InfClientLost");
StaticHashString<CHStrMgrNS> gid_InfBridgeInfo("InfBridgeInfo");
StaticHashString<CHStrMgrNS> gid_AskRemoteConnId("AskRemoteConnId");
StaticHashString<CHStrMgrNS> gid_ResRemoteConnId("ResRemoteConnId");
StaticHashString<CHStrMgrNS> gid_InfListenerLost("InfListenerLost");
StaticHashString<CHStrMgrNS> gid_AskConnectService("AskConnectService");
StaticHashString<CHStrMgrNS> gid_ResConnectService("ResConnectService");
StaticHashString<CHStrMgrNS> gid_InfServiceAdded("InfServiceAdded");
StaticHashString<CHStrMgrNS> gid_InfServiceRemoved("InfServiceRemoved");
// The two steps differ only in their last digit, and each is a separate name.
StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep0("InfUserDataChangedStep0");
StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep1("InfUserDataChangedStep1");
StaticHashString<CHStrMgrNS> gid_InfServiceUserData("InfServiceUserData");
StaticHashString<CHStrMgrNS> gid_NotifyPing("NotifyPing");
StaticHashString<CHStrMgrNS> gid_SetCheckPing("SetCheckPing");
StaticHashString<CHStrMgrNS> gid_AskBroadcastingEnabled("AskBroadcastingEnabled");
StaticHashString<CHStrMgrNS> gid_BroadcastMessage("BroadcastMessage");
StaticHashString<CHStrMgrNS> gid_AskRegisterBridge("AskRegisterBridge");
StaticHashString<CHStrMgrNS> gid_ResRegisterBridge("ResRegisterBridge");
StaticHashString<CHStrMgrNS> gid_InfRemoveBridge("InfRemoveBridge");
StaticHashString<CHStrMgrNS> gid_InfUpdateBridgeInfo("InfUpdateBridgeInfo");
StaticHashString<CHStrMgrNS> gid_AskNextBridgeInfo("AskNextBridgeInfo");
StaticHashString<CHStrMgrNS> gid_ResNextBridgeInfo("ResNextBridgeInfo");
StaticHashString<CHStrMgrNS> gid_InfRemoveBroadcastPeer("InfRemoveBroadcastPeer");
StaticHashString<CHStrMgrNS> gid_InfAddBroadcastPeer("InfAddBroadcastPeer");
StaticHashString<CHStrMgrNS> gid_AskLocalBroadcastingEnabled("AskLocalBroadcastingEnabled");
StaticHashString<CHStrMgrNS> gid_AskVersionOk("AskVersionOk");
StaticHashString<CHStrMgrNS> gid_ResVersionOk("ResVersionOk");
// This pair departs from the pattern: the Res name has a counterpart without the Ask prefix.
StaticHashString<CHStrMgrNS> gid_Reconnecting("Reconnecting");
StaticHashString<CHStrMgrNS> gid_ResReconnecting("ResReconnecting");

} // namespace qor::vyn
