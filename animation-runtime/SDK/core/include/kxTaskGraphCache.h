// The task graph of one update kept for the next ones. Building the graph
// (every queuing function walking the active tree, looking up definitions,
// linking producers to consumers) costs as much as a good part of running
// it, yet from one frame to the next the graph of a tree whose connections
// stay put is the same: which tasks, their parameters, who feeds whom. What
// moves is what the parameters hold — the frame their addresses name, the
// entries the bins hold this frame, the blend weight of the frame.
//
// So a build records, for every parameter a queuing function fills, how it
// was bound (ParamBinding); when the graph passes (every queuing function
// that ran is one whose choices depend only on the connections and the
// definition, every parameter recorded, no task external) it is kept as an
// image. A later update whose structure key (the active nodes, their
// connections and activation, the root, the animation set, what is asked
// for) replays the graph bound again, each parameter as a fresh build would
// bind it. The graph replays in place: a working copy of the image, its
// pointers moved once, kept beside it; a replay puts back only what running
// the tasks changes (their parameters and unmet-input counts), and the
// tasks run in the order worked out when the copy was made, the one the
// queue's ready list would give, each handing its outputs straight to the
// inputs that wait for them. A binding
// that would come out otherwise (an input a producer was queued for now held
// in a bin, a weight missing) abandons the copy and the update builds as
// before.
#pragma once

#include "kxManager.h"
#include "kxNodeBin.h"
#include "kxTask.h"
#include "kxTaskQueue.h"

#include <cstdint>

namespace QVP {
class FastHeapAllocator;
}

namespace KX {

class Network;
class TaskQueue;
struct NodeBinEntry;
struct NodeBin;

// How a queuing function filled a parameter, so the parameter can be bound
// again in a later frame.
enum class ParamBinding : uint8_t {
    kNone = 0,
    // Definition data, an output, a root input: nothing but the frame moves.
    kFixed,
    // An input found in its owner's bin: it must be there again.
    kHeldInput,
    // An input left to its producer, or taken from the definition: the bin
    // must still not hold it.
    kUnheldInput,
    // The owner's entry for the address, or nothing.
    kOptionalEntry,
    // The owner's entry for the address, else the definition's.
    kHeldOrDefinition,
    // The owner's first entry of the semantic, else the definition's.
    kFirstHeldOrDefinition,
    // The owner's entry for the address, which must be there (a blend weight).
    kRequiredEntry,
    // A playback-position initialisation placed for the node or above it.
    kPlaybackPosInit,
};

// Queuing functions whose tasks and parameters follow from the active
// connections, the definition and bindings alone: no side effect, no choice
// made on a value of the frame. A graph of them alone can be kept.
void markQueuingFnReusable(TaskQueuingFn fn);
[[nodiscard]] bool isQueuingFnReusable(TaskQueuingFn fn);

class TaskGraphCache {
public:
    // Graphs kept at once: a host that alternates between kinds of update
    // (with and without the pose, say) keeps one of each.
    static constexpr uint32_t kMaxGraphs = 4;
    // Replays in a row that a key's graph may fail before it stops being kept.
    static constexpr uint32_t kMaxMisses = 4;

    // Null when the memory hooks have none.
    [[nodiscard]] static TaskGraphCache* create(const Network& net);
    void release();

    // Drops every kept graph (something structural changed that the key
    // does not show); the next update of each key builds and keeps again.
    void invalidate();

    // Computes this frame's structure key and finds the kept graph of it.
    void computeKey(const Network& net, bool queueTransforms);
    // A graph of this frame's key is kept.
    [[nodiscard]] bool hasGraph() const { return m_match && m_match->valid; }
    // Whether a fresh build of this frame should be recorded: not when its
    // key's graph was already found not to be reusable.
    [[nodiscard]] bool wanted() const { return m_keyLength != 0 && !(m_match && m_match->refused); }

    // Recording of a fresh build.
    void beginRecording();
    void note(TaskParameter* p, ParamBinding binding);
    void spoil() { m_spoiled = true; }
    [[nodiscard]] bool recording() const { return m_recording; }
    // Ends the recording; keeps the queue's graph under this frame's key
    // when it passes.
    void endRecording(const Network& net, const TaskQueue& queue);

