// Pixel throughput of the image routines on a 1024 x 1024 ARGB image, with JUCE's
// general 3 x 3 convolution as the peer.
#include <benchmark/benchmark.h>

#include "toolkit/graphics/ImageEffects.h"

namespace
{
constexpr int size = 1024;

// Three bytes of each pixel take random values and the fourth, where there is one, takes the
// alpha. The seed fixes the sequence, so a benchmark starts from identical pixels on every run.
juce::Image makeNoiseImage(juce::Image::PixelFormat format, juce::uint8 alpha, int seed)
{
    juce::Image image(format, size, size, true);
    juce::Random random(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            auto* p = data.getPixelPointer(x, y);

            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<juce::uint8>(random.nextInt(256));

            // A format with three bytes per pixel has no alpha byte: p[3] would be the first byte
            // of the next pixel, or lie beyond the last one.
            if (data.pixelStride == 4)
                p[3] = alpha;
        }
    }

    return image;
}

// Call it after the timing loop, when iterations() holds the final count. kIsRate divides the
// total by the elapsed time: one pass is 1024 * 1024 / 1e6 = 1.048576 Mpixel, so passes of 2 ms
// show about 524 Mpixel/s.
void setMpixelRate(benchmark::State& state)
{
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * size / 1.0e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_Soften(benchmark::State& state)
{
    auto image = makeNoiseImage(juce::Image::ARGB, 255, 1);

    for (auto _ : state)
    {
        mivo::ImageEffects::softenImage(image);
        // Makes the compiler treat the pixels as read here, so that it cannot drop the writes of a
        // pass.
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}

void BM_Sharpen(benchmark::State& state)
{
    auto image = makeNoiseImage(juce::Image::ARGB, 255, 2);

    for (auto _ : state)
    {
        mivo::ImageEffects::sharpenImage(image);
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}

void BM_Blend(benchmark::State& state)
{
    // The mode is passed to the blend and also indexes the list of mode names for the label, so it
    // must be a valid index there.
    const auto mode = static_cast<int>(state.range(0));
    const auto destinationAlpha = static_cast<juce::uint8>(state.range(1));
    auto destination = makeNoiseImage(juce::Image::ARGB, destinationAlpha, 3);
    const auto source = makeNoiseImage(juce::Image::ARGB, 180, 4);

    for (auto _ : state)
    {
        mivo::ImageEffects::blendImages(destination, source, mode, 0.8f, {});
        benchmark::ClobberMemory();
    }

    state.SetLabel((mivo::ImageEffects::getBlendModeNames()[mode] + (destinationAlpha == 255 ? ", opaque destination"
                                                                                                : ", translucent destination")).toStdString());
    setMpixelRate(state);
}

void BM_HueSaturationLightness(benchmark::State& state)
{
    auto image = makeNoiseImage(juce::Image::ARGB, 255, 5);

    for (auto _ : state)
    {
        mivo::ImageEffects::adjustHueSaturationLightness(image, 30.0f, 120.0f, 10.0f);
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}

// Peer: a new image per pass, as the engine's passes make one.
void BM_JuceConvolutionKernel(benchmark::State& state, bool sharpen)
{
    juce::ImageConvolutionKernel kernel(3);

    if (sharpen)
    {
        // Clearing leaves the four corners at zero. The other weights add up to 5 - 4 = 1, so a
        // flat area keeps its value: 5 * 100 - 4 * 100 = 100.
        kernel.clear();
        kernel.setKernelValue(1, 1, 5.0f);
        kernel.setKernelValue(0, 1, -1.0f);
        kernel.setKernelValue(2, 1, -1.0f);
        kernel.setKernelValue(1, 0, -1.0f);
        kernel.setKernelValue(1, 2, -1.0f);
    }
    else
    {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                kernel.setKernelValue(x, y, 1.0f / 9.0f);
    }

    auto image = makeNoiseImage(juce::Image::ARGB, 255, 6);

    for (auto _ : state)
    {
        juce::Image result(juce::Image::ARGB, size, size, true);
        kernel.applyToImage(result, image, image.getBounds());
        // Assigning a juce::Image shares its pixels instead of copying them. The next pass
        // allocates another result, so source and destination stay separate.
        image = result;
        benchmark::ClobberMemory();
    }

    setMpixelRate(state);
}
} // namespace

BENCHMARK(BM_Soften)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);
// Each pair is the blend mode and the destination's alpha. Multiply runs with 255 and 200, so the
// two rows differ in the destination's alpha alone.
BENCHMARK(BM_Blend)
    ->Args({ mivo::ImageEffects::Normal, 255 })
    ->Args({ mivo::ImageEffects::Multiply, 255 })
    ->Args({ mivo::ImageEffects::Multiply, 200 })
    ->Args({ mivo::ImageEffects::SoftLight, 255 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HueSaturationLightness)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JuceConvolutionKernel, blur3x3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JuceConvolutionKernel, sharpen3x3, true)->Unit(benchmark::kMillisecond);
