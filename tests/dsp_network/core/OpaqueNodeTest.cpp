/*
 * Checks the type-erased node that holds an object of a chosen type and reaches it through
 * function pointers, and the factory that fills such a node by index. Creating a type fills in the
 * callbacks, traits and parameter list, the forwarders then call the object, and retyping or
 * destroying must clear what the old type left. The sample types range from one that declares
 * nothing to one that declares everything and writes its calls to a shared log, which tests clear
 * before comparing.
 */
#include "dsp_network/core/CompiledNodeFactory.h"
#include "dsp_network/core/OpaqueNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace scriptnode;

namespace
{
// The function-local static gives every Full object the same log, so entries from earlier tests
// stay until a test clears them.
std::vector<std::string>& callLog()
{
    static std::vector<std::string> log;
    return log;
}

// A byte array has an alignment of 1, so sizeof equals Size exactly and the type itself asks for
// no 16-byte alignment; that has to come from the node's storage.
template <int Size>
struct SizedNode
{
    static_assert(Size >= 8);
    uint8_t bytes[Size] = {};
};

// Declares no callback and no trait, so whatever a node reports for it is a default.
struct Bare
{
    int x = 0;
};

/** Declares everything a node type may declare and logs each call. */
struct Full : public mothernode
{
    static constexpr int NumChannels = 2;
    static juce::String getDescription() { return "full node"; }
    static constexpr bool isProcessingMivoEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool hasTail() { return false; }

    Full() { ++numAlive; }
    ~Full() override { --numAlive; ++numDestroyed; }

    void prepare(PrepareSpecs ps) { callLog().push_back("prepare " + std::to_string(ps.numChannels)); }
    void reset() { callLog().push_back("reset"); }
    void process(ProcessDataDyn& d) { callLog().push_back("process " + std::to_string(d.getNumSamples())); }

    // The channel count is a template argument, so the log shows which instantiation a runtime
    // channel count reached. The write to f[0] changes the caller's frame.
    template <int C>
    void processFrame(snex::Types::span<float, C>& f)
    {
        callLog().push_back("frame " + std::to_string(C));
        f[0] = 9.0f;
    }

    void handleMivoEvent(mivo::MivoEvent&) { callLog().push_back("event"); }
    void initialise(NodeBase*) { callLog().push_back("initialise"); }

    // Reports a change once: the first call writes 0.25 and returns true, later calls return false
    // and leave v as it was.
    bool handleModulation(double& v)
    {
        if (! pending)
            return false;

        pending = false;
        v = 0.25;
        return true;
    }

    static void setA(void* obj, double v) { static_cast<Full*>(obj)->a = v; }
    static void setB(void* obj, double v) { static_cast<Full*>(obj)->b = v; }

    void createParameters(ParameterDataList& list)
    {
        // Deliberately out of order: the opaque node sorts by index, then by id.
        for (auto [index, id] : { std::pair<int, const char*> { 2, "Two" }, { 0, "Zero" }, { 1, "One" } })
        {
            parameter::description d { juce::String(id) };
            d.index = index;
            // Index 0 writes to a, while 1 and 2 both write to b, so setting parameter 2 shows up
            // in b.
            d.setCallback(this, index == 0 ? setA : setB);
            list.add(d);
        }
    }

    bool pending = true;
    double a = 0.0;
    double b = 0.0;

    // Static, so the counts can still be read after the object is gone.
    static inline int numAlive = 0;
    static inline int numDestroyed = 0;
};

struct PolyNode
{
    static constexpr bool isPolyphonic() { return true; }
    static juce::String getDescription() { return "poly"; }
    int v = 0;
};

// The two channels given here are what the log shows as "prepare 2".
PrepareSpecs stereoSpecs() { return { 44100.0, 512, 2, nullptr }; }
} // namespace