    // Copies this frame's kept graph into the queue, bound again. False
    // (queue untouched) when a binding comes out otherwise.
    [[nodiscard]] bool replay(Network& net, TaskQueue& queue);

private:
    struct Record {
        TaskParameter* param;
        uint32_t order; // of several records of one parameter the last wins
        ParamBinding binding;
    };
    // A parameter to bind again from the bins: where it sits in the image,
    // how, and whether it shares the bin look-up of the bind before it.
    // Parameters of one address are many (a clip's time read by each of its
    // tasks, say): the binds that look their address up lie sorted by
    // address, so a replay looks each address up once, in the bin of the
    // address's owner (null when the network has no such node), found when
    // the graph is kept, and hands the entry on to the binds that follow.
    // Each look-up keeps where its walk starts (NodeBin::KeptLookup).
    struct Bind {
        uint32_t offset;
        ParamBinding binding;
        bool shares;
        const NodeBin* bin;
        NodeBin::KeptLookup kept = {};
    };
    struct Span {
        uintptr_t start;
        uint32_t size;
        uint32_t at;
    };
    struct Graph {
        uint16_t* key = nullptr;
        uint32_t keyLength = 0; // 0: the slot is free
        bool valid = false;
        bool refused = false; // the key's graph was found not reusable
        uint32_t misses = 0;  // replays in a row whose bindings came out otherwise
        uint32_t lastUse = 0;
        uint8_t* image = nullptr;
        uint32_t imageSize = 0;
        uint32_t imageCapacity = 0;
        uint32_t* taskOffsets = nullptr;
        uint32_t numTasks = 0;
        uint32_t taskCapacity = 0;
        uint32_t* pointerSlots = nullptr; // image offsets holding image offsets
        uint32_t numPointerSlots = 0;
        uint32_t pointerCapacity = 0;
        // The parameters whose frame follows the update's: where in the
        // image their address's frame sits, the first numFrameBindsNow
        // naming the update's frame, the rest the frame before.
        uint32_t* frameBinds = nullptr;
        uint32_t numFrameBindsNow = 0;
        uint32_t numFrameBinds = 0;
        uint32_t frameBindCapacity = 0;
        Bind* binds = nullptr;
        uint32_t numBinds = 0;
        // Where the groups a replay binds without asking each bind how end
        // (held, optional, unheld); the rest follow.
        uint32_t bindGroupEnds[3] = {};
        uint32_t bindCapacity = 0;
        // A hint per output, in the order of their m_entryHint, for the
        // working copy's parameters (kept from replay to replay), and where
        // in the image those parameters sit.
        TaskOutputHint* hints = nullptr;
        uint32_t* hintOffsets = nullptr;
        uint32_t numHints = 0;
        uint32_t hintCapacity = 0;
        uint32_t hintOffsetCapacity = 0;
        // The copy the tasks run in, its pointers moved to where it lies;
        // ready once made from the image now kept.
        uint8_t* live = nullptr;
        uint32_t liveCapacity = 0;
        bool liveReady = false;
        // The working copy's tasks in queue order, and the heap their
        // allocator names (null until a replay names one): a run changes
        // neither.
        Task** liveTasks = nullptr;
        uint32_t liveTaskCapacity = 0;
        const QVP::FastHeapAllocator* liveHeap = nullptr;
        // The working copy's run, worked out when the copy is made; none
        // (the queue runs through its ready list) when working it out finds
        // what a run would refuse.
        TaskRunStep* steps = nullptr;
        uint32_t numSteps = 0;
        uint32_t stepCapacity = 0;
        TaskHandOver* handOvers = nullptr;
        uint32_t numHandOvers = 0;
        uint32_t handOverCapacity = 0;
        TaskParameter** poseParams = nullptr;
        uint32_t numPoseParams = 0;
        uint32_t poseParamCapacity = 0;
        bool hasRunOrder = false;
        TaskRunResolution resolution; // of the steps' functions
        Task** ready = nullptr;       // the ready list while working the run out
        uint32_t readyCapacity = 0;
        // With a run order: where in the working copy the handles sit that
        // neither a bind nor a hand-over writes again before their task runs
        // (outputs, definition data), the only part of the copy such a run
        // changes that a replay must put back. The first numEmptyResets of
        // them are empty in the image; the values of the rest are kept in
        // resetValues, in their order, so that a replay reads the compact
        // list rather than the lines of the image they lie on.
        uint32_t* resets = nullptr;
        uint32_t numResets = 0;
        uint32_t numEmptyResets = 0;
        uint32_t resetCapacity = 0;
        AttribDataHandle* resetValues = nullptr;
        uint32_t resetValueCapacity = 0;
        uint32_t* rewritten = nullptr; // the parameters written again, while listing those
        uint32_t rewrittenCapacity = 0;
        // The queue's count of ready-list runs at the last replay: another
        // since may have changed the copy's counts and flags.
        uint32_t listedRunsSeen = 0;
    };

    [[nodiscard]] bool capture(Graph& g, const Network& net, const TaskQueue& queue);
    [[nodiscard]] static bool resetAndBind(Graph& g, Network& net, TaskQueue& queue);
    // Lays the binds out by how a replay binds them, those of a group that
    // look an address up sorted by address, and marks each that looks up the
    // same address as the one before it.
    void shareLookups(Graph& g);
    // Works out the run of the working copy, as it stands, that the queue's
    // ready list would make; false when the run would be refused.
    [[nodiscard]] static bool workOutRunOrder(Graph& g);
    // Lists the handles a replay puts back after a run in the worked-out
    // order; false when there is no memory for the list.
    [[nodiscard]] static bool listResets(Graph& g);
    // Puts the working copy's parameters and unmet-input counts back as the
    // image has them.
    static void resetLive(Graph& g);
    template <typename T> [[nodiscard]] static bool grow(T*& array, uint32_t& capacity, uint32_t needed);

    const void* m_def = nullptr;
    bool m_recording = false;
    bool m_spoiled = false;
    uint32_t m_clock = 0;

    uint16_t* m_key = nullptr; // this frame's
    uint32_t m_keyCapacity = 0;
    uint32_t m_keyLength = 0;
    Graph* m_match = nullptr;     // the kept graph of this frame's key
    Graph* m_lastMatch = nullptr; // the graph a key matched last, tried first
    Graph m_graphs[kMaxGraphs];

    Record* m_records = nullptr;
    uint32_t m_numRecords = 0;
    uint32_t m_recordCapacity = 0;
    Span* m_spans = nullptr;
    uint32_t m_spanCapacity = 0;
    uint32_t* m_order = nullptr; // the binds by address while sharing look-ups out
    uint32_t m_orderCapacity = 0;
    Bind* m_sortedBinds = nullptr; // the binds as laid out again, while sharing look-ups out
    uint32_t m_sortedBindCapacity = 0;
};

} // namespace KX
