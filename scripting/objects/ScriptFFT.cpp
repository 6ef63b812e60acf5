#include "scripting/objects/ScriptFFT.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "scripting/interpreter/data/ScriptMemory.h"
#include "toolkit/dsp/FFTHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace mivo::ScriptingObjects
{
namespace
{
juce::VariantBuffer::Ptr zeroed(int size)
{
    return new juce::VariantBuffer(size);
}

/** A one-channel audio buffer over the first numSamples samples of a script buffer. */
juce::AudioSampleBuffer view(juce::VariantBuffer& b, int numSamples)
{
    float* data = b.getWritePointer();
    return juce::AudioSampleBuffer(&data, 1, juce::jmin(numSamples, b.getSize()));
}

juce::VariantBuffer* inputChannel(const juce::var& data, int channel)
{
    if (auto* array = data.getArray())
        return VariantBufferHelpers::getBuffer((*array)[channel]);

    return channel == 0 ? VariantBufferHelpers::getBuffer(data) : nullptr;
}

/** Beyond this no analysis window makes sense, and the buffers alone take hundreds of megabytes. */
constexpr int largestSize = 1 << 22;

/** Whether the window and the channels' buffers (six transforms' worth each) can be had. */
bool buffersFit(int size, int numChannels)
{
    if (size <= 0)
        return true;

    const auto n = static_cast<size_t>(size);
    const auto numFloats = 2 * n + static_cast<size_t>(numChannels) * 6 * n;
    return ScriptMemory::mayAllocate(numFloats * sizeof(float));
}

int numInputChannels(const juce::var& data)
{
    if (auto* array = data.getArray())
        return array->size();

    return VariantBufferHelpers::isBuffer(data) ? 1 : 0;
}
} // namespace

struct ScriptFFT::Wrapper
{
    static ScriptFFT& self(ApiClass* o) { return *static_cast<ScriptFFT*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    static juce::var setWindowType(ApiClass* o, juce::var t) { self(o).setWindowType((int) t); return undefined(); }
    static juce::var prepare(ApiClass* o, juce::var size, juce::var ch) { self(o).prepare((int) size, (int) ch); return undefined(); }
    static juce::var setOverlap(ApiClass* o, juce::var v) { self(o).setOverlap((double) v); return undefined(); }
    static juce::var process(ApiClass* o, juce::var data) { return self(o).process(data); }
    static juce::var setMagnitudeFunction(ApiClass* o, juce::var f, juce::var db) { self(o).setMagnitudeFunction(f, (bool) db); return undefined(); }
    static juce::var setPhaseFunction(ApiClass* o, juce::var f) { self(o).setPhaseFunction(f); return undefined(); }
    static juce::var setEnableSpectrum2D(ApiClass* o, juce::var b) { self(o).setEnableSpectrum2D((bool) b); return undefined(); }
    static juce::var setEnableInverseFFT(ApiClass* o, juce::var b) { self(o).setEnableInverseFFT((bool) b); return undefined(); }
};

ScriptFFT::ScriptFFT(ScriptEngineOwner* owner)
    : ConstScriptingObject(owner, WindowType::numWindowTypes),
      magnitudeFunction(owner, this, juce::var(), 2),
      phaseFunction(owner, this, juce::var(), 2),
      window(zeroed(0)),
      spectrumParameters(new Spectrum2D::Parameters())
{
    addFunction1("setWindowType", Wrapper::setWindowType);
    addFunction2("prepare", Wrapper::prepare);
    addFunction1("setOverlap", Wrapper::setOverlap);
    addFunction1("process", Wrapper::process);
    addFunction2("setMagnitudeFunction", Wrapper::setMagnitudeFunction);
    addFunction1("setPhaseFunction", Wrapper::setPhaseFunction);
    addFunction1("setEnableSpectrum2D", Wrapper::setEnableSpectrum2D);
    addFunction1("setEnableInverseFFT", Wrapper::setEnableInverseFFT);

    // The constants keep the spelling scripts use ("BlackmanHarris"), not the display names.
    const char* names[] = { "Rectangle", "Triangle", "Hamming", "Hann", "BlackmanHarris", "Kaiser", "FlatTop" };

    for (int i = 0; i < WindowType::numWindowTypes; ++i)
        addConstant(names[i], i);
}

ScriptFFT::~ScriptFFT()
{
    magnitudeFunction.clear();
    phaseFunction.clear();
}

juce::Component* ScriptFFT::createPopupComponent(const juce::MouseEvent&, juce::Component*)
{
    auto* updater = getScriptProcessor() != nullptr && ownerAsProcessor != nullptr
                        ? ownerAsProcessor->getMainController()->getPooledUIUpdater()
                        : nullptr;
    return DebugPopupMaker<ScriptFFT, PooledUIUpdater*>::make(*this, updater);
}

int ScriptFFT::getHopSize() const noexcept
{
    return juce::jmax(1, juce::roundToInt((1.0 - overlap) * fftSize));
}

void ScriptFFT::prepareAgainIfRequested()
{
    if (requestedSize > 0 && requestedChannels > 0 && sampleRate > 0.0)
        prepare(requestedSize, requestedChannels);
}

void ScriptFFT::setWindowType(int type)
{
    windowType = type;
    spectrumParameters->setParameter(Spectrum2D::Parameters::Ids::WindowType, type, juce::dontSendNotification);
    prepareAgainIfRequested();
}

void ScriptFFT::prepare(int powerOfTwoSize, int maxNumChannels)
{
    // The size comes from a script: what the buffers take is counted in 64 bits, and a size
    // that could not be had is the script's error before anything is replaced.
    if (powerOfTwoSize > largestSize || ! buffersFit(powerOfTwoSize, juce::jlimit(1, maxChannels, maxNumChannels)))
        throw juce::String("FFT size " + juce::String(powerOfTwoSize) + " is too large (at most "
                           + juce::String(largestSize) + " and what the memory allows)");

    requestedSize = powerOfTwoSize;
    requestedChannels = maxNumChannels;
    sampleRate = 44100.0;

    if (powerOfTwoSize <= 0 || ! juce::isPowerOfTwo(powerOfTwoSize))
        return;

    const int n = powerOfTwoSize;
    const int order = juce::roundToInt(std::log2((double) n));

    auto newWindow = zeroed(2 * n);
    juce::FloatVectorOperations::fill(newWindow->getWritePointer(), 1.0f, n);
    applyWindow(windowType, newWindow->getWritePointer(), n, false);

    spectrumParameters->setParameter(Spectrum2D::Parameters::Ids::FFTSize, order, juce::dontSendNotification);
    spectrumParameters->fftSize.store(n);
    spectrumParameters->order.store(order);

    // Every buffer exists whichever functions are set, so a function set later always has one.
    juce::Array<ChannelData> newChannels;

    for (int c = 0; c < juce::jlimit(1, maxChannels, maxNumChannels); ++c)
        newChannels.add({ zeroed(2 * n), zeroed(2 * n), zeroed(n), zeroed(n) });

    auto newFFT = std::make_unique<juce::dsp::FFT>(order);

    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    window = newWindow;
    channels.swapWith(newChannels);
    fft = std::move(newFFT);
    fftSize = n;
}

void ScriptFFT::setOverlap(double percentageOfOverlap)
{
    overlap = juce::jlimit(0.0, maxOverlap, percentageOfOverlap);
    const int factor = juce::nextPowerOfTwo(juce::jmax(1, (int) (1.0 / (1.0 - overlap))));
    spectrumParameters->oversamplingFactor.store(factor);
}

void ScriptFFT::setMagnitudeFunction(const juce::var& f, bool convertToDecibels)
{
    if (! f.isObject())
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        decibels = convertToDecibels;
        magnitudeFunction = WeakCallbackHolder(getScriptProcessor(), this, f, 2);
        magnitudeFunction.keepCallableAlive();
    }

    prepareAgainIfRequested();
}

void ScriptFFT::setPhaseFunction(const juce::var& f)
{
    if (! f.isObject())
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        phaseFunction = WeakCallbackHolder(getScriptProcessor(), this, f, 2);
        phaseFunction.keepCallableAlive();
    }

    prepareAgainIfRequested();
}

