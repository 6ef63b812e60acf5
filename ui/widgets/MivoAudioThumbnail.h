#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/spectrum/Spectrum2D.h"

#include <atomic>
#include <memory>

namespace mivo
{
/** The waveform display of audio files: one or two channels, given as script buffers or read
    from a file, drawn as filled paths through the look-and-feel hooks below.

    Small data is built on the caller's thread; larger data on the "Thumbnail Generator" thread,
    which reads files in chunks and checks between chunks whether it should stop, so that a
    rebuild or the destructor only ever waits for one chunk and never kills the thread.
    The thumbnail holds counted references to its buffers: replacing the audio elsewhere never
    frees samples a running build still reads.
*/
class MivoAudioThumbnail : public juce::Component, private juce::AsyncUpdater, public Spectrum2D::Holder
{
public:
    enum ColourIds
    {
        bgColour = 0,
        outlineColour = 1,
        fillColour = 2
    };

    /** How the waveform is built; the look-and-feel may answer other options. */
    struct RenderOptions
    {
        int displayMode = 0;
        float manualDownSampleFactor = -1.0f;
        int multithreadThreshold = 44100;
        bool drawHorizontalLines = false;
        bool scaleVertically = false;
        float displayGain = 1.0f;
        bool useRectList = false;
        int forceSymmetry = 0;
        bool dynamicOptions = false;

        /** Field by field: the bytes between the fields may hold anything. */
        bool operator==(const RenderOptions& other) const noexcept;
        bool operator!=(const RenderOptions& other) const noexcept { return ! (*this == other); }
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawThumbnailBackground(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                             juce::Rectangle<int> area);
        virtual void drawThumbnailPath(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                       const juce::Path& path);
        virtual void drawThumbnailRectList(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                           const juce::RectangleList<float>& rectangles);
        virtual void drawThumbnailText(juce::Graphics& g, MivoAudioThumbnail& thumbnail, const juce::String& text,
                                       juce::Rectangle<float> area);
        virtual void drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail& thumbnail, juce::Rectangle<float> area,
                                        int rangeIndex, juce::Colour rangeColour, bool rangeEnabled);
        virtual void drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& thumbnail, int xPosition);
        virtual RenderOptions getThumbnailRenderOptions(MivoAudioThumbnail& thumbnail,
                                                        const RenderOptions& defaultOptions);
    };

    /** The look installed on every thumbnail: the default hooks. */
    struct DefaultLookAndFeel : public juce::LookAndFeel_V3, public LookAndFeelMethods
    {
    };

    MivoAudioThumbnail();
    ~MivoAudioThumbnail() override;

    /** Samples read from a file per step of the loading thread. */
    static constexpr int readChunkSize = 65536;

    /** Shows the buffers (juce::VariantBuffer values; an undefined right one means mono). */
    void setBuffer(const juce::var& left, const juce::var& right, double newSampleRate = -1.0);

    /** Takes the reader over; its samples are read on the loading thread. -1: the reader's length. */
    void setReader(std::unique_ptr<juce::AudioFormatReader> newReader, juce::int64 numSamples = -1);

    void clear();

    /** Builds at once when forced or when the data is small, else on the loading thread. */
    void rebuildPaths(bool forceSynchronous = false);

    /** Stores the gain of the next build; a gain other than 1 switches vertical scaling off. */
    void setDisplayGain(float gain);
    void setDrawHorizontalLines(bool shouldDraw);
    bool isScalingVertically() const noexcept { return options.scaleVertically; }

    /** Pixels at the left and right edge drawn as disabled. */
    void setDisabledMargins(int leftX, int rightX);

    double getTotalLength() const noexcept { return lengthInSeconds; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The nearest sample around sampleIndex where the left channel changes its sign. */
    int getNearestZeroCrossing(int sampleIndex) const;

    /** The built outlines (component coordinates). */
    juce::Path getWaveformPath(bool left) const;

    /** The bars of display mode 1, made for the visible part when painted. */
    juce::RectangleList<float> getBars(bool left) const;

    /** The downsampled curve of display mode 1: one channel, or two for stereo data. */
    juce::AudioSampleBuffer getCurve() const;

    juce::var getLeftBuffer() const;
    juce::var getRightBuffer() const;

    /** True while the loading thread builds. */
    bool isBuilding() const { return loadingThread.isThreadRunning(); }

    /** The thread the last finished build ran on (empty for the message thread). */
    juce::String getLastBuildThreadName() const;

    /** Called on the message thread with the two channels after a file was read. */
    std::function<void(juce::var, juce::var)> onBufferRead;

    /** The spectrogram's opacity behind the waveform; 0 computes none. */
    void setSpectrumAlpha(float alpha);
    float getSpectrumAlpha() const noexcept { return spectrumAlpha; }
    juce::Image getSpectrum() const;
    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }

    /** A width x 150 picture of the buffer's first two channels. */
    static juce::Image createPreviewImage(const juce::AudioSampleBuffer& buffer, int width);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    RenderOptions options;

private:
    class LoadingThread : public juce::Thread
    {
    public:
        explicit LoadingThread(MivoAudioThumbnail& o) : juce::Thread("Thumbnail Generator"), owner(o) {}
        void run() override { owner.build([this] { return threadShouldExit(); }); }

    private:
        MivoAudioThumbnail& owner;
    };

    void handleAsyncUpdate() override;
    void build(const std::function<bool()>& shouldStop);
    void buildChannelPath(juce::Path& p, double physicalWidth, const float* data, int numSamples,
                          const RenderOptions& o, const std::function<bool()>& shouldStop) const;
    bool buildCurve(juce::AudioSampleBuffer& curve, bool isLeft, bool stereo, double physicalWidth, const float* data,
                    int numSamples, const std::function<bool()>& shouldStop) const;
    void buildVisibleCurve(bool isLeft, juce::Rectangle<int> area);
    void drawChannel(juce::Graphics& g, LookAndFeelMethods& l, bool enabled, bool isLeft, juce::Rectangle<int> area);
    void drawChannels(juce::Graphics& g, LookAndFeelMethods& l, bool enabled);

    /** The columns that can be seen: inside a viewport its view area, else the whole width. */
    juce::Range<int> getVisibleColumns() const;
    void queryOptions(bool always);
    void stopLoading();

    DefaultLookAndFeel laf;
    mutable juce::CriticalSection lock;
    LoadingThread loadingThread{ *this };
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 readerLength = 0;
    juce::var leftBuffer, rightBuffer, readLeft, readRight;
    juce::Path leftWaveform, rightWaveform;
    juce::RectangleList<float> leftPeaks, rightPeaks;
    juce::AudioSampleBuffer curveBuffer;
    bool curveUsesBars = false;
    std::atomic<float> spectrumAlpha{ 0.0f };
    Spectrum2D::Parameters::Ptr spectrumParameters;
    std::atomic<bool> spectrumDirty{ true };
    juce::Image spectrum;
    double sampleRate = 44100.0;
    double lengthInSeconds = 0.0;
    double buildWidth = 0.0;
    juce::Rectangle<int> buildBounds;
    int leftBound = -1, rightBound = -1;
    bool optionsQueried = false;
    std::atomic<bool> busy{ true }, rebuildPending{ false }, repaintPending{ false }, bufferReadPending{ false };
    juce::String lastBuildThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MivoAudioThumbnail)
};
} // namespace mivo
