#pragma once

#include "ui/dialogs/ExpansionPopupBase.h"

namespace mivo
{
/** A summary of the expansion handler: the number of expansions, the current one, the allowed
    types and the list. */
class ExpansionHandlerPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionHandlerPopup(MainController* mc);
    ~ExpansionHandlerPopup() override;

    void rebuild() override;
    void resized() override;

    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }

private:
    juce::TextButton refreshButton { "Refresh expansions" };
};
} // namespace mivo
