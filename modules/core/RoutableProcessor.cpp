/*
 * Maps each source channel to at most one destination, with a second map of the same shape for
 * sends; -1 means unconnected. The calls that add, remove or resize take the write lock, edit the
 * maps and end in refreshSourceUseStates(), which derives the owner's left and right pair, calls
 * the owner back and broadcasts the change. Peaks take their own path: measured from buffers for
 * channels with listeners, smoothed in setGainValues(), read by getGainValue(). Both ends of it
 * only try the lock and give up while a writer holds it. Saved matrices keep the raw maps,
 * including destinations beyond the current channel count.
 */
#include "modules/core/RoutableProcessor.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace mivo
{
using MatrixData = RoutableProcessor::MatrixData;

namespace
{
// A function-local static asks the table at the first call, not during static initialisation.
const juce::Identifier& routingMatrixId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("RoutingMatrix");
    return id;
}

const juce::Identifier& numSourceChannelsId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("NumSourceChannels");
    return id;
}

// The text "-2" yields this same number, which does no harm: checked() in restoreFromValueTree()
// then takes its slower route, and that also ends in -1.
constexpr int notPlainDigits = -2;

/** The value of a text of one to nine digits, with or without a minus before them, and nothing
    else; notPlainDigits for any other text. */
int readPlainDigits(const juce::var& text)
{
    const auto s = text.toString();
    auto p = s.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    int value = 0, length = 0;

    for (; ! p.isEmpty(); ++length)
    {
        const auto c = p.getAndAdvance();

        // The tenth digit is refused before it is added, so the value stays at or below 999999999
        // and cannot overflow an int.
        if (c < '0' || c > '9' || length == 9)
            return notPlainDigits;

        value = value * 10 + (int) (c - '0');
    }

    // Catches the empty text and a lone minus.
    if (length == 0)
        return notPlainDigits;

    return negative ? -value : value;
}

/** "Channel<i>" or "Send<i>": every effect stores its matrix, so each name is made once, when
    first used, rather than on every restore and export. */
const juce::Identifier& connectionId(bool send, int index)
{
    // The index is not checked here and must lie below maxChannels. The unique_ptr array owns the
    // names and the atomic array only points at them, so a returned reference stays valid while
    // other names are made.
    static std::mutex lock;
    static std::array<std::unique_ptr<juce::Identifier>, (size_t) RoutableProcessor::maxChannels> ids[2];
    // Published once made: a name already there is read without the lock.
    static std::array<std::atomic<const juce::Identifier*>, (size_t) RoutableProcessor::maxChannels> published[2];

    auto& entry = published[send ? 1 : 0][(size_t) index];

    if (auto* made = entry.load(std::memory_order_acquire))
        return *made;

    const std::lock_guard<std::mutex> sl(lock);
    auto& id = ids[send ? 1 : 0][(size_t) index];

    // A thread that waited for the lock while another made the name finds it here and just
    // publishes the same pointer again.
    if (id == nullptr)
        id = std::make_unique<juce::Identifier>((send ? "Send" : "Channel") + juce::String(index));

    // The release store pairs with the acquire load above, so a thread that sees the pointer also
    // sees the finished Identifier.
    entry.store(id.get(), std::memory_order_release);
    return *id;
}

// Set when the library loads, not by the first block that asks for it on the audio thread.
const float silenceThreshold = std::pow(10.0f, -4.5f);
} // namespace

// 10 to the power of -4.5 is about 0.0000316, or -90 dB.
float RoutableProcessor::getSilenceThreshold() noexcept { return silenceThreshold; }

MatrixData::MatrixData(RoutableProcessor* o) : SafeChangeBroadcaster(juce::String()), owner(o)
{
    peakListenerCounts.fill(0);
    sourcePeaks.fill(0.0f);
    targetPeaks.fill(0.0f);
    // Ends in refreshSourceUseStates(), so a non-null owner has its channel fields written and
    // connectionChanged() called from within this constructor.
    resetConnections();
}

