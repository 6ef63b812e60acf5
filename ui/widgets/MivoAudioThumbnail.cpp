/*
 * Turns audio samples into a waveform picture and paints it, with an optional spectrogram behind.
 * New audio, a new size or changed options lead to rebuildPaths, which runs the build at once for
 * small data and otherwise has handleAsyncUpdate start the loading thread. The build copies its
 * inputs under the lock, works on local data and swaps the result in under the lock, which paint
 * holds while drawing. In display mode 1 it leaves a reduced curve instead, and paint turns the
 * visible part into a path or bars.
 */
#include "ui/widgets/MivoAudioThumbnail.h"

#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/ComponentWeakPointer.h"

#include <cmath>
#include <tuple>

namespace mivo
{
using ThumbnailMethods = MivoAudioThumbnail::LookAndFeelMethods;

void ThumbnailMethods::drawThumbnailBackground(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled,
                                               juce::Rectangle<int> area)
{
    const float dim = areaIsEnabled ? 1.0f : 0.3f;
    const auto bg = th.findColour(MivoAudioThumbnail::bgColour).withMultipliedAlpha(dim);

    if (! bg.isTransparent())
    {
        g.setColour(bg);
        g.fillRect(area);
    }

    // The lines sit at a quarter and three quarters of the area's height, halfway between the
    // middle and either edge: y = 25 and y = 75 in an area 100 high.
    if (th.options.drawHorizontalLines)
    {
        g.setColour(th.findColour(MivoAudioThumbnail::fillColour).withAlpha(0.15f));
        g.fillRect(0, area.getY() + area.getHeight() / 4, th.getWidth(), 1);
        g.fillRect(0, area.getY() + area.getHeight() * 3 / 4, th.getWidth(), 1);
    }
}

void ThumbnailMethods::drawThumbnailPath(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    const float dim = areaIsEnabled ? 1.0f : 0.3f;
    const auto fill = th.findColour(MivoAudioThumbnail::fillColour).withMultipliedAlpha(dim);
    const auto outline = th.findColour(MivoAudioThumbnail::outlineColour).withMultipliedAlpha(dim);

    if (fill.getAlpha() != 0)
    {
        g.setColour(fill);
        g.fillPath(path);
    }

    if (outline.getAlpha() != 0)
    {
        g.setColour(outline);
        g.strokePath(path, juce::PathStrokeType(1.0f));
    }
}

void ThumbnailMethods::drawThumbnailRectList(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled,
                                             const juce::RectangleList<float>& rectangles)
{
    const int id = th.options.displayMode == 1 ? MivoAudioThumbnail::outlineColour : MivoAudioThumbnail::fillColour;
    const auto c = th.findColour(id).withMultipliedAlpha(areaIsEnabled ? 1.0f : 0.3f);

    if (c.getAlpha() != 0)
    {
        g.setColour(c);
        g.fillRectList(rectangles);
    }
}

void ThumbnailMethods::drawThumbnailText(juce::Graphics& g, MivoAudioThumbnail&, const juce::String& text,
                                         juce::Rectangle<float> area)
{
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.setColour(juce::Colour(0x80000000));
    g.fillRect(area);
    g.setColour(juce::Colour(0x80ffffff));
    g.drawRect(area, 1.0f);
    g.drawText(text, area, juce::Justification::centred, true);
}

void ThumbnailMethods::drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail& th, juce::Rectangle<float> area, int,
                                          juce::Colour rangeColour, bool rangeEnabled)
{
    g.setColour(rangeColour.withAlpha(rangeEnabled ? 0.1f : 0.02f));
    g.fillRect(g.getClipBounds());

    // A one-physical-pixel outline on the pixel grid.
    const float scale = juce::jmax(1.0f, juce::Component::getApproximateScaleFactorForComponent(&th));
    const float px = 1.0f / scale;
    // Rounds position and size to whole physical pixels: at a scale of 1.5 an x of 10.2 is 15.3
    // pixels, goes to 15 and comes back as 10.0. Without this the thin line could be smeared over
    // two pixels.
    const auto snapped = juce::Rectangle<float>(std::round(area.getX() * scale) / scale, std::round(area.getY() * scale) / scale,
                                                std::round(area.getWidth() * scale) / scale,
                                                std::round(area.getHeight() * scale) / scale);
    g.setColour(rangeColour.withAlpha((juce::uint8) 0x4c));
    g.drawRect(snapped, px);
}

