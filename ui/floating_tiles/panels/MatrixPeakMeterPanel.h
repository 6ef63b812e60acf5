#pragma once

#include "controller/ControlledObject.h"
#include "modules/core/RoutableProcessor.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"
#include "ui/widgets/MatrixPeakMeter.h"

#include <array>

namespace mivo
{
/** "MatrixPeakMeter": the channel peaks of a routable module's routing matrix as bars or LED
    segments with falling maximum markers. The panel sets the matrix's smoothing from decay
    times, picks and orders the channels and bends the values with a power curve; the drawing
    is the meter widget's look-and-feel interface. */
class MatrixPeakMeterPanel : public PanelWithProcessorConnection
{
public:
    enum SpecialPanelIds
    {
        SegmentLedSize = PanelWithProcessorConnection::numSpecialPanelIds,
        UseSourceChannels,
        ChannelIndexes,
        UpDecayTime,
        DownDecayTime,
        SkewFactor,
        PaddingSize,
        ShowMaxPeak,
        numSpecialPanelIds
    };

    /** The meter itself: reads the matrix on the pooled UI timer and repaints on a change. */
    class InternalComp : public MatrixPeakMeter,
                         public ControlledObject,
                         public PooledUIUpdater::SimpleTimer,
                         public MatrixPeakMeter::LookAndFeelMethods
    {
    public:
        static constexpr int holdRefreshes = 40;
        static constexpr float changeThreshold = 0.001f;

        InternalComp(MainController* mc, RoutableProcessor::MatrixData* matrix);
        ~InternalComp() override;

        /** Unregisters the old channels from the matrix's display counters, then registers these. */
        void setChannelIndexes(const juce::Array<int>& indexes);
        const juce::Array<int>& getChannelIndexes() const noexcept { return channelIndexes; }

        void setUseSourceChannels(bool shouldUse) noexcept { useSourceChannels = shouldUse; }
        void setSkewFactor(float s) noexcept { skew = s; }
        void setSegmentLedSize(float s) noexcept { segmentSize = s; }
        void setPaddingSize(float p) noexcept { padding = p; }
        void setShowMaxPeak(bool shouldShow) noexcept { showMax = shouldShow; }

        /** One refresh: reads the peaks; repaints when something moved. */
        void refreshPeaks();
        void timerCallback() override;
        void paint(juce::Graphics& g) override;

        int getNumChannels() const noexcept { return numChannels; }
        float getPeak(int i) const { return juce::isPositiveAndBelow(i, maxMeterChannels) ? values[(size_t) i] : 0.0f; }
        float getMaxPeak(int i) const { return juce::isPositiveAndBelow(i, maxMeterChannels) ? maxPeaks[(size_t) i] : 0.0f; }

    private:
        static constexpr int maxMeterChannels = RoutableProcessor::maxChannels;

        juce::WeakReference<RoutableProcessor::MatrixData> matrix;
        bool useSourceChannels = true;
        int numChannels = 0;
        float skew = 1.0f;
        float segmentSize = 0.0f;
        float padding = 1.0f;
        bool showMax = true;
        std::array<float, maxMeterChannels> values {};
        std::array<float, maxMeterChannels> maxPeaks {};
        std::array<int, maxMeterChannels> holdCounters {};
        juce::Array<int> channelIndexes;
    };

    explicit MatrixPeakMeterPanel(FloatingTile* parent);
    ~MatrixPeakMeterPanel() override;

    juce::Identifier getPanelTypeId() const override { return "MatrixPeakMeter"; }
    juce::Identifier getProcessorTypeId() const override { return "RoutableProcessor"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    InternalComp* getMeter() const { return dynamic_cast<InternalComp*>(getContent()); }

private:
    float segmentLedSize = 0.0f;
    float upDecayTime = 1.0f;
    float downDecayTime = 1.0f;
    bool useSourceChannels = false;
    float skewFactor = 1.0f;
    float paddingSize = 1.0f;
    float showMaxPeak = 1.0f;
    juce::Array<int> channelIndexes;
};
} // namespace mivo
