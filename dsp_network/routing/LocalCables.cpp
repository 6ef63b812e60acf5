/*
 * Carries audio from a send node to receive nodes of the same network through memory owned by the
 * cable. Blocks pass through a ring buffer with one section per channel, while single frames pass
 * through a small array. Links exist twice, as pointers between cable and receivers and as a text
 * of node ids joined by ";", from which they are restored on loading. connect() updates both forms
 * and prepares the buffer again. Differing specs of the two ends are reported by a deferred check,
 * because the ends are prepared separately.
 */
#include "dsp_network/routing/LocalCables.h"

#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/InterpretedNode.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode
{
namespace routing
{
template <>
juce::Identifier send<cable::dynamic>::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("send");
    return id;
}

template <>
juce::Identifier receive<cable::dynamic>::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("receive");
    return id;
}
} // namespace routing

namespace cable
{
namespace
{
const juce::String receivePath ("routing.receive");

// "a;;b;a" gives "a" and "b", compared with case. Duplicates must go because
// connectListedReceivers() compares the number of ids with the number of nodes found, and a node
// counts once.
juce::StringArray splitConnection (const juce::String& text)
{
    auto list = juce::StringArray::fromTokens (text, ";", {});
    list.removeEmptyStrings();
    list.removeDuplicates (false);
    return list;
}
} // namespace

dynamic::~dynamic()
{
    // Stops property changes first, then clears the back pointers. A receiver that has since moved
    // to another cable keeps its source.
    connection.changeCallback = nullptr;

    for (auto* r : receivers)
        if (r->source == this)
            r->source = nullptr;
}

NodeBase* dynamic::getParentNode() const { return parentNode.get(); }

void dynamic::initialise (NodeBase* n)
{
    parentNode = n;
    NodeFlagRegistry::addNodeId (routing::send<dynamic>::getStaticId(), NodeFlagRegistry::Flags::IsRoutingNode);
    NodeFlagRegistry::addNodeId (routing::receive<dynamic>::getStaticId(), NodeFlagRegistry::Flags::IsRoutingNode);

    // Set before connection.initialise() so that the stored text can already trigger the search.
    // The search is deferred because the listed receivers may not exist yet while a network loads.
    connection.changeCallback = [this] (juce::Identifier id, juce::var)
    {
        auto* network = parentNode != nullptr ? parentNode->getRootNetwork() : nullptr;

        // One pending job per cable; it ends once the listed receivers are found or loading is over.
        if (network == nullptr || id != GraphIds::Value || connectionPending)
            return;

        connectionPending = true;
        // The job can outlive the cable, so it holds a weak reference and reports itself finished
        // once the cable is gone.
        juce::WeakReference<dynamic> safeThis (this);

        network->addPostInitFunction ([safeThis]()
                                      {
                                          auto* c = safeThis.get();

                                          if (c == nullptr)
                                              return true;

                                          const bool done = c->connectListedReceivers();

                                          // The flag stays set while the job wants another try,
                                          // which keeps further changes from queuing a second one.
                                          if (done)
                                              c->connectionPending = false;

                                          return done;
                                      });
    };

    connection.initialise (n);
}

bool dynamic::connectListedReceivers()
{
    auto* parent = parentNode.get();
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;
    // A copy of the list, so the loop is not affected when connect() rewrites the connection text.
    const auto ids = splitConnection (connection.getValue());

    if (network == nullptr || ids.isEmpty())
        return true;

    int numFound = 0;

    for (auto& w : network->getListOfNodesWithPath (receivePath, false))
    {
        if (auto* n = w.get(); n != nullptr && ids.contains (n->getId()))
        {
            if (auto* r = findReceiveObject (n))
            {
                // A linked receiver is counted but not connected again, since connect() would
                // rewind its read position and clear the buffer.
                if (r->source != this)
                    connect (*r, true);

                ++numFound;
            }
        }
    }

    // Ids without a receive node stay in the text; they are looked for only while loading.
    return numFound >= ids.size() || network->isInitialised();
}

float dynamic::getPeakLevel (int channel) const
{
    if (channel < 0 || channel >= numChannels || channel >= (int) frame.size())
        return 0.0f;

    if (isFrame)
        return std::abs (frame[(size_t) channel]);

    if (blockSize <= 0 || channels[(size_t) channel] == nullptr)
        return 0.0f;

    // The peak is the larger magnitude of both extremes: a minimum of -0.8 and a maximum of 0.5
    // give 0.8.
    const auto r = juce::FloatVectorOperations::findMinAndMax (channels[(size_t) channel], blockSize);
    return juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd()));
}

