/*
 * Paints a render into one fixed-size image whose waveform and spectrogram share a time axis, and
 * optionally saves it as PNG. The layers go on from back to front: tail shading, note ticks,
 * waveform, dry outline, onset ticks, spectrogram and divider, so reordering them would hide some.
 * Both waveforms are reduced to a range per pixel column by the same helper, against the length of
 * the main render, which keeps a dry render of another length aligned.
 */
#include "RenderPicture.h"

#include "toolkit/spectrum/Spectrum2D.h"

#include <algorithm>

namespace mivo::expansion
{
namespace
{
struct SpectrogramSettings : public Spectrum2D::Holder
{
    // params is declared further down, but its member initialiser runs before this body, so it can
    // be used here.
    SpectrogramSettings()
    {
        params->initialise();
        params->setParameter(Spectrum2D::Parameters::Ids::FFTSize, 10, juce::dontSendNotification);
        params->setParameter(Spectrum2D::Parameters::Ids::Oversampling, 4, juce::dontSendNotification);
        params->setParameter(Spectrum2D::Parameters::Ids::DynamicRange, 90, juce::dontSendNotification);
    }

    Spectrum2D::Parameters::Ptr getParameters() const override { return params; }
    Spectrum2D::Parameters::Ptr params { new Spectrum2D::Parameters() };
};

// The caller ensures that seconds is above zero. In a 4 second render, a time of 1.0 lands at x =
// 400 of 1600; times past the end fall right of the image and are clipped.
void drawTicks(juce::Graphics& g, const std::vector<double>& times, double seconds, juce::Rectangle<float> area,
               juce::Colour colour)
{
    g.setColour(colour);

    for (auto t : times)
    {
        const auto x = area.getX() + (float) (t / seconds) * area.getWidth();
        g.fillRect(x, area.getY(), 1.0f, area.getHeight());
    }
}

/** The lowest and highest sample of the channels in each column (a quiet column reads 0, 0). */
std::vector<juce::Range<float>> columnRanges(const juce::AudioBuffer<float>& audio, int numColumns, int numSamples)
{
    std::vector<juce::Range<float>> ranges((size_t) numColumns);
    const int length = juce::jmin(numSamples, audio.getNumSamples());

    for (int x = 0; x < numColumns; ++x)
    {
        // The product needs 64 bits: 1600 columns times more than about 1.34 million samples (some
        // 30 seconds at 44.1 kHz) exceeds an int.
        const int start = (int) ((juce::int64) x * numSamples / numColumns);
        // A column reads at least one sample even when there are fewer samples than columns: with
        // 800 samples, columns 0 and 1 both read sample 0. Columns beyond the end of a shorter
        // buffer get start >= end and stay at zero.
        const int end = juce::jmin(length, juce::jmax(start + 1, (int) ((juce::int64) (x + 1) * numSamples / numColumns)));
        // Starting from zero keeps the centre line in the range: samples from 0.2 to 0.5 give 0 to
        // 0.5, so the bar is joined to the middle.
        float lo = 0.0f, hi = 0.0f;

        for (int c = 0; c < audio.getNumChannels() && start < end; ++c)
        {
            const auto r = audio.findMinMax(c, start, end - start);
            lo = juce::jmin(lo, r.getStart());
            hi = juce::jmax(hi, r.getEnd());
        }

        ranges[(size_t) x] = { juce::jlimit(-1.0f, 1.0f, lo), juce::jlimit(-1.0f, 1.0f, hi) };
    }

    return ranges;
}
} // namespace

juce::Image RenderPicture::draw(const juce::AudioBuffer<float>& audio, double sampleRate,
                                const std::vector<double>& noteTimes, const std::vector<double>& onsets,
                                const juce::AudioBuffer<float>* dry)
{
    juce::Image image(juce::Image::RGB, width, waveformHeight + spectrogramHeight, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff16181c));

    const int numSamples = audio.getNumSamples();

    // Nothing can be placed on a time axis here, and seconds would be zero or meaningless as a
    // divisor, so the plain background is returned.
    if (numSamples == 0 || audio.getNumChannels() == 0 || sampleRate <= 0.0)
        return image;

