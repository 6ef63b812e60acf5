// The controller's project documentation holder.

#include "controller/MainController.h"

#include "markdown/database/ProjectDocDatabaseHolder.h"

namespace mivo
{
void MainController::DocumentationHolderDeleter::operator()(ProjectDocDatabaseHolder* h) const
{
    delete h;
}

ProjectDocDatabaseHolder* MainController::getDocumentationHolder()
{
    if (documentationHolder == nullptr)
    {
        documentationHolder.reset(new ProjectDocDatabaseHolder(this));

        // The holder reads the cache from the start, so this does not rebuild: the one rebuild
        // follows.
        documentationHolder->setForceCachedDataUse(true);
        documentationHolder->rebuildDatabase();
    }

    return documentationHolder.get();
}
} // namespace mivo
