// Four blend modes of the layer compositing on a 1024 x 1024 opaque ARGB image, against
// Debian's pixman doing the same separable blend (its PDF operators) on the same pixels.
// Both sides restore the destination before each pass (a 4 MiB copy in both timings).
#include <benchmark/benchmark.h>

#include "bench/NoiseImages.h"
#include "toolkit/graphics/ImageEffects.h"

#include <pixman.h>

#include <cstring>

namespace
{
constexpr int side = 1024;

juce::Image makeOpaqueNoise(int seed)
{
    return mivo::bench::makeOpaqueNoise(side, side, seed);
}

struct Mode
{
    int ours;
    pixman_op_t pixman;
    const char* name;
};

const Mode modes[] = {
    { mivo::ImageEffects::Multiply, PIXMAN_OP_MULTIPLY, "Multiply" },
    { mivo::ImageEffects::Screen, PIXMAN_OP_SCREEN, "Screen" },
    { mivo::ImageEffects::Overlay, PIXMAN_OP_OVERLAY, "Overlay" },
    { mivo::ImageEffects::Darken, PIXMAN_OP_DARKEN, "Darken" },
};

/** The JUCE image's pixels as a pixman image: both are premultiplied 0xAARRGGBB words. */
struct PixmanView
{
    explicit PixmanView(juce::Image& image) : data(image, juce::Image::BitmapData::readWrite)
    {
        handle = pixman_image_create_bits(PIXMAN_a8r8g8b8, data.width, data.height,
                                          reinterpret_cast<uint32_t*>(data.data), data.lineStride);
    }

    ~PixmanView() { pixman_image_unref(handle); }

    juce::Image::BitmapData data;
    pixman_image_t* handle = nullptr;
};

void restore(juce::Image& target, const juce::Image& original)
{
    juce::Image::BitmapData to(target, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData from(original, juce::Image::BitmapData::readOnly);
    std::memcpy(to.data, from.data, (size_t) from.lineStride * (size_t) from.height);
}

void blendOurs(juce::Image& destination, const juce::Image& source, const Mode& m)
{
    mivo::ImageEffects::blendImages(destination, source, m.ours, 1.0f, {});
}

void blendPixman(juce::Image& destination, juce::Image& source, const Mode& m)
{
    PixmanView d(destination), s(source);
    pixman_image_composite32(m.pixman, s.handle, nullptr, d.handle, 0, 0, 0, 0, 0, 0, side, side);
}

/** Largest difference of one colour byte between both results, and any alpha change. */
int largestDifference(const Mode& m)
{
    const auto dst = makeOpaqueNoise(1);
    auto src = makeOpaqueNoise(2);
    auto a = dst.createCopy();
    auto b = dst.createCopy();
    blendOurs(a, src, m);
    blendPixman(b, src, m);

    int largest = 0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const auto* p = da.getPixelPointer(x, y);
            const auto* q = db.getPixelPointer(x, y);

            if (p[3] != 255 || q[3] != 255)
                return 256;

            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs((int) p[c] - (int) q[c]));
        }

    return largest;
}

void setRate(benchmark::State& state, const Mode& m)
{
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * side * side / 1.0e6,
                                                    benchmark::Counter::kIsRate);
    state.SetLabel(m.name);
}

template <bool Ours>
void BM_BlendMode(benchmark::State& state)
{
    const auto& m = modes[state.range(0)];

    // Both sides must compute the same blend (integer rounding apart) before either is timed.
    const int difference = largestDifference(m);

    if (difference > 2)
    {
        state.SkipWithError(("results differ by " + juce::String(difference)).toRawUTF8());
        return;
    }

    const auto original = makeOpaqueNoise(1);
    auto destination = original.createCopy();
    auto source = makeOpaqueNoise(2);

    for (auto _ : state)
    {
        restore(destination, original);

        if constexpr (Ours)
            blendOurs(destination, source, m);
        else
            blendPixman(destination, source, m);

        benchmark::ClobberMemory();
    }

    setRate(state, m);
    state.counters["max byte difference"] = difference;
}

void BM_BlendMode_Ours(benchmark::State& state) { BM_BlendMode<true>(state); }
void BM_BlendMode_Pixman(benchmark::State& state) { BM_BlendMode<false>(state); }
} // namespace

BENCHMARK(BM_BlendMode_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMode_Pixman)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