    const double seconds = numSamples / sampleRate;
    const juce::Rectangle<float> wave(0.0f, 0.0f, (float) width, (float) waveformHeight);

    // Waveform: the minimum and maximum of the channels per column.
    const float mid = wave.getCentreY(), half = wave.getHeight() * 0.45f;

    if (dry != nullptr && ! noteTimes.empty())
    {
        // The note times need not be sorted, hence the search for the largest; the check for an
        // empty list above keeps the dereference valid.
        const auto lastNote = (float) (*std::max_element(noteTimes.begin(), noteTimes.end()) / seconds) * wave.getWidth();
        g.setColour(juce::Colour(0xff23262e));
        g.fillRect(wave.withLeft(juce::jmin(wave.getRight(), lastNote)));
    }

    drawTicks(g, noteTimes, seconds, wave, juce::Colour(0x50ffd040));
    g.setColour(juce::Colour(0xff7fc8ff));

    const auto ranges = columnRanges(audio, width, numSamples);

    for (int x = 0; x < width; ++x)
    {
        // With mid at 120 and half at 108, a sample of 1.0 lies at y = 12 and one of -1.0 at y =
        // 228.
        const auto top = mid - ranges[(size_t) x].getEnd() * half;
        const auto bottom = mid - ranges[(size_t) x].getStart() * half;
        // The minimum height of one pixel makes silence show as a line.
        g.fillRect((float) x, top, 1.0f, juce::jmax(1.0f, bottom - top));
    }

    // The dry render's outline: where the waveform reaches beyond it, the effects play.
    if (dry != nullptr)
    {
        const auto dryRanges = columnRanges(*dry, width, numSamples);
        juce::Path upper, lower;

        for (int x = 0; x < width; ++x)
        {
            const auto top = mid - dryRanges[(size_t) x].getEnd() * half;
            const auto bottom = mid - dryRanges[(size_t) x].getStart() * half;

            if (x == 0)
            {
                upper.startNewSubPath(0.0f, top);
                lower.startNewSubPath(0.0f, bottom);
            }
            else
            {
                upper.lineTo((float) x, top);
                lower.lineTo((float) x, bottom);
            }
        }

        g.setColour(juce::Colour(0xffff9a3c));
        g.strokePath(upper, juce::PathStrokeType(1.0f));
        g.strokePath(lower, juce::PathStrokeType(1.0f));
    }

    // The onset ticks use the bottom 12 pixels, which the waveform leaves free even at full scale,
    // so they stay apart from the full-height note ticks.
    drawTicks(g, onsets, seconds, wave.withTop(wave.getBottom() - 12.0f), juce::Colour(0xffff5060));

    // Spectrogram of the channel mix, stretched over the full width.
    juce::AudioBuffer<float> mono(1, numSamples);
    // A new AudioBuffer is not zeroed, and addFrom adds to what is there.
    mono.clear();

    for (int c = 0; c < audio.getNumChannels(); ++c)
        mono.addFrom(0, 0, audio, c, 0, numSamples, 1.0f / (float) audio.getNumChannels());

    // The spectrum is given a pointer to these settings, so they are declared before it and
    // outlive it.
    SpectrogramSettings settings;
    Spectrum2D spectrum(&settings, mono);
    spectrum.parameters = settings.getParameters();
    const auto bins = spectrum.createSpectrumBuffer();
    const auto picture = spectrum.createSpectrumImage(bins);
    const juce::Rectangle<float> area(0.0f, (float) waveformHeight, (float) width, (float) spectrogramHeight);

    if (picture.isValid())
        g.drawImage(picture, area, juce::RectanglePlacement::stretchToFit);

    g.setColour(juce::Colours::black);
    g.fillRect(0.0f, (float) waveformHeight - 1.0f, (float) width, 2.0f);
    return image;
}

bool RenderPicture::writePng(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                             const std::vector<double>& noteTimes, const std::vector<double>& onsets,
                             const juce::AudioBuffer<float>* dry)
{
    const auto image = draw(audio, sampleRate, noteTimes, onsets, dry);
    juce::TemporaryFile temp(file);

    {
        // The inner block flushes and closes the stream before the temporary file replaces the
        // target; Windows may refuse to move a file that is still open.
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream(image, out))
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace mivo::expansion