MatrixData::~MatrixData()
{
    // Turns weak references to this object null before its members are destroyed.
    masterReference.clear();
}

bool MatrixData::ownerIsRootChain() const
{
    if (ownerProcessor == nullptr || ownerProcessor->getMainController() == nullptr)
        return false;

    // The cast makes both sides Processor pointers, so the addresses compare correctly even if the
    // chain has several bases.
    return static_cast<Processor*>(ownerProcessor->getMainController()->getMainSynthChain()) == ownerProcessor;
}

// Counts what is stored, so a destination beyond the current count still counts as connected here,
// unlike in refreshSourceUseStates().
int MatrixData::getNumConnected(const std::array<int, maxChannels>& list) const
{
    int n = 0;

    for (int i = 0; i < numSourceChannels; ++i)
        if (list[(size_t) i] != -1)
            ++n;

    return n;
}

// Runs after every change to the maps or channel counts. Most callers hold the write lock, so
// connectionChanged() must not wait for that lock. Sends do not affect the left and right pair,
// but editing them still notifies the owner and the listeners.
void MatrixData::refreshSourceUseStates()
{
    // The root chain counts destinations 0 and 1 as present even with a single destination
    // channel, matching what addConnection() accepts.
    const int destinationLimit = ownerIsRootChain() ? std::max(2, numDestinationChannels) : numDestinationChannels;

    // Destinations the buffers do not have count as unconnected.
    auto destinationOf = [&](int source)
    {
        const int d = channelConnections[(size_t) source];
        return juce::isPositiveAndBelow(d, destinationLimit) ? d : -1;
    };

    if (owner != nullptr)
    {
        // Left is the lowest connected source and right the highest: with 2->0 and 5->1, left is
        // 2->0 and right 5->1. A single connected source serves as both.
        if (numAllowedConnections == 2)
        {
            for (int i = 0; i < numSourceChannels; ++i)
            {
                if (destinationOf(i) != -1)
                {
                    owner->leftSourceChannel = i;
                    owner->leftTargetChannel = destinationOf(i);
                    break;
                }
            }

            for (int i = numSourceChannels; --i >= 0;)
            {
                if (destinationOf(i) != -1)
                {
                    owner->rightSourceChannel = i;
                    owner->rightTargetChannel = destinationOf(i);
                    break;
                }
            }
        }
        else
        {
            // Without the limit of two, the first two connected sources in ascending order become
            // left and right; a side that finds none stays -1.
            owner->leftSourceChannel = owner->rightSourceChannel = -1;
            owner->leftTargetChannel = owner->rightTargetChannel = -1;
            int found = 0;

            for (int i = 0; i < numSourceChannels && found < 2; ++i)
            {
                const int d = destinationOf(i);

                if (d == -1)
                    continue;

                if (found == 0)
                {
                    owner->leftSourceChannel = i;
                    owner->leftTargetChannel = d;
                }
                else
                {
                    owner->rightSourceChannel = i;
                    owner->rightTargetChannel = d;
                }

                ++found;
            }
        }

        owner->connectionChanged();
    }

    sendChangeMessage();
}

void MatrixData::setNumSourceChannels(int n)
{
    // The maps and peak arrays hold maxChannels entries, so this clamp keeps every loop up to the
    // count within them.
    n = juce::jlimit(1, maxChannels, n);

    if (n == numSourceChannels)
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        numSourceChannels = n;
        refreshSourceUseStates();
    }

    // Called once the lock is released, and only when the count really changed.
    if (owner != nullptr)
        owner->numSourceChannelsChanged();
}

void MatrixData::setNumDestinationChannels(int n)
{
    n = juce::jlimit(1, maxChannels, n);

    if (n != numDestinationChannels)
    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        numDestinationChannels = n;
        refreshSourceUseStates();
    }

    // Unlike the source side, the owner is told even when the count stays the same.
    if (owner != nullptr)
        owner->numDestinationChannelsChanged();
}

