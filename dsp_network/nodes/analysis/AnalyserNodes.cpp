/*
 * Supplies the buffer settings and drawings of a spectrum, a waveform and a stereo analyser. A
 * property write is stored, and a size change goes on to the ring buffer, which comes back through
 * validateInt to correct the numbers. For the spectrum, transformReadBuffer has to turn the read
 * data into magnitudes before createPath draws them, while the oscilloscope draws the samples
 * themselves. Both drawings copy the read buffer under its data lock and build the path from the
 * copy. The FFT keeps its window, transform and smoothing history between reads and renews them
 * when the length changes.
 */
#include "dsp_network/nodes/analysis/AnalyserNodes.h"

#include "toolkit/dsp/FFTHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::analyse::Helpers
{
namespace
{
const juce::Identifier bufferLengthId = mivo::IdentifierTable::get("BufferLength");
const juce::Identifier numChannelsId = mivo::IdentifierTable::get("NumChannels");
const juce::Identifier windowTypeId = mivo::IdentifierTable::get("WindowType");
const juce::Identifier decibelRangeId = mivo::IdentifierTable::get("DecibelRange");
const juce::Identifier usePeakDecayId = mivo::IdentifierTable::get("UsePeakDecay");
const juce::Identifier useDecibelScaleId = mivo::IdentifierTable::get("UseDecibelScale");
const juce::Identifier yGammaId = mivo::IdentifierTable::get("YGamma");
const juce::Identifier decayId = mivo::IdentifierTable::get("Decay");
const juce::Identifier useLogarithmicFreqAxisId = mivo::IdentifierTable::get("UseLogarithmicFreqAxis");

constexpr int defaultLength = 8192;

// Corrects the value in place and returns false if it had to change: 100 in the range 128 to 65536
// becomes 128 and false.
bool clampTo(int& value, int lo, int hi)
{
    const int v = juce::jlimit(lo, hi, value);
    const bool ok = v == value;
    value = v;
    return ok;
}

bool force(int& value, int fixed)
{
    const bool ok = value == fixed;
    value = fixed;
    return ok;
}
} // namespace

//==============================================================================
AnalyserProperties::AnalyserProperties(mivo::SimpleRingBuffer::WriterBase* w, int id) : PropertyObject(w), typeId(id) {}

void AnalyserProperties::setProperty(const juce::Identifier& id, const juce::var& value)
{
    // The raw request is stored before validation, so this set can hold 3000 while the FFT buffer
    // gets 4096 samples.
    properties.set(id, value);

    const bool isSize = id == bufferLengthId || id == numChannelsId;

    if (! isSize || (int) value <= 0)
        return;

    if (auto* b = getRingBuffer())
    {
        const auto& w = b->getWriteBuffer();
        // The dimension that isn't being set is taken from the write buffer, so a new length keeps
        // the channel count and the other way round.
        const int length = id == bufferLengthId ? (int) value : w.getNumSamples();
        const int channels = id == numChannelsId ? (int) value : w.getNumChannels();
        b->resizeBuffer(channels, length);
    }
}

juce::var AnalyserProperties::getProperty(const juce::Identifier& id) const
{
    return properties[id];
}

void AnalyserProperties::initialiseForBuffer(mivo::SimpleRingBuffer& b)
{
    const auto& w = b.getWriteBuffer();
    // Asking for the size the buffer already has looks redundant, but it puts that size through
    // the newly attached object's validateInt.
    b.resizeBuffer(w.getNumChannels(), w.getNumSamples());
}

//==============================================================================
FFT::FFT(mivo::SimpleRingBuffer::WriterBase* w) : AnalyserProperties(w, typeId)
{
    // Copies the member defaults into the stored set. During this constructor the virtual call
    // resolves to FFT::getProperty, which reports 8192 as the length if no buffer is attached.
    for (const auto& id : { bufferLengthId, windowTypeId, decibelRangeId, usePeakDecayId, useDecibelScaleId, yGammaId, decayId,
                            useLogarithmicFreqAxisId })
        properties.set(id, getProperty(id));
}

bool FFT::validateInt(const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
    {
        const int original = value;
        // Both limits are powers of two, so rounding up after clamping can't leave the range: 3000
        // becomes 4096, 500 becomes 1024 and 40000 becomes 32768.
        value = juce::nextPowerOfTwo(juce::jlimit(1024, 32768, value));
        return value == original;
    }

    if (id == numChannelsId)
        return force(value, 1);

    return PropertyObject::validateInt(id, value);
}

juce::var FFT::getProperty(const juce::Identifier& id) const
{
    if (id == bufferLengthId)
    {
        // The length comes from the buffer rather than the stored set, so callers see the
        // validated size.
        auto* b = getRingBuffer();
        return b != nullptr ? b->getWriteBuffer().getNumSamples() : defaultLength;
    }

    if (id == windowTypeId)
        return mivo::getWindowTypeName(windowType);

    if (id == decibelRangeId)
        return juce::Array<juce::var> { decibelMin, decibelMax };

    if (id == usePeakDecayId)
        return usePeakDecay;

    if (id == useDecibelScaleId)
        return useDecibelScale;

    if (id == yGammaId)
        return yGamma;

    if (id == decayId)
        return decay;

    if (id == useLogarithmicFreqAxisId)
        return useLogarithmicFreqAxis;

    return AnalyserProperties::getProperty(id);
}

void FFT::postContentChange()
{
    if (auto* b = getRingBuffer())
        b->postContentChange();
}

void FFT::setProperty(const juce::Identifier& id, const juce::var& value)
{
    if (id == windowTypeId)
    {
        const auto name = value.toString();

        // A name that matches no available type leaves the window as it is.
        for (auto t : mivo::getAvailableWindowTypes())
        {
            if (mivo::getWindowTypeName(t) == name && t != windowType)
            {
                windowType = t;
                postContentChange();
                // Before the first transform windowSize is 0 and this does nothing;
                // transformReadBuffer then builds the table with the new type.
                computeWindow(windowSize);
            }
        }
    }
    else if (id == decibelRangeId)
    {
        if (auto* a = value.getArray(); a != nullptr && a->size() >= 2)
        {
            const float lo = (float) (*a)[0];
            // Keeps the limits in order for the clamp in mapY. A range of -20 to -60 becomes -20
            // to -20, and equal limits switch the decibel mapping off there.
            const float hi = juce::jmax(lo, (float) (*a)[1]);

            if (lo != decibelMin || hi != decibelMax)
            {
                decibelMin = lo;
                decibelMax = hi;
                postContentChange();
            }
        }
    }
    else if (id == usePeakDecayId)
        usePeakDecay = (bool) value;
    else if (id == useDecibelScaleId)
    {
        if ((bool) value != useDecibelScale)
        {
            useDecibelScale = (bool) value;
            postContentChange();
        }
    }
    else if (id == yGammaId)
        yGamma = juce::jlimit(0.1f, 32.0f, (float) value);
    else if (id == decayId)
        decay = juce::jlimit(0.0f, 0.99999f, (float) value);
    else if (id == useLogarithmicFreqAxisId)
    {
        if ((bool) value != useLogarithmicFreqAxis)
        {
            useLogarithmicFreqAxis = (bool) value;
            postContentChange();
        }
    }

    // The stored set receives the unclamped value, but getProperty answers from the members, so a
    // gamma of 50 reads back as 32.
    AnalyserProperties::setProperty(id, value);
}

void FFT::initialiseForBuffer(mivo::SimpleRingBuffer& b)
{
    const int length = properties.contains(bufferLengthId) ? (int) properties[bufferLengthId] : defaultLength;
    b.resizeBuffer(1, length > 0 ? length : defaultLength);
}

void FFT::computeWindow(int n)
{
    // The window must already hold at least n floats; 0 means that none has been allocated yet.
    if (n <= 0)
        return;

    juce::FloatVectorOperations::fill(window.get(), 1.0f, n);
    mivo::applyWindow(windowType, window.get(), n, true);
}

void FFT::transformReadBuffer(juce::AudioBuffer<float>& b)
{
    const int n = b.getNumSamples();

    // Data that can't be transformed is left as it was, without touching the smoothing history.
    if (n < 4 || ! juce::isPowerOfTwo(n) || b.getNumChannels() < 1)
        return;

    // The same entry stands for another frequency at another length, so the history restarts from
    // zero instead of blending unrelated bins. lastValuesClear saves clearing a history that is
    // still all zero.
    if (lastValues.getNumSamples() != n)
    {
        lastValues.setSize(1, n, true, true);

        if (! lastValuesClear)
        {
            lastValues.clear();
            lastValuesClear = true;
        }
    }

    if (windowSize != n)
    {
        window.allocate((size_t) (2 * n), true);
        windowSize = n;
        computeWindow(n);
    }

    const int order = juce::roundToInt(std::log2((double) n));

    if (fft == nullptr || fft->getSize() != n)
        fft = std::make_unique<juce::dsp::FFT>(order);

    // The real-only transform works in place and needs 2n floats: n windowed samples go in, and
    // interleaved real and imaginary parts come out. Because this happens in work, b can be
    // overwritten while the bins are read.
    work.setSize(2, 2 * n, false, false, true);
    work.clear();

    float* data = work.getWritePointer(0);
    juce::FloatVectorOperations::copy(data, b.getReadPointer(0), n);
    juce::FloatVectorOperations::multiply(data, window.get(), n);
    fft->performRealOnlyForwardTransform(data, true);

    float* out = b.getWritePointer(0);
    out[0] = 0.0f;
    out[1] = 0.0f;

    // Bin k goes to entry k - 1 (the display has always been one bin to the left).
    for (int k = 1; k < n / 2; ++k)
    {
        const float re = data[2 * k], im = data[2 * k + 1];
        out[k - 1] = std::sqrt(re * re + im * im);
    }

    // Removes the growth with transform length: without a window, a sine of amplitude 1 centred on
    // a bin has magnitude n/2, which becomes 0.5.
    juce::FloatVectorOperations::multiply(out, 1.0f / (float) n, n);

    float* last = lastValues.getWritePointer(0);

    for (int i = 0; i < n; ++i)
    {
        const float v = out[i], p = last[i];
        // Peak mode follows a rise at once and only slows the fall, while the other mode averages
        // both ways. With decay 0.7, an old value of 1.0 and a new 0.2, peak mode gives 0.7 and
        // averaging 0.76. setProperty keeps decay below 1, so old values fade.
        const float smoothed = usePeakDecay ? (v > p ? v : decay * p) : (1.0f - decay) * v + decay * p;
        out[i] = smoothed;
        last[i] = smoothed;
    }

    lastValuesClear = false;
}

float FFT::mapY(float v, float height) const noexcept
{
    // Equal limits would divide by zero below, so the value is then mapped linearly.
    if (useDecibelScale && decibelMin != decibelMax)
    {
        // Zero has no logarithm and counts as -100 dB. A value of 0.1 is -20 dB, which in a range
        // of -50 to 0 becomes 0.6, and with gamma 1 and height 100 gives y = 40.
        float d = v > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(v)) : -100.0f;
        d = juce::jlimit(decibelMin, decibelMax, d);
        v = (d - decibelMin) / (decibelMax - decibelMin);
    }

    return height * (1.0f - std::pow(juce::jmax(0.0f, v), yGamma));
}