TEST(OpaqueNodeTest, SmallObjectsLiveInlineAndLargeOnesOnTheHeapAligned)
{
    OpaqueNode n;
    n.create<SizedNode<127>>();
    EXPECT_FALSE(n.isHeapAllocated());
    EXPECT_EQ(n.getObjectSize(), 127);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(n.getObjectPtr()) % 16, 0u);

    // One byte more than the inline case moves the object to the heap. The block is 144 bytes for
    // an object of 128, and the 16 spare bytes leave room to shift the start to a 16-byte
    // boundary.
    n.create<SizedNode<128>>();
    EXPECT_TRUE(n.isHeapAllocated());
    EXPECT_EQ(n.getHeapBlockSize(), 144u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(n.getObjectPtr()) % 16, 0u);

    // The heap block is zero-filled, the object built in place.
    auto* bytes = static_cast<uint8_t*>(n.getObjectPtr());

    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(bytes[i], 0);

    // Asking again for the size already held must keep the block, or pointers to the object would
    // dangle.
    auto* heapObject = n.getObjectPtr();
    n.allocateObjectStorage(128);
    EXPECT_EQ(n.getObjectPtr(), heapObject);

    // An object on the heap inside a heap-allocated node keeps the alignment too.
    auto boxed = std::make_unique<OpaqueNode>();
    boxed->create<SizedNode<40>>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(boxed->getObjectPtr()) % 16, 0u);
}

TEST(OpaqueNodeTest, EveryCallbackSlotIsSetEvenForABareType)
{
    OpaqueNode n;
    n.create<Bare>();

    // The forwarders are called on Bare further down, so each slot needs a function even where the
    // type has none to offer.
    EXPECT_NE(n.eventFunc, nullptr);
    EXPECT_NE(n.destructFunc, nullptr);
    EXPECT_NE(n.prepareFunc, nullptr);
    EXPECT_NE(n.resetFunc, nullptr);
    EXPECT_NE(n.processFunc, nullptr);
    EXPECT_NE(n.monoFrameFunc, nullptr);
    EXPECT_NE(n.stereoFrameFunc, nullptr);
    EXPECT_NE(n.initFunc, nullptr);
    EXPECT_NE(n.externalDataFunc, nullptr);
    EXPECT_NE(n.modFunc, nullptr);

    // The defaults of a fresh node for everything the type does not declare.
    EXPECT_TRUE(n.description.isEmpty());
    EXPECT_EQ(n.exposedObject, nullptr);
    // With no exposed object set, the getter falls back to the object itself.
    EXPECT_EQ(n.getExposedObject(), n.getObjectPtr());
    EXPECT_FALSE(n.isPolyphonic);
    EXPECT_FALSE(n.isProcessingMivoEvent);
    EXPECT_FALSE(n.isNormalisedModulation);
    EXPECT_TRUE(n.hasTail);
    EXPECT_EQ(n.numChannels, -1);
    EXPECT_EQ(n.numParameters, 0);

    float data[4] = { 1, 2, 3, 4 };
    float* channels[] = { data };
    ProcessDataDyn d(channels, 4, 1);
    mivo::MivoEvent e;
    double mod = 3.0;

    // None of these calls has anything to reach in Bare; they must return quietly and leave both
    // the samples and mod untouched.
    n.prepare(stereoSpecs());
    n.process(d);
    n.processFrame(data, 1);
    n.processFrame(data, 2);
    n.handleMivoEvent(e);
    n.initialise(nullptr);
    EXPECT_FALSE(n.handleModulation(mod));
    EXPECT_EQ(mod, 3.0);
    EXPECT_EQ(data[0], 1.0f);
}

TEST(OpaqueNodeTest, CreationStoresTheDeclaredTraitsAndASortedParameterList)
{
    OpaqueNode n;
    n.create<Full>();

    EXPECT_EQ(n.description, "full node");
    EXPECT_EQ(n.numChannels, 2);
    EXPECT_TRUE(n.isProcessingMivoEvent);
    EXPECT_TRUE(n.isNormalisedModulation);
    EXPECT_FALSE(n.hasTail);
    EXPECT_EQ(n.exposedObject, n.getObjectPtr());

    // The list is indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(n.numParameters, 3);
    const auto& list = n.getParameterList();
    // Full adds its parameters as 2, 0, 1, and the stored list reads 0, 1, 2, so a position in the
    // list matches the parameter's index.
    EXPECT_EQ(list[0].getId(), "Zero");
    EXPECT_EQ(list[1].getId(), "One");
    EXPECT_EQ(list[2].getId(), "Two");

    ParameterDataList copy;
    n.fillParameterList(copy);
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(copy[2].index, 2);

    n.setParameter(0, 0.5);
    n.setParameter(2, 0.75);
    n.setParameter(3, 9.0); // outside the list: ignored
    n.setParameter(-1, 9.0);
    // Parameter 0 arrived in a and parameter 2 in b; the two calls with 9.0 changed neither.
    EXPECT_EQ(static_cast<Full*>(n.getObjectPtr())->a, 0.5);
    EXPECT_EQ(static_cast<Full*>(n.getObjectPtr())->b, 0.75);
}