bool MatrixData::addConnection(int source, int destination)
{
    ReadWriteSpinLock::ScopedWriteLock sl(lock);

    const bool sourceOk = juce::isPositiveAndBelow(source, numSourceChannels);
    const bool destinationOk = juce::isPositiveAndBelow(destination, numDestinationChannels)
                               || (ownerIsRootChain() && (destination == 0 || destination == 1));

    if (! sourceOk || ! destinationOk)
        return false;

    channelConnections[(size_t) source] = destination;

    // Makes room for the new connection by dropping the others on the same side, even or odd. With
    // 0->0 and 1->1, adding 2->0 gives three, so source 0 is cleared and 1 and 2 remain.
    if (numAllowedConnections == 2 && getNumConnected(channelConnections) > 2)
    {
        for (int i = source & 1; i < numSourceChannels; i += 2)
            if (i != source)
                channelConnections[(size_t) i] = -1;
    }

    refreshSourceUseStates();
    return true;
}

// Same replacement rule as addConnection(), applied to the send map, but without the root chain's
// exception for destinations 0 and 1.
bool MatrixData::addSendConnection(int source, int destination)
{
    ReadWriteSpinLock::ScopedWriteLock sl(lock);

    if (! juce::isPositiveAndBelow(source, numSourceChannels) || ! juce::isPositiveAndBelow(destination, numDestinationChannels))
        return false;

    sendConnections[(size_t) source] = destination;

    if (numAllowedConnections == 2 && getNumConnected(sendConnections) > 2)
    {
        for (int i = source & 1; i < numSourceChannels; i += 2)
            if (i != source)
                sendConnections[(size_t) i] = -1;
    }

    refreshSourceUseStates();
    return true;
}

bool MatrixData::removeConnection(int source, int destination)
{
    ReadWriteSpinLock::ScopedWriteLock sl(lock);

    if (! juce::isPositiveAndBelow(source, numSourceChannels) || ! juce::isPositiveAndBelow(destination, numDestinationChannels))
        return false;

    channelConnections[(size_t) source] = -1;

    // Falls back to the straight connection of the same side when fewer than two are left. With
    // 0->0 and 3->1, removing source 3 connects 1->1 again.
    if (numAllowedConnections == 2 && getNumConnected(channelConnections) < 2)
        channelConnections[(size_t) (source & 1)] = source & 1;

    refreshSourceUseStates();
    return true;
}

bool MatrixData::removeSendConnection(int source, int destination)
{
    ReadWriteSpinLock::ScopedWriteLock sl(lock);

    if (! juce::isPositiveAndBelow(source, numSourceChannels) || ! juce::isPositiveAndBelow(destination, numDestinationChannels))
        return false;

    sendConnections[(size_t) source] = -1;

    if (numAllowedConnections == 2 && getNumConnected(sendConnections) < 2)
        sendConnections[(size_t) (source & 1)] = source & 1;

    refreshSourceUseStates();
    return true;
}

int MatrixData::getConnectionForSourceChannel(int source) const
{
    if (! juce::isPositiveAndBelow(source, numSourceChannels))
        return -1;

    // A destination the buffers lack reads as unconnected but stays stored, so it shows up again
    // when the destination count grows.
    const int d = channelConnections[(size_t) source];
    return juce::isPositiveAndBelow(d, numDestinationChannels) ? d : -1;
}

int MatrixData::getSendForSourceChannel(int source) const
{
    if (! juce::isPositiveAndBelow(source, numSourceChannels))
        return -1;

    const int d = sendConnections[(size_t) source];
    return juce::isPositiveAndBelow(d, numDestinationChannels) ? d : -1;
}

// The default is 0->0 and 1->1 with no sends. Peaks are cleared too, which clearAllConnections()
// does not do.
void MatrixData::resetConnections()
{
    channelConnections.fill(-1);
    sendConnections.fill(-1);
    channelConnections[0] = 0;
    channelConnections[1] = 1;
    sourcePeaks.fill(0.0f);
    targetPeaks.fill(0.0f);
    refreshSourceUseStates();
}