juce::Path FFT::createPath(juce::Rectangle<float> area) const
{
    juce::Path p;
    auto* b = getRingBuffer();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Both mappings between frequency and pixels use the width less 5, which has to stay positive
    // because binAt divides by it.
    if (b == nullptr || w <= 5.0f)
        return p;

    std::vector<float> values;

    {
        // The lock is held just for the copy, so building the path doesn't keep the writer
        // waiting.
        mivo::ReadWriteSpinLock::ScopedReadLock sl(b->getDataLock());
        const auto& rb = b->getReadBuffer();

        if (rb.getNumChannels() < 1 || rb.getNumSamples() < 4)
            return p;

        values.assign(rb.getReadPointer(0), rb.getReadPointer(0) + rb.getNumSamples());
    }

    const int n = (int) values.size();
    const double sr = b->getSampleRate() > 0.0 ? b->getSampleRate() : 44100.0;
    // Bins at and above n/2 - 1 hold no spectrum (they keep the input).
    const int lastBin = n / 2 - 2;

    // The factor 1000 is the span from 20 Hz to 20 kHz. With x = 0, 20 Hz lands at 2.5 and 20 kHz
    // at w - 2.5; lower bins get positions further left, even negative ones.
    auto xOf = [&](int i) { return (float) (std::log((double) i * sr / (double) n / 20.0) / std::log(1000.0)) * (x + w - 5.0f) + 2.5f; };

    // This point draws nothing but extends the path's bounds to the top of the area; the outline
    // itself starts at the next one.
    p.startNewSubPath(x, y);
    p.startNewSubPath(x, h);

    float lastMid = x;
    bool hasMid = false;

    // Low bins lie far apart on a logarithmic axis, so this loop goes bin by bin until neighbours
    // are closer than 2 pixels. The loop after it then goes by pixels and merges bins.
    for (int i = 1; i < n - 1 && i + 1 <= lastBin;)
    {
        const float x1 = xOf(i);
        const float x2 = juce::jmax(xOf(i + 1), x1 + 1.0f);

        if (x2 - x1 < 2.0f)
            break;

        const float mid = x1 + (x2 - x1) / 2.0f;

        // Skips bins left of the area. With 8192 samples at 44100 Hz, x = 0 and w = 505, bins 1 to
        // 3 have negative midpoints and the curve starts at bin 4, near x = 16.
        if (mid > 0.0f)
        {
            const float y1 = mapY(values[(size_t) i], h), y2 = mapY(values[(size_t) i + 1], h);

            if (x2 - x1 > 4.0f && std::abs(y1 - y2) > 2.0f)
                p.quadraticTo(x1, y1, x2, y2);
            else
                p.lineTo(mid, y1);

            lastMid = mid;
            hasMid = true;
            // The curve above ends at bin i + 1, so the next segment starts after that pair.
            i += 2;
        }
        else
        {
            i += 1;
        }
    }

    for (float px = hasMid ? lastMid : x; px < w; px += 2.0f)
    {
        // For an area starting at x = 0 this is the inverse of xOf, so the two parts of the curve
        // share one frequency axis.
        auto binAt = [&](float pos) { return juce::roundToInt(20.0 * std::pow(1000.0, (pos - 2.5) / (w - 5.0)) / sr * n); };
        const int lo = juce::jlimit(1, lastBin, binAt(px));
        // Taking lo as the lower limit leaves at least one bin in the range, so the average below
        // never divides by zero.
        const int hi = juce::jlimit(lo, lastBin, binAt(px + 2.0f));

        float sum = 0.0f, peak = 0.0f;

        for (int i = lo; i <= hi; ++i)
        {
            sum += values[(size_t) i];
            peak = juce::jmax(peak, values[(size_t) i]);
        }

        // The average alone would flatten a narrow peak and the peak alone would exaggerate noise.
        // Values of 0.1, 0.1 and 0.4 have mean 0.2 and peak 0.4, which gives 0.3.
        const float v = 0.5f * sum / (float) (hi - lo + 1) + 0.5f * peak;
        p.lineTo(px, mapY(v, h));
    }

    // Runs down to the bottom edge so that closing the path makes a shape that can be filled.
    p.lineTo(w, h);
    p.closeSubPath();
    return p;
}

