#include "modules/effects/ChorusEffect.h"

#include "modules/effects/AttributeState.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <cmath>

namespace mivo
{
ChorusEffect::ChorusEffect(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id),
      leftBuffer(std::make_unique<std::array<float, bufferSize>>()),
      rightBuffer(std::make_unique<std::array<float, bufferSize>>())
{
    leftBuffer->fill(0.0f);
    rightBuffer->fill(0.0f);

    finaliseModulationChains();

    parameterNames.add(MIVO_STATIC_ID("Rate"));
    parameterDescriptions.add("The rate of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Width"));
    parameterDescriptions.add("The stereo width of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Feedback"));
    parameterDescriptions.add("The feedback amount of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Delay"));
    parameterDescriptions.add("The delay amount of the chorus");

    calculateCoefficients();
}

ChorusEffect::~ChorusEffect() = default;

float ChorusEffect::getAttribute(int index) const
{
    switch (index)
    {
        case Rate: return rate;
        case Width: return width;
        case Feedback: return feedback;
        case Delay: return delay;
        default: return 1.0f;
    }
}

void ChorusEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Rate: rate = value; break;
        case Width: width = value; break;
        case Feedback:
            feedback = value;
            phase = 0.0f;
            break;
        case Delay: delay = value; break;
        default: break;
    }

    calculateCoefficients();
}

void ChorusEffect::calculateCoefficients()
{
    const double sampleRate = getSampleRate();

    // Before the first preparation there is no rate to sweep at; the sweep waits for it.
    phaseStep = sampleRate > 0.0 ? (float) (std::pow(10.0, 3.0 * (double) rate - 2.0) * 2.0 / sampleRate) : 0.0f;

    if (! std::isfinite(phaseStep))
        phaseStep = 0.0f;

    const float depth = 2000.0f * width * width;
    baseDelay = depth - depth * delay;
    delaySwing = depth - baseDelay;

    wetGain = mixValue;
    dryGain = 1.0f - wetGain;

    if (rate < 0.01f)
    {
        phaseStep = 0.0f;
        phase = 0.0f;
    }

    feedbackFactor = 1.9f * feedback - 0.95f;
}

void ChorusEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    calculateCoefficients();
}

void ChorusEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Inputs are read before the outputs of the same sample are written, so the loop runs in
    // place. A single routed channel feeds both buffers and takes the left output.
    float* l = b.getWritePointer(0, startSample);
    float* r = b.getNumChannels() > 1 ? b.getWritePointer(1, startSample) : nullptr;

    float* lb = leftBuffer->data();
    float* rb = rightBuffer->data();

    const float step = phaseStep;
    const float base = baseDelay;
    const float swing = delaySwing;
    const float fb = feedbackFactor;
    const float dry = dryGain;
    const float wet = wetGain;

    float ph = phase;
    int w = writePosition;
    float lastL = lastLeft;
    float lastR = lastRight;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = l[i];
        const float xR = r != nullptr ? r[i] : xL;

        ph += step;

        if (ph > 1.0f)
        {
            ph -= 2.0f;

            if (! (ph <= 1.0f)) // a step larger than the whole cycle
                ph = std::isfinite(ph) ? std::fmod(ph + 1.0f, 2.0f) - 1.0f : 0.0f;
        }

        w = (w - 1) & bufferMask;
        lb[w] = xL + lastL * fb;
        rb[w] = xR + lastR * fb;

        float t = base + swing * (1.0f - ph * ph);

        // Delays outside the buffer (a "Delay" above 1 makes them negative, a "Width" above 1
        // too long) wrap around it instead of reading outside it.
        if (! (t >= 0.0f && t < (float) bufferSize))
            t = std::isfinite(t) ? t - (float) bufferSize * std::floor(t / (float) bufferSize) : 0.0f;

        const int d = std::min((int) t, bufferMask);
        const float frac = t - (float) d;
        const int j = (w + d) & bufferMask;
        const int k = (j + 1) & bufferMask;

        lastL = lb[j] + (lb[k] - lb[j]) * frac;
        lastR = rb[j] + (rb[k] - rb[j]) * frac;

        l[i] = xL * dry - lastL * wet;

        if (r != nullptr)
            r[i] = xR * dry - lastR * wet;
    }

    if (std::abs(lastL) <= 1.0e-10f)
    {
        lastL = 0.0f;
        lastR = 0.0f;
    }

    phase = ph;
    writePosition = w;
    lastLeft = lastL;
    lastRight = lastR;
}

juce::ValueTree ChorusEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void ChorusEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
