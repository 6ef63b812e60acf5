#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"

namespace mivo::fuzz
{
FrontendProcessor& getSharedProcessor()
{
    initialiseOnce();
    auto& slot = detail::productControllerSlot();

    if (slot == nullptr)
    {
        slot.reset(createFrontendProcessorFromEmbeddedData());
        dispatchPendingMessages();
    }

    return static_cast<FrontendProcessor&>(*slot);
}
} // namespace mivo::fuzz
