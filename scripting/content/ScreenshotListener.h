#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Something that takes part in screenshots of the interface and in its visual guides: the
    content view renders the file, a shader hands over the frame it last read back. The
    content holds listeners weakly. */
class ScreenshotListener
{
public:
    /** An image that records share with the shader that rendered it. */
    struct CachedImageBuffer : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CachedImageBuffer>;
        explicit CachedImageBuffer(const juce::Image& i) : data(i) {}
        juce::Image data;
    };

    virtual ~ScreenshotListener() { masterReference.clear(); }

    virtual void makeScreenshot(const juce::File& target, juce::Rectangle<float> area) {}
    virtual void prepareScreenshot() {}

    /** Blocks until a pending frame is ready; the milliseconds waited. */
    virtual int waitForScreenshot() { return 0; }

    virtual void visualGuidesChanged() {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(ScreenshotListener)
};
} // namespace mivo