void ThumbnailMethods::drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& th, int xPosition)
{
    const auto h = (float) th.getHeight();
    g.setColour(juce::Colour(0xffd3d3d3).withAlpha((juce::uint8) 0x0d));
    g.fillRect(juce::Rectangle<float>((float) xPosition, 0.0f, xPosition != 0 ? 10.0f : 5.0f, h));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x99));
    g.drawLine((float) xPosition, 0.0f, (float) xPosition, h, 0.5f);
}

MivoAudioThumbnail::RenderOptions ThumbnailMethods::getThumbnailRenderOptions(MivoAudioThumbnail&,
                                                                     const RenderOptions& defaultOptions)
{
    return defaultOptions;
}

namespace
{
const juce::VariantBuffer* asBuffer(const juce::var& v)
{
    return dynamic_cast<const juce::VariantBuffer*>(v.getObject());
}

int sizeOf(const juce::var& v)
{
    auto* b = asBuffer(v);
    return b != nullptr ? b->getSize() : 0;
}

float clip1(float v)
{
    return juce::jlimit(-1.0f, 1.0f, v);
}

// Maps the outline onto the area; constant data becomes a closed line across the middle.
void fitToArea(juce::Path& p, juce::Rectangle<float> area, const float* data, int numSamples)
{
    if (p.isEmpty() || p.getBounds().getHeight() <= 0.0f || numSamples <= 0)
        return;

    const auto range = juce::FloatVectorOperations::findMinAndMax(data, numSamples);

    if (range.getStart() != range.getEnd())
    {
        // False lets width and height stretch separately. That is why buildChannelPath may use
        // block or sample numbers as x and raw levels as y.
        p.applyTransform(p.getTransformToScaleToFit(area, false));
        return;
    }

    p.clear();
    p.startNewSubPath(area.getX(), area.getCentreY());
    p.lineTo(area.getRight(), area.getCentreY());
    p.closeSubPath();
}
} // namespace

MivoAudioThumbnail::MivoAudioThumbnail()
{
    setLookAndFeel(&laf);
    setColour(bgColour, juce::Colour(0x00000000));
    setColour(outlineColour, juce::Colour(0xa2181818));
    setColour(fillColour, juce::Colour(0xffcccccc));
    setInterceptsMouseClicks(false, false);
    setBufferedToImage(true);

    spectrumParameters = new Spectrum2D::Parameters();
    spectrumParameters->initialise();
    spectrumParameters->broadcaster.addListener(
        *this,
        [](MivoAudioThumbnail& t, juce::Identifier, int) {
            t.spectrumDirty = true;
            t.rebuildPaths(false);
        },
        false);
}

void MivoAudioThumbnail::setSpectrumAlpha(float alpha)
{
    // The spectrogram is marked stale even when just the opacity moves, because builds skip the
    // analysis at opacity 0 and there may be no image yet to fade in.
    spectrumAlpha = alpha;
    spectrumDirty = true;
    rebuildPaths(false);
}

juce::Image MivoAudioThumbnail::getSpectrum() const
{
    const juce::ScopedLock sl(lock);
    return spectrum;
}

MivoAudioThumbnail::~MivoAudioThumbnail()
{
    // The order matters. A running build uses this object and ends by triggering an async update,
    // so the thread has to be gone before the update is cancelled. The look and feel is detached
    // while laf still exists, and clearing masterReference turns the weak pointers held by queued
    // repaint messages to null.
    stopLoading();
    cancelPendingUpdate();
    setLookAndFeel(nullptr);
    masterReference.clear();
}

void MivoAudioThumbnail::stopLoading()
{
    // The build checks between chunks whether to stop, so this waits at most one chunk and
    // never needs the forced kill that stopThread falls back to.
    loadingThread.signalThreadShouldExit();
    loadingThread.waitForThreadToExit(-1);
}

void MivoAudioThumbnail::setBuffer(const juce::var& left, const juce::var& right, double newSampleRate)
{
    const juce::ScopedLock sl(lock);

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // A file still waiting to be read is dropped, or the next build would read it and replace the
    // buffers given here.
    reader = nullptr;

    if (sizeOf(leftBuffer) == 0 && sizeOf(left) == 0)
        return;

    leftBuffer = asBuffer(left) != nullptr ? left : juce::var();
    rightBuffer = asBuffer(right) != nullptr ? right : juce::var();
    spectrumDirty = true;
    lengthInSeconds = sampleRate > 0.0 ? (double) sizeOf(leftBuffer) / sampleRate : 0.0;
    rebuildPaths(false);
}

