#pragma once

#include "markdown/parser/MarkdownParser.h"
#include "toolkit/graphics/PathFactory.h"

namespace mivo
{
/** Icon links ("/images/icon_gear") drawn from the path factories registered for the process. */
class MarkdownParser::GlobalPathProvider : public MarkdownParser::ImageProvider
{
public:
    explicit GlobalPathProvider(MarkdownParser* p) : ImageProvider(p) {}

    juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
    ImageProvider* clone(MarkdownParser* p) const override { return new GlobalPathProvider(p); }
    juce::Identifier getId() const override { return "GlobalPathProvider"; }
    int getPriority() const override { return 5; }

    /** Shared by every provider; a factory of a type already registered is not added again. */
    template <typename FactoryType>
    static void registerFactory()
    {
        const juce::ScopedLock sl(getLock());

        for (auto* f : getFactories())
            if (dynamic_cast<FactoryType*>(f) != nullptr)
                return;

        getFactories().add(new FactoryType());
    }

    static void registerFactory(PathFactory* factory);
    static void clearFactories();
    static int getNumFactories();

    /** The ids of the registered factories, in registration order. */
    static juce::StringArray getFactoryIds();

    /** The registered factory of that id, or null. Factories live until they are cleared. */
    static const PathFactory* getFactory(const juce::String& id);

private:
    static juce::OwnedArray<PathFactory>& getFactories();
    static juce::CriticalSection& getLock();
};
} // namespace mivo
