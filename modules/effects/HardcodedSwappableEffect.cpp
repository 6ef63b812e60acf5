/*
 * Hosts one exchangeable network inside an audio module. Loading builds, prepares and fills the
 * new network before the audio thread can see it, then swaps pointers under the write side of
 * networkLock. Rendering reads the same pointers and mixes the outgoing network into the incoming
 * one, raising fadeDone when it no longer needs the old one. The loading side frees that network
 * later, in collectRetiredNetworks. Parameter values travel through parameterValues plus a bit
 * mask, so a setter does not wait for a block. State export and restore keep a tree unchanged when
 * its network cannot be loaded.
 */
#include "modules/effects/HardcodedSwappableEffect.h"

#include "controller/MainController.h"
#include "dsp_network/network/NodeErrors.h"
#include "modules/core/Processor.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/DisplayModeText.h"

#include <algorithm>

namespace mivo
{
using scriptnode::OpaqueNode;

namespace
{
// Never deleted: a host deleted after the static objects still reaches it.
project::Factory& getSharedFactory()
{
    // C++ runs the initialiser of a function-local static once, even when two hosts are
    // constructed on different threads at the same moment.
    static auto* f = new project::Factory();
    return *f;
}
} // namespace

// The factory is held by reference, so a list passed in must outlive this object. A null list
// selects the shared one.
HardcodedSwappableEffect::HardcodedSwappableEffect(MainController* mc, bool isPolyphonic, project::Factory* networks)
    : factory(networks != nullptr ? *networks : getSharedFactory()), mainController(mc), voiceIndex(isPolyphonic)
{
    // Networks receive the address of voiceIndex when they are prepared, and reach the tempo
    // syncer through it. The link is therefore made before a network can exist.
    voiceIndex.setTempoSyncer(&tempoSyncer);

    if (mainController != nullptr)
        mainController->addTempoListener(&tempoSyncer);
}

HardcodedSwappableEffect::~HardcodedSwappableEffect()
{
    // The tempo listener goes first, so no tempo change arrives while the networks are torn down.
    if (mainController != nullptr)
        mainController->removeTempoListener(&tempoSyncer);

    // deInitOpaqueNode has to run before the unique_ptr frees the node itself. No lock is taken,
    // so rendering must have ended before destruction.
    if (network != nullptr)
        factory.deInitOpaqueNode(network.get());

    if (fadingNetwork != nullptr)
        factory.deInitOpaqueNode(fadingNetwork.get());
}

Processor& HardcodedSwappableEffect::getProcessor()
{
    // A cross-cast to the module's other base. It works once the derived module is constructed;
    // within this class's own constructor or destructor the object is not yet, or no longer, a
    // Processor, and the cast yields null.
    return *dynamic_cast<Processor*>(this);
}

const Processor& HardcodedSwappableEffect::getProcessor() const
{
    return *dynamic_cast<const Processor*>(this);
}

Processor* HardcodedSwappableEffect::getCurrentEffect()
{
    return &getProcessor();
}

const Processor* HardcodedSwappableEffect::getCurrentEffect() const
{
    return &getProcessor();
}

juce::StringArray HardcodedSwappableEffect::getModuleList() const
{
    juce::StringArray ids;

    for (int i = 0; i < factory.getNumNodes(); ++i)
        ids.add(factory.getNodeId(i));

    return ids;
}

// Returns true when a network is in the slot at the end. Clearing with an empty id takes the
// failure path, so it returns false although nothing went wrong, and lastError stays empty. The
// unnamed flag has no effect: the load is finished when the call returns.
bool HardcodedSwappableEffect::setEffect(const juce::String& id, bool)
{
    // Frees a network whose fade has ended since the last load, before another one may need the
    // fading slot.
    collectRetiredNetworks();

    // Asking for the loaded network again keeps its parameter values and inner state. After a
    // failed load currentId is empty, so the same id is tried afresh.
    if (id == currentId && network != nullptr)
        return true;

    // No network has an empty id: clearing the slot looks nothing up.
    int index = -1;

    for (int i = 0; id.isNotEmpty() && index < 0 && i < factory.getNumNodes(); ++i)
        if (factory.getNodeId(i) == id)
            index = i;

    // Shared exit for a load that leaves the slot empty. The previous network is not kept: it is
    // handed to installNetwork's fade like one that is replaced, and the attribute names are
    // cleared. networkChanged is not called on this path.
    auto fail = [this](const juce::String& error) {
        setCurrentId({});
        lastError = error;
        installNetwork(nullptr);
        setAttributeNames({});
        return false;
    };

    if (index < 0)
        return fail({});

    auto n = std::make_unique<OpaqueNode>();

    // A network the factory lists but cannot build is discarded, not kept half made.
    if (! factory.initOpaqueNode(n.get(), index, voiceIndex.isEnabled()))
    {
        factory.deInitOpaqueNode(n.get());
        return fail("The network " + id + " is not available");
    }

    const auto& parameters = n->getParameterList();

    // Values and pending bits exist for indices 0 to 15, so a network with 16 parameters loads and
    // one with 17 is refused.
    if (parameters.size() > NumParameterValues)
    {
        factory.deInitOpaqueNode(n.get());
        return fail("The network " + id + " has more than " + juce::String(NumParameterValues) + " parameters");
    }

    // A network that refuses this host (an illegal-poly variant) is not loaded: its error never
    // reaches the audio thread. One of another channel count loads but does not run.
    const bool channelsMatch = n->numChannels == -1 || n->numChannels == numRoutedChannels;

    if (channelsMatch && ! prepareNetwork(n.get(), numRoutedChannels))
    {
        const auto error = lastError;
        factory.deInitOpaqueNode(n.get());
        return fail(error);
    }

    // Not visible to the audio thread yet: the defaults go in without the lock.
    juce::StringArray ids;

    for (const auto& p : parameters)
    {
        p.callback.call(p.defaultValue);

        // The stored values are reset along with the network, so getNetworkParameter and the state
        // export report the new defaults rather than leftovers of the previous network.
        if (juce::isPositiveAndBelow(p.index, NumParameterValues))
            parameterValues[p.index] = p.defaultValue;

        ids.add(p.getId());
    }

    setCurrentId(id);
    lastError = {};
    // Ownership moves here and n is null afterwards, which is why the ids were collected above.
    // Names and networkChanged follow the hand-over, so overrides already find the new network in
    // place.
    installNetwork(std::move(n));
    setAttributeNames(ids);
    networkChanged();

    if (mainController != nullptr)
    {
        // Tells the syncer the present tempo instead of leaving it until the next tempo change. A
        // controller reporting 0 or less counts as 120 bpm.
        const auto bpm = mainController->getBpm();
        tempoSyncer.tempoChanged(bpm > 0.0 ? bpm : 120.0);
    }

    return network != nullptr;
}

// Puts n, which may be null, into the slot. Under the write lock pointers and flags change;
// tearing down the displaced network waits until the lock is released, so the audio thread is not
// held up by it.
void HardcodedSwappableEffect::installNetwork(std::unique_ptr<OpaqueNode> n)
{
    std::unique_ptr<OpaqueNode> toDelete;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(networkLock);

        // A network that sounded fades out; one replaced before it ever ran goes at once.
        if (network != nullptr && preparedRate > 0.0 && fadeLength > 0)
        {
            // There is room for one fading network. If A is still fading while B is replaced by C,
            // A is dropped at once, B starts to fade and C takes the slot.
            toDelete = std::move(fadingNetwork);
            fadingNetwork = std::move(network);
            fadePosition = 0;
            fadeDone.store(false);
        }
        else
        {
            toDelete = std::move(network);
        }

        network = std::move(n);
        // Updated under the same lock as the pointer, so a block cannot pair the new network with
        // the old network's channel result.
        channelCountMatches = checkChannelCount();
    }