void MivoAudioThumbnail::setReader(std::unique_ptr<juce::AudioFormatReader> newReader, juce::int64 numSamples)
{
    if (newReader == nullptr)
    {
        clear();
        return;
    }

    {
        const juce::ScopedLock sl(lock);
        readerLength = numSamples < 0 ? newReader->lengthInSamples : juce::jmin(numSamples, newReader->lengthInSamples);
        sampleRate = newReader->sampleRate > 0.0 ? newReader->sampleRate : sampleRate;
        lengthInSeconds = newReader->sampleRate > 0.0 ? (double) readerLength / newReader->sampleRate : 0.0;
        reader = std::move(newReader);
        spectrumDirty = true;
    }

    // Called after the lock is released, because rebuildPaths may wait for the loading thread, and
    // that thread needs the lock to finish.
    rebuildPaths(false);
}

void MivoAudioThumbnail::clear()
{
    // The thread must end first: a build that finished after the members were emptied would put
    // the old waveform back.
    stopLoading();

    {
        const juce::ScopedLock sl(lock);
        leftBuffer = juce::var();
        rightBuffer = juce::var();
        leftWaveform.clear();
        rightWaveform.clear();
        leftPeaks.clear();
        rightPeaks.clear();
        curveBuffer.setSize(0, 0);
        spectrum = {};
        spectrumDirty = true;
        reader = nullptr;
        lengthInSeconds = 0.0;
        busy = true;
    }

    repaint();
}

bool MivoAudioThumbnail::RenderOptions::operator==(const RenderOptions& other) const noexcept
{
    // A new option has to be added to this list as well, or lookAndFeelChanged would take two
    // different sets for equal and skip the rebuild.
    const auto fields = [](const RenderOptions& o) {
        return std::tie(o.displayMode, o.manualDownSampleFactor, o.multithreadThreshold, o.drawHorizontalLines,
                        o.scaleVertically, o.displayGain, o.useRectList, o.forceSymmetry, o.dynamicOptions);
    };

    return fields(*this) == fields(other);
}

void MivoAudioThumbnail::queryOptions(bool always)
{
    auto* l = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (l == nullptr || (optionsQueried && ! always))
        return;

    // The hook is given the current options and its answer replaces them. The answer is then kept,
    // unless it sets dynamicOptions, in which case the next rebuild asks again; lookAndFeelChanged
    // asks either way.
    options = l->getThumbnailRenderOptions(*this, options);
    optionsQueried = ! options.dynamicOptions;
}

void MivoAudioThumbnail::rebuildPaths(bool forceSynchronous)
{
    queryOptions(false);

    const double total = lengthInSeconds * sampleRate;
    // The factor lowers the count used to choose the thread. Ten seconds at 44100 Hz are 441000
    // samples and go to the loading thread; with a factor of 20 they count as 22050, below the
    // default threshold of 44100, and are built at once.
    const int n = juce::roundToInt(options.manualDownSampleFactor > 0.0f ? total / options.manualDownSampleFactor : total);

    {
        // Size and scale are read here so that a build on the loading thread need not ask the
        // component. The width is in physical pixels, so the detail follows the display's scale.
        const juce::ScopedLock sl(lock);
        buildBounds = getLocalBounds();
        buildWidth = getWidth() * (double) juce::Component::getApproximateScaleFactorForComponent(this);
    }

    if (forceSynchronous || n < options.multithreadThreshold)
    {
        // An older build still running could finish later and overwrite this newer result, so the
        // message thread stops it first.
        if (juce::MessageManager::existsAndIsCurrentThread() && loadingThread.isThreadRunning())
            stopLoading();

        busy = true;
        build([] { return false; });
        // The caller may not be the message thread, so the repaint is posted. The thumbnail may be
        // gone when the message arrives, as with the local one in createPreviewImage, and the weak
        // reference is null then.
        juce::MessageManager::callAsync([safe = juce::WeakReference<MivoAudioThumbnail>(this)] {
            if (safe != nullptr)
                safe->repaint();
        });
        return;
    }

    // busy is left as it is, so a waveform already on screen stays there while the new one is
    // made. Several requests before the message arrives lead to one start of the thread.
    rebuildPending = true;
    triggerAsyncUpdate();
}

void MivoAudioThumbnail::handleAsyncUpdate()
{
    if (rebuildPending.exchange(false))
    {
        stopLoading();
        loadingThread.startThread(juce::Thread::Priority::normal);
    }

    // The flag is cleared even when no callback is set, so a callback added later does not receive
    // an old file.
    if (bufferReadPending.exchange(false) && onBufferRead)
        onBufferRead(readLeft, readRight);

    {
        // The loading thread decides on bars; the options change only here, on the message thread.
        const juce::ScopedLock sl(lock);

        if (options.displayMode == 1)
            options.useRectList = curveUsesBars;
    }

    repaintPending = false;
    repaint();
}

