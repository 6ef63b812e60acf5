#include "RenderPicture.h"

#include "toolkit/spectrum/Spectrum2D.h"

namespace mivo::expansion
{
namespace
{
struct SpectrogramSettings : public Spectrum2D::Holder
{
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
} // namespace

juce::Image RenderPicture::draw(const juce::AudioBuffer<float>& audio, double sampleRate,
                                const std::vector<double>& noteTimes, const std::vector<double>& onsets)
{
    juce::Image image(juce::Image::RGB, width, waveformHeight + spectrogramHeight, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff16181c));

    const int numSamples = audio.getNumSamples();

    if (numSamples == 0 || audio.getNumChannels() == 0 || sampleRate <= 0.0)
        return image;

    const double seconds = numSamples / sampleRate;
    const juce::Rectangle<float> wave(0.0f, 0.0f, (float) width, (float) waveformHeight);

    // Waveform: the minimum and maximum of the channel mix per column.
    drawTicks(g, noteTimes, seconds, wave, juce::Colour(0x50ffd040));
    g.setColour(juce::Colour(0xff7fc8ff));
    const float mid = wave.getCentreY(), half = wave.getHeight() * 0.45f;

    for (int x = 0; x < width; ++x)
    {
        const int start = (int) ((juce::int64) x * numSamples / width);
        const int end = juce::jmax(start + 1, (int) ((juce::int64) (x + 1) * numSamples / width));
        float lo = 0.0f, hi = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto r = audio.findMinMax(c, start, end - start);
            lo = juce::jmin(lo, r.getStart());
            hi = juce::jmax(hi, r.getEnd());
        }

        const auto top = mid - juce::jlimit(-1.0f, 1.0f, hi) * half;
        const auto bottom = mid - juce::jlimit(-1.0f, 1.0f, lo) * half;
        g.fillRect((float) x, top, 1.0f, juce::jmax(1.0f, bottom - top));
    }

    drawTicks(g, onsets, seconds, wave.withTop(wave.getBottom() - 12.0f), juce::Colour(0xffff5060));

    // Spectrogram of the channel mix, stretched over the full width.
    juce::AudioBuffer<float> mono(1, numSamples);
    mono.clear();

    for (int c = 0; c < audio.getNumChannels(); ++c)
        mono.addFrom(0, 0, audio, c, 0, numSamples, 1.0f / (float) audio.getNumChannels());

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
                             const std::vector<double>& noteTimes, const std::vector<double>& onsets)
{
    const auto image = draw(audio, sampleRate, noteTimes, onsets);
    juce::TemporaryFile temp(file);

    {
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream(image, out))
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace mivo::expansion
