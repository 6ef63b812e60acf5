#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/spectrum/Spectrum2D.h"

#include <memory>

namespace juce::dsp
{
class FFT;
}

namespace mivo::ScriptingObjects
{
/** Short-time Fourier analysis of script buffers: the input is cut into overlapping windowed
    chunks, script functions get the magnitudes and phases of each chunk and may change them, and
    with the inverse transform on the chunks are transformed back and overlap-added. */
class ScriptFFT : public ConstScriptingObject,
                  public Spectrum2D::Holder
{
public:
    static constexpr int maxChannels = 16;
    static constexpr double maxOverlap = 0.99;

    /** The debugger's view of the spectrum images (ui/script_debug/FFTDebugComponent.h). */
    class FFTDebugComponent;

    explicit ScriptFFT(ScriptEngineOwner* owner);
    ~ScriptFFT() override;

    juce::Identifier getObjectName() const override { return "FFT"; }
    bool objectExists() const override { return true; }
    /** An FFTDebugComponent on the controller's pooled UI updater. */
    juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) override;
    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }

    void setWindowType(int type);
    void prepare(int powerOfTwoSize, int maxNumChannels);
    void setOverlap(double percentageOfOverlap);
    juce::var process(const juce::var& dataToProcess);
    void setMagnitudeFunction(const juce::var& f, bool convertToDecibels);
    void setPhaseFunction(const juce::var& f);
    void setEnableSpectrum2D(bool shouldBeEnabled) { spectrumEnabled = shouldBeEnabled; }
    void setEnableInverseFFT(bool shouldApply);

    bool isPrepared() const noexcept { return fftSize > 0; }
    int getFFTSize() const noexcept { return fftSize; }
    int getNumPreparedChannels() const noexcept { return channels.size(); }
    double getOverlap() const noexcept { return overlap; }
    /** The chunk step: never below one sample, so a tiny size at high overlap still ends. */
    int getHopSize() const noexcept;

    bool isSpectrumEnabled() const noexcept { return spectrumEnabled; }
    juce::Image getInputImage() const { return inputImage; }
    juce::Image getOutputImage() const { return outputImage; }

private:
    struct Wrapper;

    struct ChannelData
    {
        juce::VariantBuffer::Ptr work, inverse, magnitudes, phases;
    };

    void prepareAgainIfRequested();
    bool hasFunction(const WeakCallbackHolder& h) const { return h.isArmed() && getScriptProcessor() != nullptr; }
    void renderSpectrum(const juce::AudioSampleBuffer& source, juce::Image& target);
    void callWithChunk(WeakCallbackHolder& f, int numChannels, bool magnitudes, int offset);

    int windowType = 0;
    double overlap = 0.0;
    int fftSize = 0;
    int requestedSize = 0, requestedChannels = 0;
    double sampleRate = 0.0;
    bool decibels = false, inverseEnabled = false;
    std::atomic<bool> spectrumEnabled { false };

    WeakCallbackHolder magnitudeFunction, phaseFunction;

    juce::VariantBuffer::Ptr window;
    juce::Array<ChannelData> channels;
    std::unique_ptr<juce::dsp::FFT> fft;
    juce::Array<juce::var> outputs;

    Spectrum2D::Parameters::Ptr spectrumParameters;
    juce::AudioSampleBuffer spectrumSource;
    juce::Image inputImage, outputImage;

    ReadWriteSpinLock lock;
};
} // namespace mivo::ScriptingObjects
