/*
 * Turns channel 0 of an audio buffer into a coloured picture of frequency over time.
 * createSpectrumBuffer() runs overlapping windowed FFTs along the source and stores the magnitudes
 * frame by frame. createSpectrumImage() divides them by their peak, asks the holder which bin a
 * row shows and what level a value has, and turns that level into a table colour. An analysis
 * reads its settings once from the atomics in Parameters, so a later change waits for the next
 * analysis. The colour table is guarded by a spin lock and copied before drawing.
 */
#include "toolkit/spectrum/Spectrum2D.h"

#include "toolkit/dsp/FFTHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace mivo
{
//==============================================================================
Spectrum2D::LookupTable::LookupTable()
{
    // The scheme starts at -1, so this call gets past the early return and fills the table.
    setColourScheme(VioletOrange);
}

void Spectrum2D::LookupTable::setColourScheme(int newScheme)
{
    if (colourScheme.load() == newScheme)
        return;

    // The gradient's colours and positions make the table; its points only need to exist.
    juce::ColourGradient grad(juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, (float) LookupTableSize,
                              0.0f, false);

    // BlackWhite and unknown numbers add no stops and keep the plain black-to-white ramp.
    switch (newScheme)
    {
        case Rainbow:
            grad.addColour((double) 0.2f, juce::Colours::blue);
            grad.addColour((double) 0.4f, juce::Colours::green);
            grad.addColour((double) 0.6f, juce::Colours::yellow);
            grad.addColour((double) 0.8f, juce::Colours::orange);
            grad.addColour((double) 0.9f, juce::Colours::red);
            break;
        case VioletOrange:
            grad.addColour((double) 0.2f, juce::Colour(0xff537374).withMultipliedBrightness(0.5f));
            grad.addColour((double) 0.4f, juce::Colour(0xff57339d).withMultipliedBrightness(0.8f));
            grad.addColour((double) 0.6f, juce::Colour(0xffb35259).withMultipliedBrightness(0.9f));
            grad.addColour((double) 0.8f, juce::Colour(0xffff8c00));
            grad.addColour((double) 0.9f, juce::Colour(0xffc0a252));
            break;
        case MivoColours:
            grad.addColour((double) 0.33f, juce::Colour(0xff3a6666));
            grad.addColour((double) 0.66f, juce::Colour(0xff90ffb1));
            break;
        default: break;
    }

    Colours newColours;
    grad.createLookupTable(newColours.data(), LookupTableSize);

    // The gradient is worked out before the lock is taken, so readers spin only for the length of
    // an array copy.
    const juce::SpinLock::ScopedLockType sl(lock);
    colours = newColours;
    colourScheme.store(newScheme);
    numBuilds.fetch_add(1);
}

Spectrum2D::LookupTable::Colours Spectrum2D::LookupTable::copyColours() const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return colours;
}

juce::PixelARGB Spectrum2D::LookupTable::getPixel(const Colours& table, float c) noexcept
{
    if (! std::isfinite(c)) // never index the table with a NaN
        c = 0.0f;

    // Rounding can give 512 for a proportion of 1, one past the end, hence the limit to 511. A
    // proportion of 0.5 takes entry 256 at brightness 0.65.
    const int index = juce::jlimit(0, LookupTableSize - 1, (int) std::nearbyint(c * (float) LookupTableSize));
    const float brightness = juce::jlimit(0.0f, 1.0f, c * 0.7f + 0.3f);

    const auto& e = table[(size_t) index];
    // Unpremultiplied: every entry is opaque, so its channels are the colour.
    return juce::PixelARGB(255, (juce::uint8) ((float) e.getRed() * brightness),
                           (juce::uint8) ((float) e.getGreen() * brightness),
                           (juce::uint8) ((float) e.getBlue() * brightness));
}

juce::Colour Spectrum2D::LookupTable::getColour(const Colours& table, float c) noexcept
{
    const auto p = getPixel(table, c);
    return juce::Colour(p.getRed(), p.getGreen(), p.getBlue(), (juce::uint8) 255);
}

juce::Colour Spectrum2D::LookupTable::getColour(float c) const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return getColour(colours, c);
}

//==============================================================================
Spectrum2D::Parameters::Parameters() = default;

Spectrum2D::Parameters::~Parameters()
{
    // Makes weak references to this object read null before its members are destroyed.
    masterReference.clear();
}

