/*
 * Lays out and draws a markdown text below a reserved top strip, and closes the surrounding popup
 * when the expansion handler reports a change. Subclasses set topAreaHeight and then call
 * setMarkdownText(), which parses, measures and resizes; resized() and paint() both take their
 * rectangle from getMarkdownArea(), so text and embedded components stay aligned.
 */
#include "ui/dialogs/ExpansionPopupBase.h"

#include "controller/MainController.h"
#include "markdown/database/MarkdownDatabaseHolder.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
ExpansionPopupBase::ExpansionPopupBase(MainController* mc) : ControlledObject(mc)
{
    setName("Edit expansion");

    if (auto* h = getHandler())
        h->addListener(this);
}

ExpansionPopupBase::~ExpansionPopupBase()
{
    // The handler is looked up again instead of being stored, so one that is gone by now is simply
    // skipped.
    if (auto* h = getHandler())
        h->removeListener(this);
}

ExpansionHandler* ExpansionPopupBase::getHandler()
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr;
}

void ExpansionPopupBase::setMarkdownText(const juce::String& text, int width, int topHeight)
{
    markdownText = text;
    renderer.setDatabaseHolder(dynamic_cast<MarkdownDatabaseHolder*>(getMainController()));
    renderer.setText(text);
    renderer.parse();
    renderer.setHostComponent(this);
    // Measures at the width the text really gets: 500 leaves 480 between margins of 10. The 20
    // added to the height are the margins above and below.
    const auto h = (int) renderer.getHeightForWidth((float) juce::jmax(0, width - 20));
    setSize(width, h + topHeight + 20);
}

juce::Rectangle<float> ExpansionPopupBase::getMarkdownArea() const
{
    // Clamped so that a popup shorter than its top strip yields an empty area, not a negative one.
    const auto top = juce::jmin(getHeight(), topAreaHeight);
    return juce::Rectangle<int>(10, top + 10, juce::jmax(getWidth() - 20, 0), juce::jmax(getHeight() - top - 20, 0)).toFloat();
}

void ExpansionPopupBase::paint(juce::Graphics& g)
{
    renderer.draw(g, getMarkdownArea());
}

void ExpansionPopupBase::resized()
{
    const auto a = getMarkdownArea().toNearestInt();
    renderer.setComponentArea(a.getX(), a.getY(), a.getWidth());
    renderer.placeElementComponents();
}

void ExpansionPopupBase::currentExpansionChanged(Expansion*)
{
    // The close is posted, so it runs after the handler's notification has returned; by then the
    // popup may be deleted, which the safe pointer detects.
    juce::Component::SafePointer<ExpansionPopupBase> safe(this);

    juce::MessageManager::callAsync([safe]
    {
        if (safe != nullptr)
            if (auto* popup = safe->findParentComponentOfClass<FloatingTilePopup>())
                popup->getCloseButton().triggerClick();
    });
}
} // namespace mivo