    if (toDelete != nullptr)
        factory.deInitOpaqueNode(toDelete.get());
}

// The audio thread raises fadeDone as its last use of the fading network. Taking the write lock
// then waits out the block that raised it, so the pointer is not pulled away from a running block.
void HardcodedSwappableEffect::collectRetiredNetworks()
{
    if (! fadeDone.load() || fadingNetwork == nullptr)
        return;

    std::unique_ptr<OpaqueNode> toDelete;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(networkLock);
        toDelete = std::move(fadingNetwork);
    }

    factory.deInitOpaqueNode(toDelete.get());
}

bool HardcodedSwappableEffect::isSwapPending() const noexcept
{
    return fadingNetwork != nullptr && ! fadeDone.load();
}

bool HardcodedSwappableEffect::checkChannelCount()
{
    return network != nullptr && (network->numChannels == -1 || network->numChannels == numRoutedChannels);
}

// True also means there was nothing to do: without a network, or before the host has a rate and
// block size. prepareHost makes up for that later. A refusal arrives as a scriptnode::Error and
// becomes text in lastError.
bool HardcodedSwappableEffect::prepareNetwork(OpaqueNode* n, int numChannels)
{
    if (n == nullptr || preparedRate <= 0.0 || preparedBlockSize <= 0)
        return true;

    scriptnode::PrepareSpecs ps;
    ps.sampleRate = preparedRate;
    ps.blockSize = preparedBlockSize;
    ps.numChannels = numChannels;
    ps.voiceIndex = &voiceIndex;

    try
    {
        n->prepare(ps);
    }
    catch (scriptnode::Error& e)
    {
        lastError = scriptnode::getErrorMessage(e);
        return false;
    }

    return true;
}

