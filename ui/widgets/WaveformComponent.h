#pragma once

#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "toolkit/notifications/SuspendableTimer.h"
#include "ui/widgets/RingBufferComponentBase.h"

#include <atomic>
#include <functional>

namespace mivo
{
class Processor;

/** The shape an oscillator, LFO or wave shaper produces, drawn as a line from the table its module
    hands out. Modules are broadcasters; a broadcaster's 30 ms updater rebuilds its displays only
    after a change. A display can also draw from a ring buffer that a broadcaster feeds. */
class WaveformComponent : public RingBufferComponentBase,
                          public SafeChangeListener
{
public:
    class Broadcaster : public SuspendableTimer::Manager
    {
    public:
        /** The 1 x 128 ring buffer that shows waveform 0 of its broadcaster. */
        class BroadcasterPropertyObject : public SimpleRingBuffer::PropertyObject
        {
        public:
            static constexpr int tableLength = 128;

            explicit BroadcasterPropertyObject(Broadcaster* b) : broadcaster(b) {}

            bool validateInt(const juce::Identifier& id, int& value) const override;
            void postProcessReadBuffer(juce::AudioSampleBuffer& b) override;
            juce::Path createPath(juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                  juce::Rectangle<float> targetBounds, double startValue) const override;

        private:
            juce::WeakReference<Broadcaster> broadcaster;
        };

        /** Rebuilds the displays at most every 30 ms, and only after a change. */
        class Updater : public SuspendableTimer,
                        public ComplexDataUIUpdaterBase::EventListener
        {
        public:
            static constexpr int intervalMs = 30;

            explicit Updater(Broadcaster& owner);
            ~Updater() override;

            void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var) override;
            void timerCallback() override;

            std::atomic<bool> changed { false };

        private:
            Broadcaster& parent;
        };

        Broadcaster();
        ~Broadcaster() override;

        /** Suspending stops the updater; resuming restarts it at the interval it had. */
        void setTimersSuspended(bool shouldBeSuspended) override;

        /** The module's current table of waveform index (its values, their count, and a
            normalisation factor that starts at 1). */
        virtual void getWaveformTable(int waveformIndex, const float** table, int& numValues, float& normalizeValue) = 0;
        virtual int getNumWaveforms() const { return 1; }

        /** Hands every waveform's table to the displays that show it and rebuilds them. */
        void updateWaveforms();

        /** Connects the updater to the data's events; a ring buffer also shows waveform 0. */
        void connectToComplexData(ComplexDataUIBase* data, bool shouldConnect);

        /** Marks the waveform as changed: the next tick rebuilds (the module calls it). */
        void markChanged() { updater.changed.store(true); }

        void addDisplay(WaveformComponent* c);
        void removeDisplay(WaveformComponent* c);

        std::function<float(float)> scaleFunction = [](float v) { return v; };
        bool interpolate = true;

        Updater& getWaveformUpdater() noexcept { return updater; }

    private:
        Updater updater { *this };
        juce::Array<juce::WeakReference<WaveformComponent>> displays;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Broadcaster)
    };

    /** A display of the module's waveform index; nothing is drawn unless the module is a
        broadcaster. */
    WaveformComponent(Processor* module = nullptr, int waveformIndex = 0);
    ~WaveformComponent() override;

    void setTableValues(const float* values, int numValues, float normalizeFactor);
    void setBypassed(bool shouldBeBypassed);
    void setUseOwnColours(bool shouldUseOwnColours) { useOwnColours = shouldUseOwnColours; repaint(); }

    void rebuildPath();
    void refresh() override;
    void resized() override { rebuildPath(); }
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(SafeChangeBroadcaster* b) override;

    /** Its own colours stand for the display ids. */
    juce::Colour getDefaultColour(int colourId) const override { return findColour(colourId); }

    int getWaveformIndex() const noexcept { return index; }
    bool isBypassed() const noexcept { return bypassed; }
    const juce::Path& getPath() const noexcept { return path; }
    Broadcaster* getBroadcaster() const { return broadcaster.get(); }

private:
    bool bypassed = false;
    int index = 0;
    juce::Path path;
    bool useOwnColours = false;
    juce::WeakReference<Processor> processor;
    const float* tableValues = nullptr;
    int tableLength = 0;
    float normalizeValue = 1.0f;
    juce::WeakReference<Broadcaster> broadcaster;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WaveformComponent)
};
} // namespace mivo