// Works on copies taken under the lock, so the members may be replaced while it runs. shouldStop
// is asked between pieces of work; the synchronous caller passes one that returns false, the
// loading thread its exit flag.
void MivoAudioThumbnail::build(const std::function<bool()>& shouldStop)
{
    std::unique_ptr<juce::AudioFormatReader> r;
    juce::int64 toRead = 0;
    juce::var left, right;
    juce::Rectangle<int> bounds;
    double width = 0.0;
    RenderOptions o;

    {
        // The message thread writes the options under the lock.
        const juce::ScopedLock sl(lock);
        o = options;
        bounds = buildBounds;
        width = buildWidth;
        // Moving the reader out means the file is read once; later builds find null here and use
        // the stored buffers.
        r = std::move(reader);
        toRead = readerLength;
        left = leftBuffer;
        right = rightBuffer;
    }

    if (r != nullptr)
    {
        const int length = (int) juce::jmin<juce::int64>(toRead, std::numeric_limits<int>::max());
        juce::VariantBuffer::Ptr l = new juce::VariantBuffer(length);
        juce::VariantBuffer::Ptr rr = r->numChannels > 1 ? new juce::VariantBuffer(length) : nullptr;

        for (int pos = 0; pos < length; pos += readChunkSize)
        {
            if (shouldStop())
                return;

            float* channels[2] = { l->getWritePointer() + pos, rr != nullptr ? rr->getWritePointer() + pos : nullptr };
            r->read(channels, rr != nullptr ? 2 : 1, pos, juce::jmin(readChunkSize, length - pos));
        }

        left = juce::var(l.get());
        right = rr != nullptr ? juce::var(rr.get()) : juce::var();

        const juce::ScopedLock sl(lock);
        leftBuffer = readLeft = left;
        rightBuffer = readRight = right;
        bufferReadPending = true;
    }

    auto* lb = asBuffer(left);
    auto* rb = asBuffer(right);
    juce::Image newSpectrum;
    // The flag is cleared even if there is nothing to analyse or the opacity is 0;
    // setSpectrumAlpha and the methods that take new audio set it again.
    const bool makeSpectrum = spectrumDirty.exchange(false) && lb != nullptr && lb->getSize() > 0 && spectrumAlpha != 0.0f;

    if (makeSpectrum)
    {
        // Read only: the analysis refers to the channels without copying them.
        float* channels[2] = { const_cast<float*>(lb->getReadPointer()),
                               rb != nullptr && rb->getSize() == lb->getSize() ? const_cast<float*>(rb->getReadPointer()) : nullptr };
        const juce::AudioSampleBuffer source(channels, channels[1] != nullptr ? 2 : 1, lb->getSize());
        Spectrum2D analysis(this, source);
        newSpectrum = analysis.createSpectrumImage(analysis.createSpectrumBuffer());
    }

    if (shouldStop())
        return;

    juce::Path lp, rp;
    juce::AudioSampleBuffer curve;
    bool usesBars = o.useRectList;

    if (o.displayMode == 1)
    {
        // Only the curve is made here; paint turns its visible part into a path or bars.
        if (lb != nullptr && lb->getSize() > 0)
            usesBars = buildCurve(curve, true, rb != nullptr, width, lb->getReadPointer(), lb->getSize(), shouldStop);

        if (rb != nullptr && rb->getSize() > 0)
            usesBars = buildCurve(curve, false, true, width, rb->getReadPointer(), rb->getSize(), shouldStop);
    }
    else
    {
        if (lb != nullptr && lb->getSize() > 0)
            buildChannelPath(lp, width, lb->getReadPointer(), lb->getSize(), o, shouldStop);

        if (rb != nullptr && rb->getSize() > 0)
            buildChannelPath(rp, width, rb->getReadPointer(), rb->getSize(), o, shouldStop);
    }

    // The channel builders may have stopped halfway, and this check keeps their partial output
    // from being published.
    if (shouldStop())
        return;

    const auto area = bounds.toFloat();

    if (rp.isEmpty())
    {
        if (lb != nullptr)
            fitToArea(lp, area, lb->getReadPointer(), lb->getSize());
    }
    else
    {
        fitToArea(lp, area.withHeight(area.getHeight() / 2.0f), lb->getReadPointer(), lb->getSize());
        fitToArea(rp, area.withTrimmedTop(area.getHeight() / 2.0f), rb->getReadPointer(), rb->getSize());
    }

    {
        const juce::ScopedLock sl(lock);
        leftWaveform.swapWithPath(lp);
        rightWaveform.swapWithPath(rp);
        leftPeaks.clear();
        rightPeaks.clear();
        curveBuffer = std::move(curve);
        curveUsesBars = usesBars;

        if (makeSpectrum)
            spectrum = newSpectrum;

        if (o.displayMode == 1 && juce::MessageManager::existsAndIsCurrentThread())
            options.useRectList = usesBars;

        auto* t = juce::Thread::getCurrentThread();
        lastBuildThread = t != nullptr ? t->getThreadName() : juce::String();
        busy = false;
    }

    repaintPending = true;
    triggerAsyncUpdate();
}