void HardcodedSwappableEffect::prepareHost(double sampleRate, int blockSize)
{
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    // The fade length in samples: 48000 Hz times 0.02 s gives 960. A host without crossfades gets
    // 0, which makes installNetwork replace networks at once.
    fadeLength = crossfadeSwaps ? (int) std::round(sampleRate * swapFadeSeconds) : 0;
    // Sized here so that renderNetwork can copy its input without allocating on the audio thread.
    fadeBuffer.setSize(scriptnode::NumMaxChannels, juce::jmax(1, blockSize));

    mivo::ReadWriteSpinLock::ScopedWriteLock sl(networkLock);

    // A fade cannot go on across a new configuration.
    fadeDone.store(true);

    if (network != nullptr)
    {
        channelCountMatches = checkChannelCount();

        // A network that refuses the new configuration stays loaded, with its error text kept, but
        // is marked as not matching, so it is neither rendered, reset nor sent events.
        if (channelCountMatches && ! prepareNetwork(network.get(), numRoutedChannels))
            channelCountMatches = false;
    }
}

void HardcodedSwappableEffect::resetNetwork()
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network != nullptr && channelCountMatches)
        network->reset();
}

void HardcodedSwappableEffect::sendEventToNetwork(const MivoEvent& e)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network != nullptr && channelCountMatches)
    {
        // handleMivoEvent works on a modifiable event; the copy keeps the network's changes away
        // from the caller's event.
        auto copy = e;
        network->handleMivoEvent(copy);
    }
}

