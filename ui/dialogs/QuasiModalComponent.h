#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The mix-in of an engine dialog shown over the editor by its ModalBaseWindow. It closes
    itself with destroy() and is gone when that returns. */
class QuasiModalComponent
{
public:
    virtual ~QuasiModalComponent() = default;

    /** Hands the dialog to the first ModalBaseWindow at or above start; without one nothing
        happens and the caller keeps the dialog. */
    void setModalBaseWindowComponent(juce::Component* start);

    /** Deletes the dialog: through its base window when shown there, else from the desktop. */
    void destroy();

    bool isQuasiModal() const noexcept { return quasiModal; }

private:
    juce::Component* asComponent();

    bool quasiModal = false;
};
} // namespace mivo