dynamic::ReceiveType* dynamic::findReceiveObject (NodeBase* n) const
{
    // This path check is what justifies the cast below, because the node hands out its object
    // without a type.
    if (n == nullptr || n->getFactoryPath() != receivePath)
        return nullptr;

    if (auto* in = dynamic_cast<InterpretedNode*> (n); in != nullptr && in->obj.hasObject())
        return static_cast<ReceiveType*> (in->obj.getObjectPtr());

    return nullptr;
}

void dynamic::prepare (PrepareSpecs ps)
{
    // Throws before any member changes and before the channel count is used as an index.
    snex::Types::throwIfTooManyChannels (ps);

    sendSpecs = ps;
    scheduleSpecCheck();

    numChannels = ps.numChannels;
    writePosition = 0;
    frame.fill (0.0f);
    channels.fill (nullptr);

    // Frame mode needs no ring buffer. Setting blockSize to 0 also keeps write() and read() away
    // from the freed memory.
    if (ps.blockSize == 1)
    {
        isFrame = true;
        buffer.free();
        bufferSize = 0;
        blockSize = 0;
        return;
    }

    isFrame = false;
    blockSize = juce::jmax (0, ps.blockSize);
    const auto needed = juce::jmax (0, numChannels) * blockSize;

    // The buffer only grows in block mode: after 2 channels of 512 samples (1024), a change to 256
    // needs 512 and keeps the allocation. Channel 1 then starts at sample 256.
    if (needed > bufferSize)
    {
        buffer.allocate ((size_t) needed, true);
        bufferSize = needed;
    }

    if (needed > 0)
        juce::FloatVectorOperations::clear (buffer.get(), needed);

    // Only the prepared channels have views: a wider receiver never reads stale memory.
    for (int i = 0; i < numChannels; ++i)
        channels[(size_t) i] = buffer.get() + i * blockSize;
}

void dynamic::setReceiveSpecs (PrepareSpecs ps)
{
    // One set of specs serves all receivers, so it holds those of the receiver that reported last.
    receiveSpecs = ps;
    scheduleSpecCheck();
}

void dynamic::scheduleSpecCheck()
{
    auto* parent = parentNode.get();

    // Until both ends have valid specs there is nothing to compare, so preparing one end alone
    // raises no error. A pending job also covers later changes, as it reads the specs when it
    // runs.
    if (! sendSpecs.isValid() || ! receiveSpecs.isValid() || checkPending || parent == nullptr)
        return;

    if (sendSpecs.numChannels == receiveSpecs.numChannels && sendSpecs.sampleRate == receiveSpecs.sampleRate
        && sendSpecs.blockSize == receiveSpecs.blockSize)
        return;

    if (auto* network = parent->getRootNetwork())
    {
        checkPending = true;
        juce::WeakReference<dynamic> safeThis (this);
        network->addPostInitFunction ([safeThis]() { return safeThis.get() == nullptr || safeThis->runSpecCheck(); });
    }
}

bool dynamic::runSpecCheck()
{
    auto* parent = parentNode.get();
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network == nullptr)
        return true;

    auto& errors = network->getExceptionHandler();
    errors.removeError (parent, NodeErrorHandler::allButCableKinds);

    if (sendSpecs.isValid() && receiveSpecs.isValid())
    {
        // Only the first difference is reported, in the order channels, sample rate, block size.
        // Sending 2 channels in blocks of 512 to a receiver with 2 channels and blocks of 256 at
        // the same rate gives a BlockSizeMismatch with 512 and 256.
        Error e;

        if (sendSpecs.numChannels != receiveSpecs.numChannels)
            e = { Error::ChannelMismatch, sendSpecs.numChannels, receiveSpecs.numChannels };
        else if (sendSpecs.sampleRate != receiveSpecs.sampleRate)
            e = { Error::SampleRateMismatch, (int) sendSpecs.sampleRate, (int) receiveSpecs.sampleRate };
        else if (sendSpecs.blockSize != receiveSpecs.blockSize)
            e = { Error::BlockSizeMismatch, sendSpecs.blockSize, receiveSpecs.blockSize };

        if (e.error != Error::OK)
        {
            errors.addError (parent, e, {});
            // False leaves the job unfinished and checkPending set, so the comparison is repeated
            // until the specs agree.
            return false;
        }
    }

    checkPending = false;
    return true;
}

