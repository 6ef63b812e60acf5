#include "MarkdownContentProcessor.h"

namespace mivo
{
MarkdownContentProcessor::MarkdownContentProcessor(MarkdownDatabaseHolder& h) : holder(h)
{
    holder.addDatabaseListener(this);
}

MarkdownContentProcessor::~MarkdownContentProcessor()
{
    holder.removeDatabaseListener(this);
    holder.removeContentProcessor(this);
    masterReference.clear();
    clearResolvers();
}

void MarkdownContentProcessor::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

void MarkdownContentProcessor::addResolversTo(MarkdownParser& parser) const
{
    for (auto* r : linkResolvers)
        parser.setLinkResolver(r->clone(&parser));

    for (auto* p : imageProviders)
        parser.setImageProvider(p->clone(&parser));
}
} // namespace mivo
