/*
 * Polls the component under the mouse while the area is visible and shows the tooltip offered
 * there. Each timer tick hands that component to refresh, which climbs to the nearest client,
 * compares its data with what is on display, and then leaves the display alone, replaces it or
 * clears it. The display is a child of the client's top-level component, not of this area, so
 * displayParent is kept in order to take it out again.
 */
#include "code_editor/editor/TooltipWithArea.h"

namespace mcl
{
struct TooltipWithArea::Display : public juce::Component
{
    Display(const Data& d) : data(d)
    {
        const auto f = juce::Font(14.0f);
        // The 16 extra pixels are the 8 that paint leaves free on either side: text 100 wide gives
        // a width of 116. Text too long for 600 is drawn with an ellipsis.
        setSize(juce::jmin(600, f.getStringWidth(d.text) + 16), 24);
        setInterceptsMouseClicks(d.clickAction != nullptr, false);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xEE222222));
        g.setColour(juce::Colours::white.withAlpha(0.3f));
        g.drawRect(getLocalBounds());
        g.setColour(juce::Colours::white.withAlpha(0.85f));
        g.setFont(juce::Font(14.0f));
        g.drawText(data.text, getLocalBounds().reduced(8, 0), juce::Justification::centredLeft, true);
    }

    void mouseUp(const juce::MouseEvent&) override
    {
        if (data.clickAction)
            data.clickAction();
    }

    Data data;
};

TooltipWithArea::TooltipWithArea(juce::Component& o) : owner(o)
{
    setInterceptsMouseClicks(false, false);
}

TooltipWithArea::~TooltipWithArea()
{
    stopTimer();
    if (display != nullptr && displayParent != nullptr)
        displayParent->removeChildComponent(display.get());
    display = nullptr;
}

void TooltipWithArea::visibilityChanged()
{
    if (isVisible())
        startTimer(250);
    else
    {
        stopTimer();
        clearDisplay();
    }
}

void TooltipWithArea::timerCallback()
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    refresh(under);
}

void TooltipWithArea::clearDisplay()
{
    if (display == nullptr)
        return;
    // The animator fades a proxy image of the display, so the real component can be removed and
    // deleted right away. This has to come before the removal, while the display still has a
    // parent.
    if (display->isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent(display.get(), display->getBounds(), 0.0f, 300, true, 1.0, 1.0);
    display->setVisible(false);
    if (displayParent != nullptr)
        displayParent->removeChildComponent(displayParent->getIndexOfChildComponent(display.get()));
    display = nullptr;
    displayParent = nullptr;
    currentData = {};
}

void TooltipWithArea::refresh(juce::Component* underMouse)
{
    Client* client = nullptr;
    juce::Component* clientComponent = nullptr;
    for (auto* c = underMouse; c != nullptr; c = c->getParentComponent())
    {
        // The climb does not go past the owner, so clients outside it are not asked.
        if (c != &owner && !owner.isParentOf(c))
            break;
        if (auto* asClient = dynamic_cast<Client*>(c))
        {
            client = asClient;
            clientComponent = c;
            break;
        }
    }

    const auto data = client != nullptr ? client->getTooltip() : Data();
    if (data.id.isNull() || data.text.isEmpty())
    {
        clearDisplay();
        return;
    }
    // Without this test each poll would rebuild an unchanged tooltip and start a new fade.
    if (display != nullptr && data == currentData)
        return;

    clearDisplay();
    currentData = data;
    auto* parent = clientComponent->getTopLevelComponent();
    auto d = std::make_unique<Display>(data);
    const auto topLeft = parent->getLocalPoint(clientComponent, data.relativePosition.roundToInt());
    d->setTopLeftPosition(topLeft);
    parent->addAndMakeVisible(*d);
    d->toFront(false);
    displayParent = parent;
    shadow.setOwner(d.get());
    display = std::move(d);
}
} // namespace mcl
