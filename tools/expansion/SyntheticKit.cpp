/*
 * Generates a drum kit from formulas and seeded noise and writes it as 16-bit mono WAV files with
 * a matching XML description. The writer walks instruments and layers, has one sound made for each
 * pair, saves it and adds its entry to the XML tree in memory. One random generator runs through
 * all sounds, so their noise depends on the order in which they are made. The XML goes to disk
 * last, once the WAV files it names have been written.
 */
#include "SyntheticKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace mivo::expansion
{
namespace
{
// Mono sounds with a sharp attack and an exponential decay; the level is the layer's peak.
juce::AudioBuffer<float> makeSound(int index, float peak, double lengthFactor, juce::Random& random)
{
    constexpr double rate = SyntheticKit::sampleRate;
    const double lengths[] = { 0.35, 0.08, 0.25, 0.06 };
    const double decays[] = { 0.09, 0.015, 0.06, 0.012 };
    const int instrument = index % 4;
    // The integer division raises each further group of four by a semitone: index 5 is a rim (5 %
    // 4 = 1) tuned by 2^(1/12).
    const double tuning = std::pow(2.0, (index / 4) / 12.0);
    // At a length factor of 1 the snare has 0.25 * 44100 = 11025 samples. The factor scales the
    // decay as well, so the snare ends at about 1.5 % of its level whatever its length.
    const int n = (int) (lengths[instrument] * lengthFactor * rate);
    juce::AudioBuffer<float> b(1, n);
    double phase = 0.0;
    float lowpass = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = std::exp(-t / (decays[instrument] * lengthFactor));
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        double v = 0.0;

        switch (instrument)
        {
            case 0: // kick: a falling sine
                // The phase is summed step by step because the frequency changes, from 170 Hz at
                // the start towards 50 Hz when untuned.
                phase += juce::MathConstants<double>::twoPi * (50.0 + 120.0 * std::exp(-t / 0.03)) * tuning / rate;
                v = std::sin(phase);
                break;
            case 1: // rim: a short high tone with a click
                phase += juce::MathConstants<double>::twoPi * 1700.0 * tuning / rate;
                v = 0.7 * std::sin(phase) + 0.3 * noise;
                break;
            case 2: // snare: a low tone under noise
                phase += juce::MathConstants<double>::twoPi * 190.0 * tuning / rate;
                v = 0.4 * std::sin(phase) + 0.6 * noise;
                break;
            default: // hi-hat: high-passed noise
                // A one-pole low-pass follows the noise; subtracting it leaves the high part. The
                // difference can reach 1.4, which the limit below cuts so that the layer's peak
                // holds.
                lowpass += 0.3f * (noise - lowpass);
                v = noise - lowpass;
                break;
        }

        b.setSample(0, i, (float) (peak * env * juce::jlimit(-1.0, 1.0, v)));
    }

    return b;
}
} // namespace

bool SyntheticKit::write(const juce::File& folder, const juce::String& kitName, const Options& options)
{
    if (! folder.createDirectory())
        return false;

    const char* names[] = { "Kick", "Rim", "Snare", "HiHat" };
    juce::XmlElement kit("drumkit_info");
    kit.createNewChildElement("name")->addTextElement(kitName);
    kit.createNewChildElement("author")->addTextElement("Orvandel Lumivex tests");
    kit.createNewChildElement("license")->addTextElement("CC0");
    auto* list = kit.createNewChildElement("instrumentList");
    // The fixed seed gives the same samples on every run with the same options.
    juce::Random random(20);
    juce::WavAudioFormat wav;

    // The notes start at 36 and MIDI ends at 127, which leaves room for 92 instruments.
    const int count = juce::jlimit(1, 128 - 36, options.numInstruments);

    for (int i = 0; i < count; ++i)
    {
        // The first four names are plain, later ones numbered: i = 5 gives "Rim2".
        const auto name = juce::String(names[i % 4]) + (i < 4 ? juce::String() : juce::String(i / 4 + 1));
        auto* instrument = list->createNewChildElement("instrument");
        instrument->createNewChildElement("id")->addTextElement(juce::String(i));
        instrument->createNewChildElement("name")->addTextElement(name);
        instrument->createNewChildElement("volume")->addTextElement("1");

        for (int l = 0; l < numLayers; ++l)
        {
            const auto fileName = name + "-" + juce::String(l + 1) + ".wav";
            const auto sound = makeSound(i, getLayerPeak(l), juce::jlimit(0.1, 100.0, options.lengthFactor), random);
            const auto file = folder.getChildFile(fileName);
            // FileOutputStream appends to an existing file, so an old sound has to go first.
            file.deleteFile();

            {
                auto stream = std::make_unique<juce::FileOutputStream>(file);

                if (! stream->openedOk())
                    return false;

                std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 1, 16, {}, 0));

                if (writer == nullptr)
                    return false;

                // The writer owns the stream once it has been created; until then the unique_ptr
                // frees it on failure. The end of this block destroys the writer, which completes
                // the WAV header.
                stream.release();

                if (! writer->writeFromAudioSampleBuffer(sound, 0, sound.getNumSamples()))
                    return false;
            }

            auto* layer = instrument->createNewChildElement("layer");
            layer->createNewChildElement("filename")->addTextElement(fileName);
            // Three layers give 0.0000 to 0.3333, 0.3333 to 0.6667 and 0.6667 to 1.0000, so
            // neighbours meet without a gap.
            layer->createNewChildElement("min")->addTextElement(juce::String((double) l / numLayers, 4));
            layer->createNewChildElement("max")->addTextElement(juce::String((double) (l + 1) / numLayers, 4));
            layer->createNewChildElement("gain")->addTextElement("1");
            layer->createNewChildElement("pitch")->addTextElement("0");
        }
    }

    return kit.writeTo(folder.getChildFile("drumkit.xml"));
}
} // namespace mivo::expansion