void MivoAudioThumbnail::buildChannelPath(juce::Path& p, double physicalWidth, const float* data, int n,
                                          const RenderOptions& o, const std::function<bool()>& shouldStop) const
{
    const double w = juce::jmax(1.0, physicalWidth);
    // s is the number of samples per physical pixel and f the number of pixels one block spans, 1
    // to 3 as the picture gets wider. For 480000 samples at 2000 pixels s is 240, f is 2 and a
    // block b has 480 samples, which makes 1000 blocks. A manual factor of 4 would replace f and
    // make b 960.
    const int s = juce::roundToInt(n / w);
    int f = juce::jlimit(1, 3, juce::roundToInt(w / 1000.0));

    if (o.manualDownSampleFactor != -1.0f)
        f = juce::jmax(1, (int) o.manualDownSampleFactor);

    const float gain = o.displayGain;
    float top = 1.0f;

    if (o.scaleVertically)
    {
        const auto r = juce::FloatVectorOperations::findMinAndMax(data, n);
        top = juce::jmax(std::abs(r.getStart()), std::abs(r.getEnd()));
    }

    // These points hold the path's bounds to at least -top to top, and fitToArea stretches the
    // bounds to the area. When samples are drawn one by one at gain 1, a peak of 0.25 reaches a
    // quarter of the way from the middle to the edge with top = 1, and the whole way with top =
    // 0.25.
    p.startNewSubPath(0.0f, top);
    p.startNewSubPath(0.0f, -top);
    p.startNewSubPath(0.0f, 0.0f);

    const int b = juce::jmax(1, f * s);
    // With forceSymmetry 0 the block size decides, and blocks of more than 60 samples get the
    // mirrored shape. A value of 2 forces it, and other values turn it off.
    const bool symmetric = o.forceSymmetry == 2 || (o.forceSymmetry == 0 && b > 60);

    if (symmetric)
    {
        std::vector<float> peaks;
        peaks.reserve((size_t) (n / b + 1));

        for (int start = 0; start < n; start += b)
        {
            if (shouldStop())
                return;

            const auto r = juce::FloatVectorOperations::findMinAndMax(data + start, juce::jmin(b, n - start));
            const float peak = juce::jlimit(0.0f, 1.0f, juce::jmax(std::abs(r.getStart()), std::abs(r.getEnd())));
            peaks.push_back(10.0f * clip1(peak * gain));
        }

        // One edge runs left to right and its mirror image runs back, which closes into a single
        // shape that can be filled. x counts blocks here; fitToArea brings it to pixels.
        for (size_t i = 0; i < peaks.size(); ++i)
            p.lineTo((float) i, peaks[i]);

        for (size_t i = peaks.size(); i-- > 0;)
            p.lineTo((float) i, -peaks[i]);
    }
    else if ((double) n / w > 1.0)
    {
        // The maxima are drawn left to right, then the minima right to left, which gives one
        // closed outline. Levels are negated because y grows downwards. With n = 10 and b = 4 this
        // loop reads samples 0 to 3 and 4 to 7 and sets points at x = 4 and 8.
        for (int pos = b; pos < n; pos += b)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax(data + pos - b, b);
            p.lineTo((float) pos, -clip1(juce::jmax(r.getEnd(), 0.0f) * gain));
        }

        // Starts with the last sample alone, then steps back by whole blocks: with n = 10 and b =
        // 4 it reads sample 9, then 5 to 8, then 1 to 4.
        for (int pos = n - 1, len = 1; pos >= 0; len = juce::jmin(b, pos), pos -= b)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax(data + pos, len);
            p.lineTo((float) pos, -clip1(juce::jmin(r.getStart(), 0.0f) * gain));
        }
    }
    else
    {
        // With no more than one sample per pixel, the samples become points directly. The outline
        // begins at y = 0 and returns there after the last sample, so the closing line runs along
        // the middle.
        for (int i = 1; i < n; ++i)
            p.lineTo((float) i, -clip1(data[i] * gain));

        p.lineTo((float) n, 0.0f);
    }

    p.closeSubPath();
}

