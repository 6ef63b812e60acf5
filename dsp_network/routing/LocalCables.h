#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/network/NodeProperty.h"

#include <array>

namespace scriptnode
{
class NodeBase;

namespace routing
{
template <typename CableType>
class receive;
}

namespace cable
{
/** The buffer of a local cable: one send node writes its block here and every connected receive
    node adds it onto its own block. The connection is stored in the send node's "Connection"
    property as the ";"-joined ids of its receive nodes.

    Connecting re-prepares the buffer, so it happens under the network's write lock; processing
    runs under the read side that the network holds for the whole block.
*/
class dynamic
{
public:
    using ReceiveType = routing::receive<dynamic>;

    /** The small editor inside send and receive boxes; dragging one onto the other connects them. */
    class editor;

    dynamic() = default;
    ~dynamic();

    /** Binds "Connection" to the send node's properties; listed receive nodes are connected once
        the network runs its post-initialisation functions. */
    void initialise (NodeBase* n);

    void prepare (PrepareSpecs ps);
    /** The connected receive node's specs: a difference becomes the send node's error. */
    void setReceiveSpecs (PrepareSpecs ps);
    void connect (ReceiveType& r, bool add);
    void reset();

    /** Audio thread: the send side writes a block or a frame. */
    void write (const ProcessDataDyn& d);
    void writeFrame (const float* data, int numChannels);
    /** Audio thread: adds gain x the cable from the read position (per receiver). */
    int read (ProcessDataDyn& d, float gain, int readPosition) const;
    void readFrame (float* data, int numChannels, float gain) const;

    bool isPrepared() const noexcept { return sendSpecs.isValid(); }
    bool isFrameProcessing() const noexcept { return isFrame; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::String getConnectionText() const { return connection.getValue(); }
    NodeBase* getParentNode() const;

    /** For meters: the largest magnitude of a channel over the block (the frame value in frame
        processing), 0 for a channel the cable does not have. */
    float getPeakLevel (int channel) const;
    PrepareSpecs getSendSpecs() const noexcept { return sendSpecs; }
    PrepareSpecs getReceiveSpecs() const noexcept { return receiveSpecs; }

    /** True while a deferred specification check waits for the network. */
    bool isCheckPending() const noexcept { return checkPending; }
    /** True while a connection job waits in the network's post-initialisation functions. */
    bool isConnectionPending() const noexcept { return connectionPending; }

    /** A receiver that goes leaves its cable. */
    void removeReceiver (ReceiveType* r) { receivers.removeAllInstancesOf (r); }

    juce::uint32 colour = 0xFF0000FF;

private:
    void scheduleSpecCheck();
    bool runSpecCheck();
    bool connectListedReceivers();
    ReceiveType* findReceiveObject (NodeBase* n) const;

    std::array<float*, snex::Types::NumMaxChannels> channels {};
    int blockSize = 0;
    int writePosition = 0;
    std::array<float, snex::Types::NumMaxChannels> frame {};
    juce::HeapBlock<float> buffer;
    int bufferSize = 0;
    int numChannels = 0;
    bool isFrame = false;
    juce::WeakReference<NodeBase> parentNode;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    PrepareSpecs sendSpecs, receiveSpecs;
    bool checkPending = false;
    bool connectionPending = false;
    juce::Array<ReceiveType*> receivers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};
} // namespace cable

namespace routing
{
/** The send node of a local cable: writes its block into the cable and passes it on unchanged. */
template <typename CableType>
class send : public mothernode
{
public:
    static juce::Identifier getStaticId();
    static constexpr bool exposesObject() { return true; }

    void initialise (NodeBase* n) { cable.initialise (n); }
    void prepare (PrepareSpecs ps) { cable.prepare (ps); }
    void reset() { cable.reset(); }
    void process (ProcessDataDyn& d) { cable.write (d); }

    template <int C>
    void processFrame (snex::Types::span<float, C>& f)
    {
        cable.writeFrame (f.begin(), C);
    }

    juce::uint32 getColour() const noexcept { return cable.colour; }

    CableType cable;
};

/** The receive node of a local cable: adds "Feedback" x its source cable onto its block (nothing
    while unconnected). Runs before or after its send node, so it also serves as a one-block
    feedback path. */
template <typename CableType>
class receive : public mothernode
{
public:
    static juce::Identifier getStaticId();
    static juce::String getDescription() { return "A signal target for a send node with adjustable feedback"; }
    static constexpr bool exposesObject() { return true; }

    receive() = default;
    ~receive()
    {
        if (source != nullptr)
            source->removeReceiver (this);
    }

    void prepare (PrepareSpecs ps)
    {
        lastSpecs = ps;
        readPosition = 0;

        if (source != nullptr)
            source->setReceiveSpecs (ps);
    }

    void reset() { readPosition = 0; }

    void process (ProcessDataDyn& d)
    {
        if (source != nullptr)
            readPosition = source->read (d, feedback, readPosition);
    }

    template <int C>
    void processFrame (snex::Types::span<float, C>& f)
    {
        if (source != nullptr)
            source->readFrame (f.begin(), C, feedback);
    }

    static void setFeedback (void* obj, double v) { static_cast<receive*> (obj)->feedback = (float) juce::jlimit (0.0, 1.0, v); }

    void createParameters (ParameterDataList& list)
    {
        parameter::description p ("Feedback");
        p.index = 0;
        p.setDefaultValue (0.0);
        p.setCallback (this, setFeedback);
        list.add (p);
    }

    juce::uint32 getColour() const noexcept { return source != nullptr ? source->colour : 0; }
    bool isConnected() const noexcept { return source != nullptr; }
    CableType* getSource() const noexcept { return source; }

    /** Set by the cable when it connects or disconnects this receiver (under the network's lock). */
    CableType* source = nullptr;
    PrepareSpecs lastSpecs;
    float feedback = 0.0f;
    int readPosition = 0;
};
template <>
juce::Identifier send<cable::dynamic>::getStaticId();
template <>
juce::Identifier receive<cable::dynamic>::getStaticId();
} // namespace routing
} // namespace scriptnode
