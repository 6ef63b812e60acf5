/*
 * Renders the debug view of an FFT object into snapshots and judges it by its pixels. The view
 * shows a text while the spectrum is off, the spectrum image once it is on and data was processed,
 * and nothing after the object is gone. The test holds the object by reference count and the view
 * just observes it.
 */
#include <gtest/gtest.h>

#include "ui/script_debug/FFTDebugComponent.h"

#include <cmath>

using mivo::ScriptingObjects::ScriptFFT;

namespace
{
// Counts the pixels whose colour the given test accepts.
int countPixels(const juce::Image& image, std::function<bool(juce::Colour)> accepts)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += accepts(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}
} // namespace

TEST(FFTDebugComponent, IsNamedSizedAndKeepsTheResizerInTheCorner)
{
    juce::ReferenceCountedObjectPtr<ScriptFFT> fft(new ScriptFFT(nullptr));
    mivo::PooledUIUpdater updater;
    ScriptFFT::FFTDebugComponent view(fft.get(), &updater);

    EXPECT_EQ(view.getName(), "FFT Display");
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 500, 500));
    // The 15 pixel square sits at the lower right: 500 - 15 = 485.
    EXPECT_EQ(view.getResizer().getBounds(), juce::Rectangle<int>(485, 485, 15, 15));

    view.setSize(10, 40);
    EXPECT_EQ(view.getResizer().getBounds(), juce::Rectangle<int>(0, 25, 10, 15)) << "a narrow view gives the resizer its whole width";
}

TEST(FFTDebugComponent, ShowsTheDisabledTextCentredInSeventyPercentWhite)
{
    juce::ReferenceCountedObjectPtr<ScriptFFT> fft(new ScriptFFT(nullptr));
    mivo::PooledUIUpdater updater;
    ScriptFFT::FFTDebugComponent view(fft.get(), &updater);
    // Hidden because its pixels in the corner would count as ink and pull the measured area away
    // from the centre.
    view.getResizer().setVisible(false);

    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    const auto textPixels = countPixels(image, [](juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_GT(textPixels, 50);

    // The smallest rectangle around all painted pixels. The first one replaces the empty start
    // value, so that the area does not stretch to the origin.
    juce::Rectangle<int> inked;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                inked = inked.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : inked.getUnion({ x, y, 1, 1 });

    EXPECT_NEAR(inked.getCentreX(), 250, 6);
    EXPECT_NEAR(inked.getCentreY(), 250, 6);
    EXPECT_LE(inked.getHeight(), 20);

    int brightest = 0;
    for (int y = inked.getY(); y < inked.getBottom(); ++y)
        for (int x = inked.getX(); x < inked.getRight(); ++x)
            brightest = juce::jmax(brightest, (int) image.getPixelAt(x, y).getAlpha());
    // 70 percent of 255 is 178.5. The strongest pixel is used because the smoothed edges of the
    // letters are weaker.
    EXPECT_NEAR(brightest, 178, 3);
}

TEST(FFTDebugComponent, DrawsTheSpectrumWhenEnabledAndNothingOnceTheObjectIsGone)
{
    juce::ReferenceCountedObjectPtr<ScriptFFT> fft(new ScriptFFT(nullptr));
    mivo::PooledUIUpdater updater;
    ScriptFFT::FFTDebugComponent view(fft.get(), &updater);
    view.getResizer().setVisible(false);

    juce::VariantBuffer::Ptr input(new juce::VariantBuffer(44100));
    for (int i = 0; i < input->getSize(); ++i)
        input->getWritePointer()[i] = std::sin(0.2f * (float) i);

    // The spectrum is switched on and the sizes are prepared before the data is processed, since
    // processing is what fills the image.
    fft->setEnableSpectrum2D(true);
    fft->prepare(2048, 1);
    fft->process(juce::var(input.get()));
    ASSERT_TRUE(fft->getInputImage().isValid());

    const auto shown = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    EXPECT_GT(countPixels(shown, [](juce::Colour c) { return c.getAlpha() == 255; }), 500 * 500 * 9 / 10) << "the image fills the view";

    // Drops the test's reference to the object. The view must not keep it alive, and must not fall
    // back to the disabled text either.
    fft = nullptr;
    const auto gone = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(countPixels(gone, [](juce::Colour c) { return c.getAlpha() > 0; }), 0);
}