bool MivoAudioThumbnail::buildCurve(juce::AudioSampleBuffer& curve, bool isLeft, bool stereo, double physicalWidth,
                                    const float* data, int n, const std::function<bool()>& shouldStop) const
{
    const double w = juce::jmax(1.0, physicalWidth);
    // m is the number of samples per physical pixel. 480000 samples at 1000 pixels give m = 480,
    // which is above 20, so bars are chosen, m is halved to 240, the curve gets 2000 points and a
    // point looks at up to 480 samples.
    int m = juce::jmax(1, juce::roundToInt(n / w));
    const bool bars = m > 20;

    // Bars read twice their step, so neighbouring bars overlap by half.
    if (bars)
        m /= 2;

    // The left call sets the size for both channels, so build has to make it before the right one.
    if (isLeft)
        curve.setSize(stereo ? 2 : 1, juce::jmax(1, n / m));

    const int points = curve.getNumSamples();

    if (points == 0)
        return bars;

    float* out = curve.getWritePointer(isLeft ? 0 : curve.getNumChannels() - 1);
    const int span = bars ? 2 * m : m;
    bool takeMaximum = true;

    for (int p = 0; p < n; p += m)
    {
        if (shouldStop())
            break;

        const auto r = juce::FloatVectorOperations::findMinAndMax(data + p, juce::jmin(span, n - p));
        float v;

        // Above 9 samples per step the points alternate between maximum and minimum, so neighbours
        // show both sides of the wave. Otherwise a point keeps the value farther from zero: from
        // -0.7 and 0.4 it takes -0.7.
        if (m > 9)
        {
            v = takeMaximum ? r.getEnd() : r.getStart();
            takeMaximum = ! takeMaximum;
        }
        else
        {
            v = std::abs(r.getEnd()) > std::abs(r.getStart()) ? r.getEnd() : r.getStart();
        }

        // A leftover block shares the last point: 10 samples with m = 3 give 3 points, and the
        // block starting at sample 9 would be point 3 but is written to point 2, replacing its
        // value.
        out[juce::jlimit(0, points - 1, p / m)] = clip1(v);
    }

    return bars;
}

juce::Range<int> MivoAudioThumbnail::getVisibleColumns() const
{
    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        if (auto* viewed = vp->getViewedComponent())
        {
            // The range is in this component's coordinates and is not cut to its width, so it may
            // start below 0 or end past the right edge; the callers limit it themselves.
            const auto visible = getLocalArea(viewed, vp->getViewArea());
            return { visible.getX(), visible.getRight() };
        }

    return { 0, getWidth() };
}

void MivoAudioThumbnail::buildVisibleCurve(bool isLeft, juce::Rectangle<int> area)
{
    auto& p = isLeft ? leftWaveform : rightWaveform;
    auto& bars = isLeft ? leftPeaks : rightPeaks;
    p.clear();
    bars.clear();

    const int points = curveBuffer.getNumSamples();

    if (points == 0 || area.getWidth() <= 0)
        return;

    // Inside a viewport only the columns that can be seen are made.
    const auto columns = getVisibleColumns();
    const double x0 = (double) columns.getStart(), v = (double) columns.getLength();

    const double aw = (double) area.getWidth();
    // Columns become curve points by proportion: with 1000 points on a width of 500, columns 100
    // to 200 are points 200 to 400. The limits keep the reads inside the curve.
    const int first = juce::jlimit(0, points - 1, juce::roundToInt(points * x0 / aw));
    const int last = juce::jlimit(0, points - 1, juce::roundToInt(juce::jmax((x0 + v) / aw, x0 / aw) * points));

    if (last <= first)
        return;

    const float* c = curveBuffer.getReadPointer(isLeft ? 0 : curveBuffer.getNumChannels() - 1);
    // The gain is applied here and not in buildCurve, so a new gain shows at the next paint
    // without a new curve.
    auto value = [&](int i) { return -clip1(c[i] * options.displayGain); };

    if (curveUsesBars)
    {
        const double step = v / (double) (last - first);
        const int barWidth = juce::roundToInt(step * 1.5);

        for (int i = first, k = 0; i < last; ++i, ++k)
        {
            // The height uses the size of the value without its sign, and the bar is centred: 0.5
            // in an area 100 high gives 50 pixels, 25 on either side of the middle.
            const int h = (int) (std::abs(value(i)) * (float) area.getHeight());

            if (barWidth <= 0 || h <= 0)
                continue;

            const int x = (int) (step * k + x0);
            bars.add(juce::Rectangle<float>((float) x, area.getCentreY() - (float) h * 0.5f, (float) barWidth, (float) h));
        }

        return;
    }

    // The two bound points keep the full range, so quiet parts stay quiet on screen.
    p.startNewSubPath((float) first, -1.0f);
    p.startNewSubPath((float) last, 1.0f);
    p.startNewSubPath((float) first, value(first));

    for (int i = first + 1; i < last; ++i)
        p.lineTo((float) i, value(i));

    p.applyTransform(p.getTransformToScaleToFit(
        juce::Rectangle<float>((float) x0, (float) area.getY(), (float) v, (float) area.getHeight()), false));
}