bool HardcodedSwappableEffect::renderNetwork(juce::AudioSampleBuffer& buffer, MivoEvent* events, int numEvents,
                                             int startSample, int numSamples)
{
    const bool runNetwork = network != nullptr && channelCountMatches;
    const bool fading = fadingNetwork != nullptr && ! fadeDone.load(std::memory_order_relaxed);

    // An empty slot still has work while a replaced network fades out, so both conditions must
    // fail before the block is left alone.
    if (! runNetwork && ! fading)
        return false;

    // Values set during the previous block reach the network before it processes this one.
    if (runNetwork)
        applyPendingParameters();

    const int numChannels = juce::jlimit(0, scriptnode::NumMaxChannels, numRoutedChannels);
    float* channels[scriptnode::NumMaxChannels];

    // A network never gets fewer channels than it was prepared for.
    for (int c = 0; c < numChannels; ++c)
    {
        // A routed index outside the buffer, such as 3 in a stereo buffer, stops the whole call
        // before a sample is written. The fade position does not move either.
        if (! juce::isPositiveAndBelow(routedChannels[c], buffer.getNumChannels()))
            return false;

        channels[c] = buffer.getWritePointer(routedChannels[c], startSample);
    }

    // A block longer than the prepared fade buffer ends the fade abruptly, since the buffer cannot
    // be enlarged here.
    const bool canFade = fading && numSamples <= fadeBuffer.getNumSamples();

    if (fading && ! canFade)
        fadeDone.store(true);

    float* old[scriptnode::NumMaxChannels];

    if (canFade)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            old[c] = fadeBuffer.getWritePointer(c);
            // The old network needs the untouched input, so it is copied before the new network
            // overwrites the channels in place.
            juce::FloatVectorOperations::copy(old[c], channels[c], numSamples);
        }

        // The outgoing network gets audio but no events: new notes and controllers belong to the
        // incoming one.
        scriptnode::ProcessDataDyn od(old, numSamples, numChannels);
        fadingNetwork->process(od);
    }

    if (runNetwork)
    {
        scriptnode::ProcessDataDyn d(channels, numSamples, numChannels, events, numEvents);
        processNetwork(d);
    }

    if (canFade)
    {
        // fadeLength is above 0 here because installNetwork starts no fade otherwise. With 960
        // samples and blocks of 512, the first block ramps from 0 to 511/960. The second starts at
        // 512/960, reaches 1 at its sample 448 and stays there through the clamp. Without a
        // runnable new network, the channels still hold the input, so the fade ends in the dry
        // signal.
        const float delta = 1.0f / (float) fadeLength;

        for (int c = 0; c < numChannels; ++c)
        {
            float g = (float) fadePosition * delta;

            for (int i = 0; i < numSamples; ++i)
            {
                const float gNew = juce::jmin(1.0f, g);
                channels[c][i] = channels[c][i] * gNew + old[c][i] * (1.0f - gNew);
                g += delta;
            }
        }

        // Moved after the channel loop, because each channel derives its starting gain from the
        // same position.
        fadePosition += numSamples;

        if (fadePosition >= fadeLength)
            fadeDone.store(true);
    }

    return true;
}

void HardcodedSwappableEffect::setNetworkParameter(int index, float value)
{
    // Only indices with storage: anything else from a script, preset or host is ignored.
    if (! juce::isPositiveAndBelow(index, NumParameterValues))
        return;

    parameterValues[index] = value;
    // The value is stored before its bit, and the release here pairs with the acquire in
    // applyPendingParameters: a thread that sees the bit also sees the value.
    pendingParameters.fetch_or(1u << (uint32_t) index, std::memory_order_release);

    // Only while no block runs: a network in a block is left to the audio thread, which takes
    // the value at its next block instead of waiting here.
    bool nested = false;

    if (networkLock.tryEnterWrite(nested))
    {
        applyPendingParameters();

        // A nested entry did not acquire the lock itself, so releasing it is left to the outer
        // holder.
        if (! nested)
            networkLock.exitTryWrite();
    }
}

void HardcodedSwappableEffect::applyPendingParameters() noexcept
{
    // Without a network the bits stay set and are handled once one is loaded, with the values
    // stored by then.
    if (network == nullptr || pendingParameters.load(std::memory_order_relaxed) == 0)
        return;

    // The bits are cleared before the values are read. A value set in between raises its bit
    // again, so it may be sent twice but is not lost. Bits beyond the network's parameter count
    // are dropped: with 3 parameters, bit 5 is cleared without a call.
    const auto bits = pendingParameters.exchange(0, std::memory_order_acquire);
    const auto& list = network->getParameterList();
    const int n = juce::jmin(list.size(), NumParameterValues);

    for (int i = 0; i < n; ++i)
        if ((bits & (1u << (uint32_t) i)) != 0)
            list.getReference(i).callback.call((double) parameterValues[i].load());
}

float HardcodedSwappableEffect::getNetworkParameter(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, NumParameterValues) ? parameterValues[index].load() : 0.0f;
}

bool HardcodedSwappableEffect::networkHasTail() const
{
    return network != nullptr && network->hasTail;
}

int HardcodedSwappableEffect::getNumNetworkParameters() const
{
    return network != nullptr ? network->getParameterList().size() : 0;
}