//==============================================================================
Oscilloscope::Oscilloscope(mivo::SimpleRingBuffer::WriterBase* w) : AnalyserProperties(w, typeId)
{
    // Written straight into the set, because setProperty would also resize an attached buffer.
    properties.set(bufferLengthId, defaultLength);
    properties.set(numChannelsId, 1);
}

bool Oscilloscope::validateInt(const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
        return clampTo(value, 128, 65536);

    if (id == numChannelsId)
        return clampTo(value, 1, 2);

    return PropertyObject::validateInt(id, value);
}

void Oscilloscope::initialiseForBuffer(mivo::SimpleRingBuffer& b)
{
    const auto& w = b.getWriteBuffer();
    // An existing size is kept and offered for validation; only an empty dimension gets a default.
    b.resizeBuffer(w.getNumChannels() > 0 ? w.getNumChannels() : 1, w.getNumSamples() > 0 ? w.getNumSamples() : defaultLength);
}

juce::Path Oscilloscope::createPath(juce::Rectangle<float> area) const
{
    juce::Path result;
    auto* b = getRingBuffer();

    if (b == nullptr)
        return result;

    juce::AudioBuffer<float> data;

    {
        mivo::ReadWriteSpinLock::ScopedReadLock sl(b->getDataLock());
        data.makeCopyOf(b->getReadBuffer());
    }

    const int channels = juce::jmin(2, data.getNumChannels());
    const int n = data.getNumSamples();

    if (channels < 1 || n < 1)
        return result;

    // An area smaller than the margins would give a negative size; made zero here, it counts as
    // empty and skips the scaling below.
    auto positive = [](juce::Rectangle<float> r) { return r.withWidth(juce::jmax(0.0f, r.getWidth())).withHeight(juce::jmax(0.0f, r.getHeight())); };

    for (int c = 0; c < channels; ++c)
    {
        // In an area 100 high, two channels get stripes 46 high, starting 2 and 52 below its top.
        const auto target = channels == 2 ? positive({ area.getX() + 2.0f, area.getY() + 2.0f + c * area.getHeight() / 2.0f,
                                                       area.getWidth() - 4.0f, area.getHeight() / 2.0f - 4.0f })
                                          : positive(area.reduced(2.0f));
        const float* s = data.getReadPointer(c);
        const int width = juce::jmax(1, juce::roundToInt(target.getWidth()));
        // One block covers about two pixels: 8192 samples over 400 pixels give a step of 40. Over
        // 100 pixels the step is 164, which passes the limit of 100 and adds the minima.
        const int step = juce::jmax(1, 2 * juce::roundToInt((float) n / (float) width));

        juce::Path p;
        // The points at 1 and -1 draw nothing but set the height of the bounds, so scaleToFit
        // doesn't blow a quiet signal up to the full stripe.
        p.startNewSubPath(0.0f, 1.0f);
        p.startNewSubPath(0.0f, -1.0f);
        p.startNewSubPath(0.0f, 0.0f);

        for (int start = 0; start < n; start += step)
        {
            const int num = juce::jmin(step, n - start);
            float m = juce::FloatVectorOperations::findMaximum(s + start, num);

            // When minima are drawn too, the upper edge stays on or above the centre line and the
            // lower edge on or below it, so they can't cross.
            if (step > 100)
                m = juce::jmax(0.0f, m);

            // The sign is flipped because y grows downwards on screen.
            p.lineTo((float) start, -m);
        }

        if (step > 100)
        {
            // Goes back from the last, possibly shorter block, so both edges form one outline.
            // With n = 1000 and a step of 164 it starts at 984 and covers 16 samples.
            for (int start = ((n - 1) / step) * step; start >= 0; start -= step)
            {
                const int num = juce::jmin(step, n - start);
                p.lineTo((float) start, -juce::jmin(0.0f, juce::FloatVectorOperations::findMinimum(s + start, num)));
            }
        }

        // Stretches the bounds to the last sample, as the last block usually starts before it and
        // the scaling would otherwise shift the time axis.
        p.lineTo((float) (n - 1), 0.0f);

        if (! target.isEmpty())
            p.scaleToFit(target.getX(), target.getY(), target.getWidth(), target.getHeight(), false);

        result.addPath(p);
    }

    return result;
}