void MivoAudioThumbnail::setDisplayGain(float gain)
{
    if (gain != 1.0f)
        options.scaleVertically = false;

    options.displayGain = gain;
}

void MivoAudioThumbnail::setDrawHorizontalLines(bool shouldDraw)
{
    options.drawHorizontalLines = shouldDraw;
    repaint();
}

void MivoAudioThumbnail::setDisabledMargins(int leftX, int rightX)
{
    leftBound = leftX;
    // The right margin is turned into an x position with the present width, so the component needs
    // its size before this call.
    rightBound = getWidth() - rightX;
    repaint();
}

int MivoAudioThumbnail::getNearestZeroCrossing(int i) const
{
    const juce::ScopedLock sl(lock);
    auto* b = asBuffer(leftBuffer);

    if (b == nullptr || i < 0 || i >= b->getSize())
        return i;

    const float* s = b->getReadPointer();
    const int n = b->getSize();
    // Zero counts as not positive, and a zero sample is not a change of sign by itself. From a
    // zero sample the search therefore looks for a positive one.
    const bool positive = s[i] > 0.0f;
    auto differs = [&](int j) { return s[j] != 0.0f && (s[j] > 0.0f) != positive; };

    int forward = -1, backward = -1;

    for (int j = i; j < n; ++j)
        if (differs(j))
        {
            // Of the two samples around the change the one closer to zero is taken: between 0.1
            // and -0.3 it is the 0.1, between 0.3 and -0.1 the -0.1.
            forward = (j > 0 && std::abs(s[j]) > std::abs(s[j - 1])) ? j - 1 : j;
            break;
        }

    for (int k = i; k >= 0; --k)
        if (differs(k))
        {
            backward = (k + 1 < n && std::abs(s[k]) > std::abs(s[k + 1])) ? k + 1 : k;
            break;
        }

    // Equal distances go to the forward result. With a crossing on one side that one is returned,
    // and with none the given index comes back unchanged.
    if (forward >= 0 && backward >= 0)
        return std::abs(forward - i) <= std::abs(i - backward) ? forward : backward;

    return forward >= 0 ? forward : (backward >= 0 ? backward : i);
}

juce::Path MivoAudioThumbnail::getWaveformPath(bool left) const
{
    const juce::ScopedLock sl(lock);
    return left ? leftWaveform : rightWaveform;
}

juce::var MivoAudioThumbnail::getLeftBuffer() const
{
    const juce::ScopedLock sl(lock);
    return leftBuffer;
}

juce::var MivoAudioThumbnail::getRightBuffer() const
{
    const juce::ScopedLock sl(lock);
    return rightBuffer;
}

juce::String MivoAudioThumbnail::getLastBuildThreadName() const
{
    const juce::ScopedLock sl(lock);
    return lastBuildThread;
}

juce::RectangleList<float> MivoAudioThumbnail::getBars(bool left) const
{
    const juce::ScopedLock sl(lock);
    return left ? leftPeaks : rightPeaks;
}

juce::AudioSampleBuffer MivoAudioThumbnail::getCurve() const
{
    const juce::ScopedLock sl(lock);
    return curveBuffer;
}

void MivoAudioThumbnail::drawChannel(juce::Graphics& g, LookAndFeelMethods& l, bool enabled, bool isLeft,
                                     juce::Rectangle<int> area)
{
    l.drawThumbnailBackground(g, *this, enabled, area);

    // In display mode 1 the shapes depend on the part that is visible, so they are made anew while
    // painting. In other modes they come finished from the build.
    if (options.displayMode == 1)
        buildVisibleCurve(isLeft, area);

    const auto& path = isLeft ? leftWaveform : rightWaveform;
    const auto& bars = isLeft ? leftPeaks : rightPeaks;

    if (! path.isEmpty())
        l.drawThumbnailPath(g, *this, enabled, path);
    else if (! bars.isEmpty())
        l.drawThumbnailRectList(g, *this, enabled, bars);
}