juce::var HardcodedSwappableEffect::getParameterProperties() const
{
    juce::Array<juce::var> list;
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network != nullptr)
    {
        for (const auto& p : network->getParameterList())
        {
            auto* o = new juce::DynamicObject();
            o->setProperty(MIVO_STATIC_ID("text"), p.getId());
            o->setProperty(MIVO_STATIC_ID("min"), p.min);
            o->setProperty(MIVO_STATIC_ID("max"), p.max);
            o->setProperty(MIVO_STATIC_ID("stepSize"), p.step);
            // The position inside the range where the control's halfway point lies. A skew of 1
            // gives 0.5; a skew of 0.5 gives exp(ln 0.5 / 0.5) = 0.25, so a range of 0 to 100 has
            // its middle at 25.
            const double q = p.skew == 1.0f ? 0.5 : std::exp(std::log(0.5) / (double) p.skew);
            o->setProperty(MIVO_STATIC_ID("middlePosition"), p.min + (p.max - p.min) * q);
            o->setProperty(MIVO_STATIC_ID("defaultValue"), p.defaultValue);

            // How a knob shows the value, where the network says: its display mode and suffix.
            if (juce::isPositiveAndBelow(p.displayMode, (int) DisplayModeText::numModes))
            {
                o->setProperty(MIVO_STATIC_ID("mode"), DisplayModeText::getModeNames()[p.displayMode]);
                o->setProperty(MIVO_STATIC_ID("suffix"), p.displaySuffix);
            }

            // A value shown in units of its own: the range, the skew and where its middle shows.
            if (p.shownMax > p.shownMin)
            {
                o->setProperty(MIVO_STATIC_ID("shownMin"), p.shownMin);
                o->setProperty(MIVO_STATIC_ID("shownMax"), p.shownMax);
                o->setProperty(MIVO_STATIC_ID("shownSkew"), p.shownSkew);
                // An interval of 0 means no snapping, so the middle is reported exactly. The check
                // above guarantees the non-empty range that NormalisableRange expects.
                const juce::NormalisableRange<double> shown(p.shownMin, p.shownMax, 0.0, (double) p.shownSkew);
                o->setProperty(MIVO_STATIC_ID("shownMiddle"), shown.convertFrom0to1(0.5));
            }

            // The var takes over the reference-counted object made at the top of the loop.
            list.add(juce::var(o));
        }
    }

    return juce::var(list);
}

// A ValueTree shares its data between copies, so the properties are set on the caller's tree too.
// When a stored state is returned instead, the tree passed in is ignored.
juce::ValueTree HardcodedSwappableEffect::writeNetworkState(juce::ValueTree tree) const
{
    // A copy: whoever exports may edit the tree (a preset strips its editor states).
    if (! stateIsLive)
        return storedState.createCopy();

    tree.setProperty(MIVO_STATIC_ID("Network"), getCurrentEffectId(), nullptr);

    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network != nullptr)
        for (const auto& p : network->getParameterList())
            tree.setProperty(p.getId(), (double) getNetworkParameter(p.index), nullptr);

    return tree;
}

bool HardcodedSwappableEffect::writeNetworkProperties(ValueTreeConverters::BinaryTreeWriter& writer,
                                                      const juce::Array<juce::Identifier>& namesBefore,
                                                      const std::function<void(int numProperties)>& start) const
{
    if (! stateIsLive)
        return false;

    static const juce::Identifier networkId = MIVO_STATIC_ID("Network");
    const auto effectId = getCurrentEffectId();

    // Held from the name check to the last write, so the number announced by start and the
    // properties that follow come from the same network. As start runs inside the lock, it must
    // not load or swap a network.
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    // A tree sets a name it holds already in place: those are left to the tree.
    juce::Array<juce::Identifier> names(namesBefore);
    names.add(networkId);

    if (namesBefore.contains(networkId))
        return false;

    if (network != nullptr)
    {
        for (const auto& p : network->getParameterList())
        {
            const juce::Identifier name(p.getId());

            // Clashes are looked for before start is called, since nothing may have been written
            // when this returns false.
            if (names.contains(name))
                return false;

            names.add(name);
        }
    }

    // The network id plus one property per parameter: with 2 names before and 3 parameters, names
    // holds 6 and start receives 4.
    start(names.size() - namesBefore.size());
    writer.writeProperty(networkId, effectId);

    if (network != nullptr)
        for (const auto& p : network->getParameterList())
            writer.writeProperty(juce::Identifier(p.getId()), juce::var((double) getNetworkParameter(p.index)));

    return true;
}