void dynamic::connect (ReceiveType& r, bool add)
{
    auto* parent = parentNode.get();
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    {
        // The receiver's source and the buffer change together, never under a running block.
        std::unique_ptr<mivo::ReadWriteSpinLock::ScopedWriteLock> sl;

        if (network != nullptr)
            sl = std::make_unique<mivo::ReadWriteSpinLock::ScopedWriteLock> (network->getNetworkLock(), network->isInitialised());

        if (add)
        {
            // A receiver has one source at a time, so it leaves the list of its former cable
            // before it joins this one.
            if (r.source != nullptr && r.source != this)
                r.source->receivers.removeAllInstancesOf (&r);

            r.source = this;
            r.readPosition = 0;
            receivers.addIfNotAlreadyThere (&r);

            // A receiver prepared before it was linked had no cable to report to, so its specs are
            // picked up now.
            if (r.lastSpecs.isValid())
                setReceiveSpecs (r.lastSpecs);
        }
        else if (r.source == this)
        {
            r.source = nullptr;
            receivers.removeAllInstancesOf (&r);
        }

        // Clears the buffer and sets writePosition to 0, matching the read position a new receiver
        // starts from.
        if (isPrepared())
            prepare (sendSpecs);
    }

    if (network == nullptr)
        return;

    // The receiver object does not give its node's id here, so the node is found by comparing
    // objects. This runs outside the lock scope above, so storing the text does not hold up
    // processing.
    for (auto& w : network->getListOfNodesWithPath (receivePath, true))
    {
        auto* n = w.get();

        if (n == nullptr || findReceiveObject (n) != &r)
            continue;

        auto ids = splitConnection (connection.getValue());
        ids.sort (false);

        if (add)
            ids.addIfNotAlreadyThere (n->getId());
        else
            ids.removeString (n->getId());

        // Sorting makes the text independent of the order of connecting: linking "b" and then "a"
        // stores "a;b".
        ids.sort (false);
        connection.storeValue (ids.joinIntoString (";"), network->getUndoManager());
        break;
    }
}

void dynamic::reset()
{
    frame.fill (0.0f);

    // Clears the whole allocation, which can be larger than the part in use. writePosition stays
    // where it is.
    if (bufferSize > 0)
        juce::FloatVectorOperations::clear (buffer.get(), bufferSize);
}

void dynamic::write (const ProcessDataDyn& d)
{
    if (isFrame || blockSize == 0)
        return;

    const auto n = juce::jmin (d.getNumSamples(), blockSize);
    const auto numToWrite = juce::jmin (d.getNumChannels(), numChannels);
    // With a block size of 512, a write position of 384 and 256 samples, 128 go to the end of the
    // section and 128 to its front, and the next position is 128. Samples beyond one block size
    // are dropped.
    const auto start = writePosition % blockSize;
    const auto first = juce::jmin (n, blockSize - start);

    for (int c = 0; c < numToWrite; ++c)
    {
        juce::FloatVectorOperations::copy (channels[(size_t) c] + start, d.getChannel (c), first);

        if (first < n)
            juce::FloatVectorOperations::copy (channels[(size_t) c], d.getChannel (c) + first, n - first);
    }

    writePosition = (start + n) % blockSize;
}

void dynamic::writeFrame (const float* data, int numFrameChannels)
{
    // The limit is the array size, not numChannels; channels that are not supplied keep their last
    // value.
    const auto n = juce::jmin (numFrameChannels, (int) frame.size());

    for (int c = 0; c < n; ++c)
        frame[(size_t) c] = data[c];
}

int dynamic::read (ProcessDataDyn& d, float gain, int readPosition) const
{
    if (isFrame || blockSize == 0)
        return readPosition;

    const auto n = juce::jmin (d.getNumSamples(), blockSize);
    const auto numToRead = juce::jmin (d.getNumChannels(), numChannels);
    // A full block is read from the front whatever the position. Otherwise the position is
    // clamped, because it may stem from a larger block size.
    const auto start = n == blockSize ? 0 : juce::jlimit (0, blockSize - 1, readPosition);
    const auto first = juce::jmin (n, blockSize - start);

    for (int c = 0; c < numToRead; ++c)
    {
        auto* dst = d.getChannel (c);
        juce::FloatVectorOperations::addWithMultiply (dst, channels[(size_t) c] + start, gain, first);

        if (first < n)
            juce::FloatVectorOperations::addWithMultiply (dst + first, channels[(size_t) c], gain, n - first);
    }

    // The cable does not store the position, so several receivers can read the same data
    // independently. A block size of 512, position 448 and 128 samples return 64.
    return (start + n) % blockSize;
}

void dynamic::readFrame (float* data, int numFrameChannels, float gain) const
{
    const auto n = juce::jmin (numFrameChannels, (int) frame.size());

    // Adds to the caller's data and leaves the frame in place, so a receiver that runs before the
    // sender gets the previous frame.
    for (int c = 0; c < n; ++c)
        data[c] += gain * frame[(size_t) c];
}
} // namespace cable
} // namespace scriptnode