void MivoAudioThumbnail::drawChannels(juce::Graphics& g, LookAndFeelMethods& l, bool enabled)
{
    const int h = getHeight();

    if (asBuffer(rightBuffer) != nullptr)
    {
        drawChannel(g, l, enabled, true, { 0, 0, getWidth(), h - h / 2 });
        drawChannel(g, l, enabled, false, { 0, h - h / 2, getWidth(), h / 2 });
        return;
    }

    drawChannel(g, l, enabled, true, getLocalBounds());
}

void MivoAudioThumbnail::paint(juce::Graphics& g)
{
    if (busy)
        return;

    auto* l = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (l == nullptr)
        return;

    // Held for the whole drawing, because a build may swap the shapes from the loading thread and
    // display mode 1 rewrites them in drawChannel.
    const juce::ScopedLock sl(lock);

    if (spectrum.isValid() && spectrumAlpha > 0.0f)
    {
        g.setColour(juce::Colours::black.withAlpha(spectrumAlpha));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        // In a viewport only the image's share of the visible columns is scaled.
        const auto columns = getVisibleColumns().getIntersectionWith({ 0, getWidth() });

        if (columns.getLength() < getWidth() && columns.getLength() > 0)
        {
            const auto scale = (double) spectrum.getWidth() / (double) getWidth();
            // The image columns are rounded outwards and the destination is worked out from the
            // rounded values, so the picture does not shift. With an image 300 wide on a width of
            // 1000, columns 101 to 199 become image columns 30 to 60, drawn at x = 100 with a
            // width of 100.
            const int sx = juce::jlimit(0, spectrum.getWidth() - 1, (int) std::floor(columns.getStart() * scale));
            const int sr = juce::jlimit(sx + 1, spectrum.getWidth(), (int) std::ceil(columns.getEnd() * scale));
            const auto part = spectrum.getClippedImage({ sx, 0, sr - sx, spectrum.getHeight() });
            const auto destination = juce::Rectangle<float>((float) (sx / scale), 0.0f, (float) ((sr - sx) / scale), (float) getHeight());
            g.drawImage(part, destination, juce::RectanglePlacement::stretchToFit);
        }
        else
            g.drawImage(spectrum, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    if (leftBound <= 0 && rightBound <= 0)
    {
        drawChannels(g, *l, true);
        return;
    }

    // The waveform is drawn twice under different clips, first enabled between x1 and x2, then
    // disabled in the margins. At a width of 400 with margins of 50 and 30, x1 is 50 and x2 is
    // 370.
    const int x1 = juce::jlimit(0, getWidth(), juce::jmax(0, leftBound));
    const int x2 = juce::jlimit(x1, getWidth(), rightBound > 0 ? rightBound : getWidth());

    {
        juce::Graphics::ScopedSaveState ss(g);
        g.reduceClipRegion(x1, 0, x2 - x1, getHeight());
        drawChannels(g, *l, true);
    }

    juce::RectangleList<int> margins;
    margins.add(0, 0, x1, getHeight());
    margins.add(x2, 0, getWidth() - x2, getHeight());
    juce::Graphics::ScopedSaveState ss(g);
    g.reduceClipRegion(margins);
    drawChannels(g, *l, false);
}

void MivoAudioThumbnail::resized()
{
    // The outlines are in component coordinates and their detail depends on the width, so a new
    // size needs a new build.
    rebuildPaths(false);
}

void MivoAudioThumbnail::lookAndFeelChanged()
{
    const auto before = options;
    queryOptions(true);

    if (before != options)
        rebuildPaths(false);
}

juce::Image MivoAudioThumbnail::createPreviewImage(const juce::AudioSampleBuffer& buffer, int width)
{
    MivoAudioThumbnail t;
    t.setSize(width, 150);
    t.setDrawHorizontalLines(true);

    juce::var left, right;

    if (buffer.getNumChannels() > 0)
        left = new juce::VariantBuffer(const_cast<float*>(buffer.getReadPointer(0)), buffer.getNumSamples());

    if (buffer.getNumChannels() > 1)
        right = new juce::VariantBuffer(const_cast<float*>(buffer.getReadPointer(1)), buffer.getNumSamples());

    {
        // The members are set directly because setBuffer would send long audio to the loading
        // thread, while the snapshot below needs the finished waveform at once.
        const juce::ScopedLock sl(t.lock);
        t.leftBuffer = left;
        t.rightBuffer = right;
        // rebuildPaths multiplies by the same rate again, so the default rate gives the right
        // sample count whatever the audio's own rate is.
        t.lengthInSeconds = (double) buffer.getNumSamples() / t.sampleRate;
    }

    t.rebuildPaths(true);
    return t.createComponentSnapshot(t.getLocalBounds(), true, 1.0f);
}
} // namespace mivo
