#pragma once

#include "MarkdownDatabaseHolder.h"
#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** Anything that shows or exports documentation pages: the holder fills its resolvers and
    providers, and it hands clones of them to its parsers. */
class MarkdownContentProcessor : public MarkdownDatabaseHolder::DatabaseListener
{
public:
    explicit MarkdownContentProcessor(MarkdownDatabaseHolder& holder);
    ~MarkdownContentProcessor() override;

    void databaseWasRebuilt() override {}
    virtual void resolversUpdated() {}

    void clearResolvers();

    /** Clones of every resolver, then of every provider, for the parser. */
    void addResolversTo(MarkdownParser& parser) const;

    juce::OwnedArray<MarkdownParser::ImageProvider> imageProviders;
    juce::OwnedArray<MarkdownParser::LinkResolver> linkResolvers;

    MarkdownDatabaseHolder& getHolder() const noexcept { return holder; }

protected:
    MarkdownDatabaseHolder& holder;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(MarkdownContentProcessor)
};
} // namespace mivo