TEST(OpaqueNodeTest, EqualIndexesAreOrderedById)
{
    OpaqueNode n;
    ParameterDataList list;

    for (const char* id : { "b", "a", "c" })
    {
        parameter::description d { juce::String(id) };
        d.index = 0;
        list.add(d);
    }

    // All three share index 0, so the id alone decides the order. The node holds no object here,
    // as the list can be set without one.
    n.setParameterList(list);
    EXPECT_EQ(n.getParameterList()[0].getId(), "a");
    EXPECT_EQ(n.getParameterList()[1].getId(), "b");
    EXPECT_EQ(n.getParameterList()[2].getId(), "c");
}

TEST(OpaqueNodeTest, ForwardersCallTheTypeInTheDocumentedOrder)
{
    callLog().clear();
    OpaqueNode n;
    n.create<Full>();

    float frame[3] = { 1, 2, 3 };
    float* channels[] = { frame };
    ProcessDataDyn d(channels, 3, 1);
    mivo::MivoEvent e;
    double mod = 0.0;

    n.initialise(nullptr);
    // This one call accounts for two log entries, "prepare 2" and then "reset"; the test never
    // calls reset itself.
    n.prepare(stereoSpecs());
    n.process(d);
    n.processFrame(frame, 1);
    n.processFrame(frame, 2);
    n.processFrame(frame, 3); // not passed on
    n.handleMivoEvent(e);

    const std::vector<std::string> expected { "initialise", "prepare 2", "reset", "process 3", "frame 1", "frame 2", "event" };
    EXPECT_EQ(callLog(), expected);

    // The first call takes the pending value, so the second has nothing to report.
    EXPECT_TRUE(n.handleModulation(mod));
    EXPECT_EQ(mod, 0.25);
    EXPECT_FALSE(n.handleModulation(mod));
}

TEST(OpaqueNodeTest, PrepareOnAnEmptyNodeCallsNothing)
{
    OpaqueNode n;
    n.prepare(stereoSpecs());
    n.bindExternalData(*reinterpret_cast<const snex::ExternalData*>(&n), 0);
    EXPECT_FALSE(n.hasObject());
}

TEST(OpaqueNodeTest, RetypingDestroysOnceAndLeavesNothingOfTheOldType)
{
    // Other tests destroy Full objects too, so the running total is set to zero before exact
    // counts are compared.
    Full::numDestroyed = 0;

    {
        // The inner scope ends the node's life before the final counts are read, which brings its
        // destructor into the test.
        OpaqueNode n;
        n.create<Full>();
        EXPECT_EQ(Full::numAlive, 1);

        // Same size: the storage stays, the old object is gone.
        n.create<Bare>();
        EXPECT_EQ(Full::numAlive, 0);
        EXPECT_EQ(Full::numDestroyed, 1);

        // Nothing may point into the freed object or report the old type's traits.
        EXPECT_EQ(n.exposedObject, nullptr);
        EXPECT_TRUE(n.description.isEmpty());
        EXPECT_FALSE(n.isProcessingMivoEvent);
        EXPECT_FALSE(n.isNormalisedModulation);
        EXPECT_TRUE(n.hasTail);
        EXPECT_EQ(n.numChannels, -1);
        EXPECT_EQ(n.numParameters, 0);
        EXPECT_TRUE(n.getParameterList().isEmpty());

        n.create<Full>();
        n.destroyObject();
        // One destruction came from retyping to Bare and the second from this explicit call.
        EXPECT_EQ(Full::numDestroyed, 2);
        EXPECT_EQ(n.exposedObject, nullptr);
        EXPECT_EQ(n.getObjectPtr(), nullptr);
        EXPECT_EQ(n.destructFunc, nullptr);

        n.destroyObject(); // twice: nothing
        n.create<Full>();
    }

    EXPECT_EQ(Full::numAlive, 0);
    // The third is the last Full, destroyed along with the node; the repeated destroyObject added
    // nothing.
    EXPECT_EQ(Full::numDestroyed, 3);
}