void MatrixData::clearAllConnections()
{
    channelConnections.fill(-1);
    sendConnections.fill(-1);
    refreshSourceUseStates();
}

void MatrixData::loadPreset(int presetCode)
{
    // Comes first, so an unknown code leaves the matrix empty.
    clearAllConnections();

    switch (presetCode)
    {
        // addConnection() refuses sources or destinations out of range: four sources and two
        // destinations give only 0->0 and 1->1. Where two connections are the limit, each later
        // pair replaces the earlier one, so four of each end as 2->2 and 3->3.
        case 10000:
            for (int i = 0; i < numSourceChannels; ++i)
                addConnection(i, i);
            break;
        case 10001: addConnection(0, 0); addConnection(1, 1); break;
        case 10002: addConnection(2, 2); addConnection(3, 3); break;
        case 10003: addConnection(4, 4); addConnection(5, 5); break;
        // Even sources go to 0 and odd ones to 1: 2->0, 3->1.
        case 10004:
            for (int i = 0; i < numSourceChannels; ++i)
                addConnection(i, i & 1);
            break;
        default: break;
    }
}

juce::ValueTree MatrixData::exportAsValueTree() const
{
    juce::ValueTree v(routingMatrixId());
    v.setProperty(numSourceChannelsId(), numSourceChannels, nullptr);

    for (int i = 0; i < numSourceChannels; ++i)
    {
        v.setProperty(connectionId(false, i), channelConnections[(size_t) i], nullptr);
        v.setProperty(connectionId(true, i), sendConnections[(size_t) i], nullptr);
    }

    return v;
}

// Must write the same properties in the same order as exportAsValueTree(). The count given to
// startNode() has to match the writes below: two sources make 1 + 2 * 2 = 5.
void MatrixData::writeState(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    // As vars, as the tree holds them: an int would pick the writer's bool.
    writer.startNode(routingMatrixId(), 1 + 2 * numSourceChannels);
    writer.writeProperty(numSourceChannelsId(), juce::var(numSourceChannels));

    for (int i = 0; i < numSourceChannels; ++i)
    {
        writer.writeProperty(connectionId(false, i), juce::var(channelConnections[(size_t) i]));
        writer.writeProperty(connectionId(true, i), juce::var(sendConnections[(size_t) i]));
    }

    writer.writeNumChildren(0);
}

void MatrixData::restoreFromValueTree(const juce::ValueTree& v)
{
    // A tree of another type leaves the current matrix untouched.
    if (v.getType() != routingMatrixId())
        return;

    // Clearing first leaves channels the tree does not mention unconnected. The source count must
    // be set before the loop below, which runs up to it.
    clearAllConnections();
    setNumSourceChannels(v.getProperty(numSourceChannelsId(), 2));

    // Presets read from XML carry numbers as text: accept integer text, nothing else.
    auto checked = [](const juce::var& value)
    {
        if (value.isString())
        {
            // Plain digits, as every stored matrix has them: read without the copies below.
            if (const auto d = readPlainDigits(value); d != notPlainDigits)
                return juce::isPositiveAndBelow(d, maxChannels) ? d : -1;

            // Reached by text such as " 3 ", which is trimmed and accepted. More than nine digits
            // are refused before the conversion to int could overflow.
            const auto s = value.toString().trim();
            const auto digits = s.startsWithChar('-') ? s.substring(1) : s;

            if (digits.isEmpty() || ! digits.containsOnly("0123456789") || digits.length() > 9)
                return -1;
        }
        else if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return -1;

        // A double loses its fraction, so 2.7 becomes 2. Negative or too large results become -1.
        const int d = (int) value;
        return juce::isPositiveAndBelow(d, maxChannels) ? d : -1;
    };

    // Writes the maps directly instead of through addConnection(), so a destination the buffers do
    // not have yet is kept, and the limit of two connections is not applied.
    for (int i = 0; i < numSourceChannels; ++i)
    {
        if (const auto* channel = v.getPropertyPointer(connectionId(false, i)))
            channelConnections[(size_t) i] = checked(*channel);

        if (const auto* send = v.getPropertyPointer(connectionId(true, i)))
            sendConnections[(size_t) i] = checked(*send);
    }

    refreshSourceUseStates();
}

