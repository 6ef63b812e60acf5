#include "GlobalPathProvider.h"

#include "FileBasedImageProvider.h"

namespace mivo
{
juce::OwnedArray<PathFactory>& MarkdownParser::GlobalPathProvider::getFactories()
{
    static juce::OwnedArray<PathFactory> factories;
    return factories;
}

juce::CriticalSection& MarkdownParser::GlobalPathProvider::getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void MarkdownParser::GlobalPathProvider::registerFactory(PathFactory* factory)
{
    const juce::ScopedLock sl(getLock());
    if (! getFactories().contains(factory))
        getFactories().add(factory);
}

void MarkdownParser::GlobalPathProvider::clearFactories()
{
    const juce::ScopedLock sl(getLock());
    getFactories().clear();
}

juce::StringArray MarkdownParser::GlobalPathProvider::getFactoryIds()
{
    const juce::ScopedLock sl(getLock());
    juce::StringArray ids;

    for (auto* f : getFactories())
        ids.add(f->getId());

    return ids;
}

const PathFactory* MarkdownParser::GlobalPathProvider::getFactory(const juce::String& id)
{
    const juce::ScopedLock sl(getLock());

    for (auto* f : getFactories())
        if (f->getId() == id)
            return f;

    return nullptr;
}

int MarkdownParser::GlobalPathProvider::getNumFactories()
{
    const juce::ScopedLock sl(getLock());
    return getFactories().size();
}

juce::Image MarkdownParser::GlobalPathProvider::getImage(const MarkdownLinkRecord& link, float width)
{
    if (link.getType() != MarkdownLinkRecord::IconImage)
        return {};

    FileBasedImageProvider::limitWidth(link, width);
    const auto side = juce::jmax(10.0f, width);
    const auto name = link.toString(MarkdownLinkRecord::IconName);

    juce::Path p;

    {
        const juce::ScopedLock sl(getLock());

        for (auto* f : getFactories())
        {
            p = f->createPath(name);

            if (! p.isEmpty())
                break;
        }
    }

    if (p.isEmpty())
        return {};

    juce::Image img(juce::Image::ARGB, (int) side, (int) side, true);
    juce::Graphics g(img);
    p.scaleToFit(0.0f, 0.0f, side, side, true);
    g.setColour(juce::Colour(0xff424242));
    g.fillPath(p);
    return img;
}
} // namespace mivo