//==============================================================================
GonioMeter::GonioMeter(mivo::SimpleRingBuffer::WriterBase* w) : AnalyserProperties(w, typeId) {}

bool GonioMeter::validateInt(const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
        return clampTo(value, 512, 32768);

    // A request for one channel comes back as 2 with a result of false.
    if (id == numChannelsId)
        return force(value, 2);

    return PropertyObject::validateInt(id, value);
}

//==============================================================================
void registerPropertyObjects()
{
    // A static local is initialised once, even with concurrent callers, so repeated calls don't
    // register the creators again.
    static const bool registered = []
    {
        data::RingBufferPropertyFactory::registerCreator(FFT::typeId, [](mivo::SimpleRingBuffer::WriterBase* w)
                                                         { return mivo::SimpleRingBuffer::PropertyObject::Ptr(new FFT(w)); });
        data::RingBufferPropertyFactory::registerCreator(Oscilloscope::typeId, [](mivo::SimpleRingBuffer::WriterBase* w)
                                                         { return mivo::SimpleRingBuffer::PropertyObject::Ptr(new Oscilloscope(w)); });
        data::RingBufferPropertyFactory::registerCreator(GonioMeter::typeId, [](mivo::SimpleRingBuffer::WriterBase* w)
                                                         { return mivo::SimpleRingBuffer::PropertyObject::Ptr(new GonioMeter(w)); });
        return true;
    }();

    juce::ignoreUnused(registered);
}
} // namespace scriptnode::analyse::Helpers