// The values must cover the current channel count of the chosen side. While a writer holds the
// lock, this update is dropped instead of waited for.
void MatrixData::setGainValues(const float* values, bool isSource)
{
    ReadWriteSpinLock::ScopedTryRead sl(lock);

    if (! sl.ok())
        return;

    auto& peaks = isSource ? sourcePeaks : targetPeaks;
    const int n = isSource ? numSourceChannels : numDestinationChannels;
    const float threshold = getSilenceThreshold();

    // More than a shortcut: with both factors at 1 the formula below would yield the larger of old
    // and new value, so a peak could never fall. Here the new values are taken as they are.
    if (upDecayFactor == 1.0f && downDecayFactor == 1.0f)
    {
        for (int i = 0; i < n; ++i)
            peaks[(size_t) i] = values[i];

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float oldValue = peaks[(size_t) i];
        const float newValue = values[i];
        const float t = oldValue < newValue ? upDecayFactor : downDecayFactor;
        // t is the weight of the larger value. Rising from 0.2 to 1.0 with a factor of 0.5 gives
        // 0.6; falling from 1.0 to 0 with 0.9 gives 0.9.
        float peak = std::min(oldValue, newValue) * (1.0f - t) + std::max(oldValue, newValue) * t;

        // A decaying peak only approaches zero, so it is set to zero once below the threshold.
        if (peak < threshold)
            peak = 0.0f;

        peaks[(size_t) i] = peak;
    }
}

void MatrixData::setGainValuesFromBuffers(const juce::AudioSampleBuffer& input, const juce::AudioSampleBuffer& output,
                                          bool outputDiffers)
{
    // Skips all measuring while nobody listens; the peaks then keep their last values.
    if (! anyPeakListener)
        return;

    const int numSamples = std::min(input.getNumSamples(), output.getNumSamples());
    std::array<float, maxChannels> values {};

    auto measure = [&](const juce::AudioSampleBuffer& b)
    {
        values.fill(0.0f);

        for (int i = 0; i < std::min(b.getNumChannels(), maxChannels); ++i)
        {
            // Channels without a listener report zero, which spares the scan of their samples.
            if (peakListenerCounts[(size_t) i] == 0 || b.hasBeenCleared())
                continue;

            values[(size_t) i] = b.getMagnitude(i, 0, numSamples);
        }
    };

    measure(input);
    setGainValues(values.data(), true);

    // When the output is the same as the input, the values just measured serve for the targets
    // too.
    if (outputDiffers)
        measure(output);

    setGainValues(values.data(), false);
}

float MatrixData::getGainValue(int channel, bool isSource) const
{
    ReadWriteSpinLock::ScopedTryRead sl(lock);

    // A reader may briefly get 0 for a channel with signal while the matrix is being edited.
    if (! sl.ok())
        return 0.0f;

    const int n = isSource ? numSourceChannels : numDestinationChannels;

    if (! juce::isPositiveAndBelow(channel, n))
        return 0.0f;

    return isSource ? sourcePeaks[(size_t) channel] : targetPeaks[(size_t) channel];
}

// Counts listeners per channel, so two listeners on one channel must both be removed before it
// stops being measured. A channel listed twice counts twice.
void MatrixData::updatePeakListenerCounts(juce::Array<int>& channels, bool add)
{
    for (int c : channels)
    {
        if (! juce::isPositiveAndBelow(c, maxChannels))
            continue;

        auto& count = peakListenerCounts[(size_t) c];
        count = add ? count + 1 : std::max(0, count - 1);
    }

    anyPeakListener = false;

    for (int c : peakListenerCounts)
        anyPeakListener |= c != 0;

    // The caller's array comes back empty, so it must be filled again before the matching call
    // that removes the channels.
    channels.clearQuick();
}
} // namespace mivo