int Spectrum2D::Parameters::getParameter(const juce::Identifier& id) const
{
    // FFTSize stands for the order, not the length: 11 is returned for 2048 samples.
    if (id == Ids::FFTSize)
        return order.load();
    if (id == Ids::DynamicRange)
        return dynamicRange.load();
    if (id == Ids::Oversampling)
        return oversamplingFactor.load();
    if (id == Ids::ColourScheme)
        return lut->getColourScheme();
    if (id == Ids::WindowType)
        return windowType.load();

    return 0;
}

void Spectrum2D::Parameters::setParameter(const juce::Identifier& id, int value, juce::NotificationType n)
{
    if (id == Ids::FFTSize)
    {
        // Orders 7 to 13 give lengths of 128 to 8192 samples; a value of 20 is stored as 13.
        const int newOrder = juce::jlimit(7, 13, value);
        order.store(newOrder);
        fftSize.store(juce::roundToInt(std::pow(2.0, (double) newOrder)));
    }
    else if (id == Ids::DynamicRange)
    {
        // The decibel window and the legend divide by it.
        dynamicRange.store(juce::jmax(minDynamicRange, value));
    }
    else if (id == Ids::Oversampling)
    {
        // Frames per FFT length: at least one, and few enough that the analysis stays finite.
        oversamplingFactor.store(juce::jlimit(minOversampling, maxOversampling, value));
    }
    else if (id == Ids::ColourScheme)
    {
        lut->setColourScheme(value);
    }
    else if (id == Ids::WindowType)
    {
        windowType.store(value);
    }

    if (n != juce::dontSendNotification)
        broadcaster.sendMessage(n, id, value);
}

void Spectrum2D::Parameters::initialise()
{
    // Until this has run fftSize is 0 and createSpectrumBuffer() returns an empty buffer. The
    // other settings keep their values.
    setParameter(Ids::FFTSize, 11, juce::dontSendNotification);
    broadcaster.sendMessage(juce::sendNotificationSync, Ids::All, -1);
}

//==============================================================================
Spectrum2D::Holder::~Holder()
{
    masterReference.clear();
}

float Spectrum2D::Holder::getLevelForMagnitude(float v) const
{
    // The range comes from the holder's parameters, which need not be the object Spectrum2D points
    // to. It is read anew for each value, so a change during drawing affects the remaining pixels.
    auto p = getParameters();
    const int range = p != nullptr ? p->dynamicRange.load() : 110;
    const float d = (float) juce::jmax(Parameters::minDynamicRange, range);

    // Without the floor at -d, the squaring below would make values under the range bright again.
    // With a range of 110, a magnitude of 0.001 is -60 dB, so l is 50 / 110 = 0.455 and the level
    // about 0.207.
    const float db = v > 0.0f ? juce::jmax(20.0f * std::log10(v), -d) : -d;
    const float l = (db + d) / d;
    return l * l;
}

float Spectrum2D::Holder::getFrequencyProportionForY(float y) const
{
    // This is 1 - y^0.2: the top row (y = 0) gives 1, the highest bin, and y = 0.5 gives about
    // 0.13. The lower frequencies thus take up most of the height.
    return 1.0f - std::exp(0.2f * std::log(y));
}

//==============================================================================
Spectrum2D::Spectrum2D(Holder* h, const juce::AudioSampleBuffer& source)
    : parameters(new Parameters()), holder(h), originalSource(source)
{
    // The source is kept by reference, so the caller's buffer must live until
    // createSpectrumBuffer() has returned.
    parameters->initialise();
}

