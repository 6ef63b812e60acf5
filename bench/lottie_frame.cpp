// One Lottie frame at the views' render scale of 2: a 200 x 150 view's animation renders a
// 400 x 300 frame of a 24-layer animation into its image, against rlottie's C interface rendering
// the same frame into a plain 400 x 300 buffer. Each pass takes the next frame, so neither side can
// reuse its last picture; both results are compared pixel by pixel. The painted variant adds what
// a paint does on top: drawing the frame at half scale into the view (no peer does that part).
#include <benchmark/benchmark.h>

#include "scripting/graphics/RLottieAnimation.h"

#include <rlottie_capi.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int viewWidth = 200, viewHeight = 150, scale = 2;
constexpr int frameWidth = viewWidth * scale, frameHeight = viewHeight * scale;

/** 24 filled and stroked ellipses that move and turn over 120 frames at 60 fps. */
juce::String makeAnimation()
{
    juce::String layers;

    for (int i = 0; i < 24; ++i)
    {
        const int x = 20 + (i % 6) * 32, y = 20 + (i / 6) * 35;
        const auto colour = juce::String(0.2 + 0.03 * i) + "," + juce::String(0.9 - 0.03 * i) + ",0.5,1";

        if (i > 0)
            layers << ",";

        layers << R"({"ddd":0,"ind":)" << (i + 1) << R"(,"ty":4,"nm":"l)" << i << R"(","sr":1,"ks":{"o":{"a":0,"k":90},)"
               << R"("r":{"a":1,"k":[{"t":0,"s":[0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":119,"s":[360]}]},)"
               << R"("p":{"a":1,"k":[{"t":0,"s":[)" << x << "," << y << R"(,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},)"
               << R"({"t":119,"s":[)" << (x + 10) << "," << (y + 5) << R"(,0]}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,)"
               << R"("shapes":[{"ty":"gr","it":[{"ty":"el","d":1,"s":{"a":0,"k":[28,18]},"p":{"a":0,"k":[0,0]},"nm":"e"},)"
               << R"({"ty":"st","c":{"a":0,"k":[0,0,0,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":2},"lc":2,"lj":2,"nm":"s"},)"
               << R"({"ty":"fl","c":{"a":0,"k":[)" << colour << R"(]},"o":{"a":0,"k":100},"r":1,"nm":"f"},)"
               << R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},)"
               << R"("o":{"a":0,"k":100},"sk":{"a":0,"k":0},"sa":{"a":0,"k":0}}]}],"ip":0,"op":120,"st":0,"bm":0})";
    }

    return R"({"v":"5.7.0","fr":60,"ip":0,"op":120,"w":200,"h":150,"nm":"bench","ddd":0,"assets":[],"layers":[)" + layers + "]}";
}

/** The engine's view: the animation at scale 2, drawn into a view-sized image as a paint does. */
struct OurView
{
    OurView() : animation(nullptr, makeAnimation()), canvas(juce::Image::ARGB, viewWidth, viewHeight, true), g(canvas)
    {
        animation.setScaleFactor((float) scale);
        animation.setSize(viewWidth, viewHeight);
    }

    void show(int frame)
    {
        animation.setFrame(frame);
        animation.renderFrame();
    }

    void paint(int frame)
    {
        animation.setFrame(frame);
        animation.render(g, {});
    }

    mivo::RLottieAnimation animation;
    juce::Image canvas;
    juce::Graphics g;
};

/** rlottie's own interface into a plain buffer. */
struct PlainBuffer
{
    PlainBuffer() : pixels((size_t) frameWidth * frameHeight)
    {
        const auto json = makeAnimation();
        handle = lottie_animation_from_data(json.toRawUTF8(), "bench-peer", "");
    }

    ~PlainBuffer()
    {
        if (handle != nullptr)
            lottie_animation_destroy(handle);
    }

    void show(int frame)
    {
        lottie_animation_render(handle, (size_t) frame, pixels.data(), frameWidth, frameHeight, frameWidth * 4);
    }

    Lottie_Animation* handle = nullptr;
    std::vector<uint32_t> pixels;
};

/** Both sides render the same pixels for a few frames. */
bool sameFrames(OurView& ours, PlainBuffer& peer, int numFrames)
{
    for (const int frame : { 0, 37, numFrames - 1 })
    {
        ours.show(frame);
        peer.show(frame);
        const juce::Image::BitmapData data(ours.animation.getImage(), juce::Image::BitmapData::readOnly);

        for (int y = 0; y < frameHeight; ++y)
            if (std::memcmp(data.getLinePointer(y), peer.pixels.data() + (size_t) y * frameWidth, (size_t) frameWidth * 4) != 0)
                return false;
    }

    return true;
}

enum class Side
{
    ours,
    oursPainted,
    peer
};

template <Side side>
void BM_LottieFrame(benchmark::State& state)
{
    OurView ours;
    PlainBuffer peer;
    const int numFrames = ours.animation.getNumFrames();

    if (peer.handle == nullptr || numFrames != 120 || ! sameFrames(ours, peer, numFrames))
    {
        state.SkipWithError("the two sides do not render the same frames");
        return;
    }

    int frame = 0;

    for (auto _ : state)
    {
        frame = (frame + 1) % numFrames;

        if constexpr (side == Side::ours)
            ours.show(frame);
        else if constexpr (side == Side::oursPainted)
            ours.paint(frame);
        else
            peer.show(frame);

        benchmark::ClobberMemory();
    }

    state.counters["frames/s"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_LottieFrame_Ours(benchmark::State& state) { BM_LottieFrame<Side::ours>(state); }
void BM_LottieFrame_OursPainted(benchmark::State& state) { BM_LottieFrame<Side::oursPainted>(state); }
void BM_LottieFrame_RlottieCApi(benchmark::State& state) { BM_LottieFrame<Side::peer>(state); }
} // namespace

// Wall time: rlottie rasterises on worker threads of its own.
BENCHMARK(BM_LottieFrame_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LottieFrame_RlottieCApi)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LottieFrame_OursPainted)->Unit(benchmark::kMicrosecond)->UseRealTime();
