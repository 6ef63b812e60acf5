// Stack blur of a 1024 x 768 ARGB image at three radii, against JUCE's general convolution
// with a Gaussian kernel of the same radius (2r + 1 taps per axis).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/NoiseImages.h"
#include "toolkit/graphics/ImageEffects.h"

namespace
{
constexpr int width = 1024;
constexpr int height = 768;

juce::Image makeNoise(int w, int h)
{
    return mivo::bench::makeOpaqueNoise(w, h, 7);
}

std::unique_ptr<juce::ImageConvolutionKernel> makeGaussian(int radius)
{
    auto kernel = std::make_unique<juce::ImageConvolutionKernel>(2 * radius + 1);
    kernel->createGaussianBlur(static_cast<float>(radius));
    return kernel;
}

void juceBlur(const juce::ImageConvolutionKernel& kernel, juce::Image& image)
{
    juce::Image result(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    kernel.applyToImage(result, image, image.getBounds());
    image = result;
}

/** Both sides must be normalised low-pass filters of the radius: a uniform image stays
    uniform (within rounding), and a single bright pixel loses brightness to its neighbours. */
bool bothBlurAlike(int radius)
{
    const int side = 2 * std::min(radius, 12) + 9;
    const auto kernel = makeGaussian(std::min(radius, 12));

    for (bool ours : { true, false })
    {
        juce::Image grey(juce::Image::ARGB, side, side, true);
        grey.clear(grey.getBounds(), juce::Colour(0xff808080));

        juce::Image dot(juce::Image::ARGB, side, side, true);
        dot.clear(dot.getBounds(), juce::Colours::black);
        dot.setPixelAt(side / 2, side / 2, juce::Colours::white);

        if (ours)
        {
            mivo::ImageEffects::stackBlur(grey, std::min(radius, 12));
            mivo::ImageEffects::stackBlur(dot, std::min(radius, 12));
        }
        else
        {
            juceBlur(*kernel, grey);
            juceBlur(*kernel, dot);
        }

        if (std::abs(grey.getPixelAt(side / 2, side / 2).getRed() - 0x80) > 1)
            return false;

        const auto centre = dot.getPixelAt(side / 2, side / 2).getRed();
        const auto next = dot.getPixelAt(side / 2 + 1, side / 2).getRed();

        if (centre >= 255 || next == 0)
            return false;
    }

    return true;
}

void setMpixelRate(benchmark::State& state)
{
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * width * height / 1.0e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_StackBlur(benchmark::State& state)
{
    const auto radius = static_cast<int>(state.range(0));

    if (!bothBlurAlike(radius))
    {
        state.SkipWithError("the two blurs do not filter alike");
        return;
    }

    auto image = makeNoise(width, height);

    for (auto _ : state)
    {
        mivo::ImageEffects::stackBlur(image, radius);
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}

void BM_JuceGaussianKernel(benchmark::State& state)
{
    const auto radius = static_cast<int>(state.range(0));

    if (!bothBlurAlike(radius))
    {
        state.SkipWithError("the two blurs do not filter alike");
        return;
    }

    const auto kernel = makeGaussian(radius);
    auto image = makeNoise(width, height);

    for (auto _ : state)
    {
        juceBlur(*kernel, image);
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}
} // namespace

BENCHMARK(BM_StackBlur)->Arg(2)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// The peer's cost grows with the square of the radius: one timed pass is enough at radius 100.
BENCHMARK(BM_JuceGaussianKernel)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceGaussianKernel)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