void ScriptFFT::setEnableInverseFFT(bool shouldApply)
{
    if (shouldApply == inverseEnabled)
        return;

    inverseEnabled = shouldApply;
    prepareAgainIfRequested();
}

void ScriptFFT::renderSpectrum(const juce::AudioSampleBuffer& source, juce::Image& target)
{
    Spectrum2D spectrum(this, source);
    const auto frames = spectrum.createSpectrumBuffer();
    target = frames.getNumSamples() > 0 ? spectrum.createSpectrumImage(frames) : juce::Image();
}

void ScriptFFT::callWithChunk(WeakCallbackHolder& f, int numChannels, bool magnitudes, int offset)
{
    juce::var data;

    if (numChannels == 1)
        data = juce::var(magnitudes ? channels.getReference(0).magnitudes.get() : channels.getReference(0).phases.get());
    else
    {
        juce::Array<juce::var> list;

        for (int c = 0; c < numChannels; ++c)
            list.add(juce::var(magnitudes ? channels.getReference(c).magnitudes.get() : channels.getReference(c).phases.get()));

        data = juce::var(list);
    }

    const juce::var args[2] = { data, offset };
    const auto r = f.callSync(args, 2);

    if (r.failed())
        throw r.getErrorMessage();
}

juce::var ScriptFFT::process(const juce::var& dataToProcess)
{
    const int numChannels = numInputChannels(dataToProcess);
    auto* first = numChannels > 0 ? inputChannel(dataToProcess, 0) : nullptr;

    if (spectrumEnabled && first != nullptr)
    {
        spectrumSource.setSize(numChannels, first->getSize());
        spectrumSource.clear();

        for (int c = 0; c < numChannels; ++c)
            if (auto* b = inputChannel(dataToProcess, c))
                spectrumSource.copyFrom(c, 0, b->getReadPointer(), juce::jmin(b->getSize(), first->getSize()));

        renderSpectrum(spectrumSource, inputImage);
    }

    ReadWriteSpinLock::ScopedReadLock sl(lock);

    const bool withMagnitudes = hasFunction(magnitudeFunction);
    const bool withPhases = hasFunction(phaseFunction);

    // Before the first prepare there is nothing to analyse with, and input that is no buffer has nothing to analyse.
    if ((! withMagnitudes && ! withPhases) || fft == nullptr || first == nullptr || first->getSize() == 0)
        return juce::var();

    const int n = fftSize;
    const int hop = getHopSize();
    const int numSamples = first->getSize();
    const int numAnalysed = juce::jmin(numChannels, channels.size());

    juce::var result;
    outputs.clearQuick();

    if (inverseEnabled)
    {
        for (int c = 0; c < numChannels; ++c)
            outputs.add(juce::var(zeroed(numSamples).get()));

        result = numChannels == 1 ? outputs[0] : juce::var(outputs);
    }

    const float* windowData = window->getReadPointer();

    for (int offset = 0; offset < numSamples; offset += hop)
    {
        for (int c = 0; c < numAnalysed; ++c)
        {
            auto& ch = channels.getReference(c);
            auto* work = ch.work->getWritePointer();
            juce::FloatVectorOperations::clear(work, 2 * n);

            if (auto* in = inputChannel(dataToProcess, c))
                if (const int numToCopy = juce::jmin(n, in->getSize() - offset); numToCopy > 0)
                    juce::FloatVectorOperations::copy(work, in->getReadPointer() + offset, numToCopy);

            // The first chunk keeps its first half unwindowed: its start is the signal's start.
            const int windowStart = offset == 0 ? n / 2 : 0;
            juce::FloatVectorOperations::multiply(work + windowStart, windowData + windowStart, n - windowStart);

            fft->performRealOnlyForwardTransform(work, false);

            // Only what a callback or the inverse reads: the phases cost an atan2 per bin.
            auto complex = view(*ch.work, 2 * n);

            if (withPhases || inverseEnabled)
            {
                auto phases = view(*ch.phases, n);
                toPhases(complex, phases);
            }

            if (withMagnitudes || inverseEnabled)
            {
                auto magnitudes = view(*ch.magnitudes, n);
                toMagnitudes(complex, magnitudes);
                scaleFrequencyOutput(magnitudes, decibels, false);
            }
        }

        if (withMagnitudes)
            callWithChunk(magnitudeFunction, numAnalysed, true, offset);

        if (withPhases)
            callWithChunk(phaseFunction, numAnalysed, false, offset);

        if (! inverseEnabled)
            continue;

        for (int c = 0; c < numAnalysed; ++c)
        {
            auto& ch = channels.getReference(c);
            auto magnitudes = view(*ch.magnitudes, n);
            auto phases = view(*ch.phases, n);
            auto inverse = view(*ch.inverse, 2 * n);

            scaleFrequencyOutput(magnitudes, decibels, true);
            toComplex(phases, magnitudes, inverse);
            fft->performRealOnlyInverseTransform(ch.inverse->getWritePointer());

            auto* out = VariantBufferHelpers::getBuffer(outputs[c]);
            const int numToAdd = juce::jmin(numSamples - offset, 2 * n);
            juce::FloatVectorOperations::add(out->getWritePointer() + offset, ch.inverse->getReadPointer(), numToAdd);
        }
    }

    if (spectrumEnabled && ! outputs.isEmpty())
    {
        auto* out = VariantBufferHelpers::getBuffer(outputs[0]);
        auto source = view(*out, out->getSize());
        renderSpectrum(source, outputImage);
    }

    return result;
}
} // namespace mivo::ScriptingObjects
