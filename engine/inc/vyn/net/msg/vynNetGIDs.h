/*
 * Declares, without defining, one shared hash-string object per protocol message name, so code
 * that sends a message and code that recognises it refer to the same object instead of repeating
 * the text. Each declaration needs exactly one definition in a source file, and that definition
 * supplies the text. A new name therefore takes two edits, and one that is declared and used but
 * never defined fails at link time.
 */
#pragma once
// Global ids of the engine's protocol message names. Each text is part of the
// wire format (the messages table carries it) and must never change. The
// first name keeps id 0 away from real messages; its identifier drops the
// leading and trailing underscores, which C++ reserves.

#include "vyn/strings/HashString.h"

namespace qor::vyn {

// The order of these extern lines does not decide the order of construction: objects initialised
// at run time within one source file are built in the order of their definitions, so this name's
// place first matters there.
extern StaticHashString<CHStrMgrNS> gid_dummy_error_msg;
extern StaticHashString<CHStrMgrNS> gid_InfMasterReady;
// Renaming an identifier such as this one affects only the C++ code that uses it, while changing
// the text at its definition changes what peers see.
extern StaticHashString<CHStrMgrNS> gid_KeepALive;
// An Ask name and its Res name are two independent objects; nothing in the declarations ties them
// together.
extern StaticHashString<CHStrMgrNS> gid_AskMessagesTable;
extern StaticHashString<CHStrMgrNS> gid_ResMessagesTable;
extern StaticHashString<CHStrMgrNS> gid_MCastHello;
// No Res name is declared for this one, nor for the two Ask names ending in BroadcastingEnabled.
extern StaticHashString<CHStrMgrNS> gid_AskMCastHello;
extern StaticHashString<CHStrMgrNS> gid_BehalfRemoteConn;
extern StaticHashString<CHStrMgrNS> gid_InfRegisterMessage;
extern StaticHashString<CHStrMgrNS> gid_AskAcceptNewClient;
extern StaticHashString<CHStrMgrNS> gid_ResAcceptNewClient;
extern StaticHashString<CHStrMgrNS> gid_AskConnectRemoteListener;
extern StaticHashString<CHStrMgrNS> gid_ResConnectRemoteListener;
extern StaticHashString<CHStrMgrNS> gid_BridgeClientLost;
extern StaticHashString<CHStrMgrNS> gid_InfConnectionId;
extern StaticHashString<CHStrMgrNS> gid_PrintText;
extern StaticHashString<CHStrMgrNS> gid_InfServiceDesc;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveService;
extern StaticHashString<CHStrMgrNS> gid_InfAddNewBrowser;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveBrowser;
extern StaticHashString<CHStrMgrNS> gid_InfServerList;
extern StaticHashString<CHStrMgrNS> gid_InfServerNotFound;
extern StaticHashString<CHStrMgrNS> gid_InfClientLost;
extern StaticHashString<CHStrMgrNS> gid_InfBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_AskRemoteConnId;
extern StaticHashString<CHStrMgrNS> gid_ResRemoteConnId;
extern StaticHashString<CHStrMgrNS> gid_InfListenerLost;
extern StaticHashString<CHStrMgrNS> gid_AskConnectService;
extern StaticHashString<CHStrMgrNS> gid_ResConnectService;
extern StaticHashString<CHStrMgrNS> gid_InfServiceAdded;
extern StaticHashString<CHStrMgrNS> gid_InfServiceRemoved;
// Step0 and Step1 are separate names, so a handler registered for one does not cover the other.
extern StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep0;
extern StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep1;
extern StaticHashString<CHStrMgrNS> gid_InfServiceUserData;
extern StaticHashString<CHStrMgrNS> gid_NotifyPing;
extern StaticHashString<CHStrMgrNS> gid_SetCheckPing;
extern StaticHashString<CHStrMgrNS> gid_AskBroadcastingEnabled;
extern StaticHashString<CHStrMgrNS> gid_BroadcastMessage;
extern StaticHashString<CHStrMgrNS> gid_AskRegisterBridge;
extern StaticHashString<CHStrMgrNS> gid_ResRegisterBridge;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveBridge;
extern StaticHashString<CHStrMgrNS> gid_InfUpdateBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_AskNextBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_ResNextBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveBroadcastPeer;
extern StaticHashString<CHStrMgrNS> gid_InfAddBroadcastPeer;
extern StaticHashString<CHStrMgrNS> gid_AskLocalBroadcastingEnabled;
extern StaticHashString<CHStrMgrNS> gid_AskVersionOk;
extern StaticHashString<CHStrMgrNS> gid_ResVersionOk;
// This pair departs from the Ask/Res naming: its first half has no prefix, so a search for Ask
// names does not find it.
extern StaticHashString<CHStrMgrNS> gid_Reconnecting;
extern StaticHashString<CHStrMgrNS> gid_ResReconnecting;

} // namespace qor::vyn
