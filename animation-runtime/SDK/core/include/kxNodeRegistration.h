// The one ordered registration of the node library. Stored networks name
// node functions by their 1-based number in each of seven registries, so the
// order below is part of the bundle format: the engine, the tests, the fuzz
// targets and the bundle tool all register through registerNodeLibrary.
//
// A slot whose function this runtime does not build yet holds a marked
// placeholder: it keeps the numbering, nothing ever runs it, and a network
// definition that names it is refused when located, with the function's
// name (NetworkDef::getLocateFailure).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxManager.h"

namespace KX {

class NetworkDef;

enum class NodeFnRegistry : uint32_t {
    TaskQueuing = 0,
    Immediate,
    DeleteInstance,
    UpdateConnections,
    HasQueuing,
    StaticMemReqs,
    InitInstance,
    Count
};

// The number of functions the registry's list holds (102, 14, 9, 21, 21, 1, 6).
uint32_t getNumNodeLibraryFns(NodeFnRegistry registry);
// The name of the function at 1-based number id of the list ("KX::..."); null
// past the list.
const char* getNodeLibraryFnName(NodeFnRegistry registry, uint32_t id);
// Whether the list's slot id is a placeholder for a function not built yet.
[[nodiscard]] bool isNodeLibraryFnPlaceholder(NodeFnRegistry registry, uint32_t id);
// The functions that hold the placeholders' places, one per registry: a
// check that has resolved a definition's functions already asks
// isNodeLibraryFnPlaceholder only of an id that resolved to one of them.
struct NodeLibraryPlaceholders {
    TaskQueuingFn queuing;
    ImmediateTaskFn immediate;
    DeleteNodeInstanceFn deleteInstance;
    UpdateNodeConnectionsFn updateConnections;
    NodeHasQueuingFunctionForSemanticFn hasQueuing;
    GetNodeInstanceStaticMemReqsFn staticMemReqs;
    InitNodeInstanceFn initInstance;
};
NodeLibraryPlaceholders getNodeLibraryPlaceholders();

// The seven function registries, in order. False when a registry refused an
// entry or the runtime's registries were not empty, so the numbers would not
// be the stored ones.
[[nodiscard]] bool registerQueuingFnsAndImmediateTasks();

// Everything stored networks refer to, in the stored order: the seven
// function registries, node init-data type 0, the attribute types, the
// fourteen transition condition types and the three clip formats with the
// clip node's format functions; it also installs the locate-time check of
// node definitions. Call once after Manager::initKalvexLib.
[[nodiscard]] bool registerNodeLibrary();

// The locate-time check of every node of a definition: placeholders named,
// and the definition attributes each node's functions read present with the
// right type. False with the reason (naming the node) written to why.
[[nodiscard]] bool checkNodeDefinitions(const NetworkDef& def, char* why, size_t capacity);

} // namespace KX