TEST(OpaqueNodeTest, IllegalPolyPlaceholderFailsItsPrepare)
{
    OpaqueNode n;
    // The placeholder still lists the three parameters of Full, but reports itself as polyphonic
    // and replaces the description.
    n.create<wrap::illegal_poly<Full>>();

    EXPECT_TRUE(n.isPolyphonic);
    EXPECT_EQ(n.description, "(not available in a poly network)");
    EXPECT_EQ(n.numParameters, 3);

    try
    {
        n.prepare(stereoSpecs());
        // Reached only if prepare returns normally; FAIL records the failure and leaves the test.
        FAIL() << "prepare must throw";
    }
    catch (const Error& e)
    {
        EXPECT_EQ(e, (Error { Error::IllegalPolyphony, 0, 0 }));
    }

    // Clearing the log first means that an entry found afterwards could only come from the frame
    // call reaching Full.
    callLog().clear();
    float frame[2] = {};
    n.processFrame(frame, 2);
    EXPECT_TRUE(callLog().empty());
}

TEST(OpaqueNodeTest, StaticFactoryCreatesByIndex)
{
    dll::StaticLibraryHostFactory f;
    // The two types serve as the mono and the poly version of one entry. The list holds data
    // object counts by position: position 0 gives 1, position 2 gives 2 and position 4 gives 3.
    f.registerNode<Bare, PolyNode>("Both", true, { 1, 0, 2, 0, 3 });
    f.registerNode<Full>("MonoOnly");

    EXPECT_EQ(f.getNumNodes(), 2);
    EXPECT_EQ(f.getNodeId(1), "MonoOnly");
    EXPECT_EQ(f.getNodeId(5), "");
    EXPECT_TRUE(f.isModulationNode(0));
    EXPECT_EQ(f.getNumDataObjects(0, 4), 3);
    // The list has five positions, so 7 lies outside it and counts as zero, as does an unknown
    // node index.
    EXPECT_EQ(f.getNumDataObjects(0, 7), 0);
    EXPECT_EQ(f.getNumDataObjects(9, 0), 0);
    EXPECT_EQ(f.getError(), Error {});

    OpaqueNode n;
    // With two nodes registered, 2 is the first index past the end. A refused index returns false
    // and leaves the node empty.
    EXPECT_FALSE(f.initOpaqueNode(&n, 2, false));
    EXPECT_FALSE(f.initOpaqueNode(&n, -1, false));
    EXPECT_FALSE(n.hasObject());

    // The last argument picks the version: true creates PolyNode, false creates Bare.
    // canBePolyphonic stays true for both because it describes the entry, not the version chosen.
    ASSERT_TRUE(f.initOpaqueNode(&n, 0, true));
    EXPECT_TRUE(n.isPolyphonic);
    EXPECT_TRUE(n.canBePolyphonic);
    EXPECT_EQ(n.getNumDataObjects(0), 1);
    EXPECT_EQ(n.getNumDataObjects(2), 2);
    EXPECT_EQ(n.getNumDataObjects(4), 3);

    ASSERT_TRUE(f.initOpaqueNode(&n, 0, false));
    EXPECT_FALSE(n.isPolyphonic);
    EXPECT_TRUE(n.canBePolyphonic);

    // An entry without a poly version still succeeds when poly is requested and creates its only
    // type. The node is reused, so the earlier count of 3 at position 4 must drop to 0.
    ASSERT_TRUE(f.initOpaqueNode(&n, 1, true));
    EXPECT_EQ(n.description, "full node");
    EXPECT_FALSE(n.canBePolyphonic);
    EXPECT_EQ(n.getNumDataObjects(4), 0);
}