juce::AudioSampleBuffer Spectrum2D::createSpectrumBuffer() const
{
    if (parameters == nullptr || originalSource.getNumChannels() == 0)
        return {};

    // One consistent set of settings for the whole analysis, whatever changes meanwhile.
    const int size = parameters->fftSize.load();
    const int oversampling = juce::jlimit(Parameters::minOversampling, Parameters::maxOversampling,
                                          parameters->oversamplingFactor.load());
    const int window = parameters->windowType.load();

    if (size < 2 || ! juce::isPowerOfTwo(size) || size > (1 << 20))
        return {};

    const int fftOrder = juce::roundToInt(std::log2((double) size));
    const int numSamples = originalSource.getNumSamples();
    // With 10000 samples, size 2048 and oversampling 4 this is 4 * 4 - 1 = 15 frames, 512 samples
    // apart. A source shorter than one FFT length gives -1.
    const int numFrames = (numSamples / size) * oversampling - 1;

    if (numFrames <= 0)
        return {};

    juce::dsp::FFT fft(fftOrder);

    juce::AudioSampleBuffer spectrum(size, numFrames);
    spectrum.clear();

    // One work buffer for every frame: each frame clears what it uses.
    juce::AudioSampleBuffer work(1, size * 2);
    juce::AudioSampleBuffer magnitudes(1, size);
    // An unwindowed full-scale sine centred on a bin peaks at size / 2, which this factor brings
    // to 1. The image divides by the peak, so the factor cancels out there.
    const float scale = 2.0f / (float) size;

    // The window is a fixed factor per sample: build it once (from a block of ones) instead of
    // once per frame. Rectangle gives ones, an unknown type zeros, as applying it would.
    std::vector<float> windowTable((size_t) size, 1.0f);
    applyWindow(window, windowTable.data(), size, true);
    const auto* src = originalSource.getReadPointer(0);

    for (int i = 0; i < numFrames; ++i)
    {
        // Multiplying before dividing keeps rounding errors from adding up: size 2048 with
        // oversampling 3 starts at 0, 682, 1365. The product can exceed an int in long sources,
        // hence 64 bits.
        const int offset = (int) (((juce::int64) size * i) / oversampling);
        const int numToCopy = juce::jmin(numSamples - offset, size);

        // The transform has overwritten the buffer, and a last frame that runs past the source
        // must end in zeros.
        work.clear();

        if (numToCopy > 0)
            work.copyFrom(0, 0, src + offset, numToCopy);

        juce::FloatVectorOperations::multiply(work.getWritePointer(0), windowTable.data(), size);
        fft.performRealOnlyForwardTransform(work.getWritePointer(0), false);

        toMagnitudes(work, magnitudes);
        magnitudes.applyGain(scale);

        const auto* m = magnitudes.getReadPointer(0);

        for (int k = 0; k < size; ++k)
            spectrum.setSample(k, i, m[k]);
    }

    return spectrum;
}

juce::Image Spectrum2D::createSpectrumImage(const juce::AudioSampleBuffer& spectrum) const
{
    // The mapping curves are the holder's: without it there is nobody to draw for.
    if (holder == nullptr || parameters == nullptr)
        return {};

    const int numFrames = spectrum.getNumSamples();
    // The upper half of a real signal's FFT mirrors the lower, so only the lower half is drawn.
    const int height = spectrum.getNumChannels() / 2;

    if (numFrames <= 0 || height <= 0)
        return {};

    juce::Image image(juce::Image::ARGB, numFrames, height, true);

    const float maxValue = spectrum.getMagnitude(0, numFrames);

    // Silence has no peak to divide by; the image stays fully transparent but keeps its size,
    // unlike the null image above.
    if (maxValue <= 0.0f || ! std::isfinite(maxValue))
        return image;

    const float gain = 1.0f / maxValue;
    const auto colours = parameters->lut->copyColours();

    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        // The weak reference is read again for each row; once the holder is gone, the result is a
        // null image and not a partly drawn one.
        auto* h = holder.get();

        if (h == nullptr)
            return {};

        float p = h->getFrequencyProportionForY((float) y / (float) height);

        if (! std::isfinite(p))
            p = 0.0f;

        // The float is limited before the cast, as converting an out-of-range float to int is
        // undefined. With height 1024, row 0 gives 1024 and is limited to bin 1023, while row 512
        // gives bin 132.
        const int bin = juce::jlimit(0, height - 1, (int) juce::jlimit(-1.0f, (float) height, (float) height * p));
        const auto* row = spectrum.getReadPointer(bin);

        for (int x = 0; x < numFrames; ++x)
        {
            const float v = juce::jlimit(0.0f, 1.0f, row[x] * gain);
            const float l = h->getLevelForMagnitude(v);
            // Lifts the darker levels: 0.207 becomes about 0.39. A negative level from an
            // overriding holder gives NaN here, which getPixel() treats as 0.
            const float c = std::pow(l, 0.6f);

            auto pixel = LookupTable::getPixel(colours, c);
            *reinterpret_cast<juce::PixelARGB*>(bitmap.getPixelPointer(x, y)) = pixel;
        }
    }

    return image;
}
} // namespace mivo
