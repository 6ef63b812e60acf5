/*
 * Lets a module route up to 16 source channels to destination channels through a matrix object it
 * holds by value. The matrix keeps the connections, sends, meter peaks and listener counts, and
 * has a pointer back to the module that contains it. Derived modules must implement the two
 * channel-count callbacks, while the connection callback is optional. Four channel indices, all -1
 * at first, sum up the routing for code that wants a stereo pair without asking the matrix. The
 * matrix can be saved and restored by itself, as it is a restorable object.
 */
#pragma once

#include "modules/core/Processor.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <array>

namespace mivo
{
/** The mix-in of modules that route several channels: owns the routing matrix and keeps its
    stereo summary (the two channels the render code processes). */
class RoutableProcessor
{
public:
    // Sizes all the per-channel arrays of the matrix, so valid channel indices are 0 to 15.
    static constexpr int maxChannels = 16;

    // Lives inside its RoutableProcessor, so the owner pointer stays valid for the whole life of
    // the matrix.
    class MatrixData : public RestorableObject,
                       public SafeChangeBroadcaster
    {
    public:
        explicit MatrixData(RoutableProcessor* owner);
        ~MatrixData() override;

        int getNumSourceChannels() const noexcept { return numSourceChannels; }
        int getNumDestinationChannels() const noexcept { return numDestinationChannels; }
        // Just stores the number: no lock is taken, and connections already made stay as they are.
        void setNumAllowedConnections(int n) noexcept { numAllowedConnections = n; }
        int getNumAllowedConnections() const noexcept { return numAllowedConnections; }
        ReadWriteSpinLock& getLock() noexcept { return lock; }

        void setNumSourceChannels(int n);
        void setNumDestinationChannels(int n);

        // The matrix has room for one destination per source in each of its two lists, so a source
        // can have one connection and, independently, one send.
        bool addConnection(int source, int destination);
        bool removeConnection(int source, int destination);
        bool addSendConnection(int source, int destination);
        bool removeSendConnection(int source, int destination);

        int getConnectionForSourceChannel(int source) const;
        int getSendForSourceChannel(int source) const;

        void resetConnections();
        void clearAllConnections();
        void loadPreset(int presetCode);

        // Peak meters ------------------------------------------------------------------------

        void setGainValues(const float* values, bool isSource);
        void setGainValuesFromBuffers(const juce::AudioSampleBuffer& input, const juce::AudioSampleBuffer& output,
                                      bool outputDiffers);
        float getGainValue(int channel, bool isSource) const;
        void updatePeakListenerCounts(juce::Array<int>& channels, bool add);
        bool anyChannelHasPeakListener() const noexcept { return anyPeakListener; }
        int getPeakListenerCount(int channel) const
        {
            // Channel 16 or -1 gives 0 instead of reading outside the array, so callers may pass
            // an unchecked index.
            return juce::isPositiveAndBelow(channel, maxChannels) ? peakListenerCounts[(size_t) channel] : 0;
        }

        void setDecayFactors(float up, float down) noexcept { upDecayFactor = up; downDecayFactor = down; }
        float getUpDecayFactor() const noexcept { return upDecayFactor; }
        float getDownDecayFactor() const noexcept { return downDecayFactor; }

        // Change this together with writeState(), whose bytes have to match this tree.
        juce::ValueTree exportAsValueTree() const override;

        /** The bytes of exportAsValueTree()'s tree, written without it. */
        void writeState(ValueTreeConverters::BinaryTreeWriter& writer) const;

        /** Stored destinations outside -1..15 are dropped (a preset must not address a channel
            the buffers do not have). */
        void restoreFromValueTree(const juce::ValueTree& v) override;

        // Held weakly: once the target is deleted, getTargetProcessor() returns null, so callers
        // must check it. The owner processor below is a plain pointer and is not reset that way;
        // whoever sets it must keep it valid or clear it.
        void setTargetProcessor(Processor* p) { targetProcessor = p; }
        Processor* getTargetProcessor() const { return targetProcessor.get(); }
        void setOwnerProcessor(Processor* p) noexcept { ownerProcessor = p; }
        Processor* getOwnerProcessor() const noexcept { return ownerProcessor; }

        /** Owner flags; the master effects set the second one. */
        bool ownerFlag1 = false;
        bool ownerFlag2 = false;

    private:
        void refreshSourceUseStates();
        bool ownerIsRootChain() const;
        int getNumConnected(const std::array<int, maxChannels>& list) const;

        int numAllowedConnections = -1;
        int numSourceChannels = 2;
        int numDestinationChannels = 2;
        bool anyPeakListener = false;
        float upDecayFactor = 1.0f;
        float downDecayFactor = 0.97f;
        // Mutable, so that const methods can take the lock too.
        mutable ReadWriteSpinLock lock;
        juce::WeakReference<Processor> targetProcessor;
        RoutableProcessor* owner;
        Processor* ownerProcessor = nullptr;

        std::array<int, maxChannels> peakListenerCounts {};
        std::array<float, maxChannels> sourcePeaks {};
        std::array<float, maxChannels> targetPeaks {};
        // Both lists are indexed by source channel. Their initial 0 is a real destination index,
        // not the -1 that stands outside the channel range.
        std::array<int, maxChannels> channelConnections {};
        std::array<int, maxChannels> sendConnections {};

        JUCE_DECLARE_WEAK_REFERENCEABLE(MatrixData)
    };

    // The matrix is built before the derived module exists, so the pure virtual callbacks below
    // cannot be reached from the MatrixData constructor.
    RoutableProcessor() : matrix(this) {}
    virtual ~RoutableProcessor() = default;

    virtual void numSourceChannelsChanged() = 0;
    virtual void numDestinationChannelsChanged() = 0;
    virtual void connectionChanged() {}

    MatrixData& getMatrix() noexcept { return matrix; }
    const MatrixData& getMatrix() const noexcept { return matrix; }

    int getLeftSourceChannel() const noexcept { return leftSourceChannel; }
    int getRightSourceChannel() const noexcept { return rightSourceChannel; }
    int getLeftTargetChannel() const noexcept { return leftTargetChannel; }
    int getRightTargetChannel() const noexcept { return rightTargetChannel; }

    /** Peak threshold below which a meter shows nothing (about -90 dB). */
    static float getSilenceThreshold() noexcept;

protected:
    // Before the matrix: its construction writes the summary.
    int leftSourceChannel = -1;
    int rightSourceChannel = -1;
    int leftTargetChannel = -1;
    int rightTargetChannel = -1;
    MatrixData matrix;

    friend class MatrixData;
};
} // namespace mivo