// Loads the network named in the tree and then its values. If the named network cannot be loaded,
// the tree is stored and exported again unchanged, so saving does not lose its settings. A tree
// without a name clears the slot and counts as live.
void HardcodedSwappableEffect::restoreNetworkState(const juce::ValueTree& tree)
{
    const auto id = tree.getProperty(MIVO_STATIC_ID("Network")).toString();

    // Only a state no network can take is kept as it came; a live one is written from the network.
    storedState = {};

    if (factory.getNumNodes() == 0 && id.isNotEmpty())
    {
        storedState = tree.createCopy();
        stateIsLive = false;
        return;
    }

    setEffect(id, false);

    if (network == nullptr)
    {
        stateIsLive = id.isEmpty();

        if (! stateIsLive)
            storedState = tree.createCopy();

        return;
    }

    stateIsLive = true;

    // Collected under the read lock and set after its release, because setNetworkParameter tries
    // for the write side. A parameter missing from the tree gets its default.
    juce::Array<std::pair<int, float>> values;

    {
        mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

        for (const auto& p : network->getParameterList())
            values.add({ p.index, (float) tree.getProperty(p.getId(), (double) p.defaultValue) });
    }

    for (const auto& [index, value] : values)
        setNetworkParameter(index, value);
}

bool HardcodedSwappableEffect::swap(HotswappableProcessor* other)
{
    auto* o = dynamic_cast<HardcodedSwappableEffect*>(other);

    // A network is built as polyphonic or monophonic, so it can only move to a host of the same
    // kind.
    if (o == nullptr || o == this || o->voiceIndex.isEnabled() != voiceIndex.isEnabled())
        return false;

    // One lock order for every pair, whichever host asks: two opposite swaps cannot deadlock.
    // Everything that belongs to the two hosts changes inside, so concurrent swaps take turns.
    auto* first = this < o ? this : o;
    auto* second = this < o ? o : this;
    // Declared outside the locked block, so finished networks are torn down after both locks are
    // released.
    std::unique_ptr<OpaqueNode> retired[2];

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock l1(first->networkLock);
        mivo::ReadWriteSpinLock::ScopedWriteLock l2(second->networkLock);

        if (fadeDone.load())
            retired[0] = std::move(fadingNetwork);

        if (o->fadeDone.load())
            retired[1] = std::move(o->fadingNetwork);

        exchangeWith(*o);

        // Runs after the exchange, so each host announces the parameter ids of the network it has
        // just received. Both write locks are still held during these hooks.
        for (auto* h : { this, o })
        {
            juce::StringArray ids;

            if (h->network != nullptr)
                for (const auto& p : h->network->getParameterList())
                    ids.add(p.getId());

            h->setAttributeNames(ids);
            h->networkChanged();
        }
    }

    for (auto& r : retired)
        if (r != nullptr)
            factory.deInitOpaqueNode(r.get());

    return true;
}

// Parameter values, error text and any stored state travel with the network, so both hosts go on
// reporting what they now hold. Rate, block size and routing stay with the host.
void HardcodedSwappableEffect::exchangeWith(HardcodedSwappableEffect& o)
{
    std::swap(network, o.network);
    {
        // The ids go through their accessors rather than std::swap, because other threads read
        // them under each host's idLock.
        const auto mine = getCurrentEffectId();
        setCurrentId(o.getCurrentEffectId());
        o.setCurrentId(mine);
    }
    std::swap(storedState, o.storedState);
    std::swap(stateIsLive, o.stateIsLive);
    std::swap(lastError, o.lastError);
    std::swap(parameterValues, o.parameterValues);

    // Fades belong to the host that ran them: end them.
    fadeDone.store(true);
    o.fadeDone.store(true);

    // Each network now runs in the other host: its channel check and preparation are that host's.
    for (auto* h : { this, &o })
    {
        // Done with both write locks held, so neither audio thread can run a network still
        // prepared for the other host. One that refuses its new host stays loaded but does not
        // run.
        h->channelCountMatches = h->checkChannelCount();

        if (h->channelCountMatches && ! h->prepareNetwork(h->network.get(), h->numRoutedChannels))
            h->channelCountMatches = false;
    }
}
} // namespace mivo
