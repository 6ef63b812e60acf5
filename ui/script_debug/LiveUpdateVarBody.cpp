/*
 * Shows one watched value and redraws it as it changes. The constructor wires the live state's two
 * callbacks to the component: one repaints, the other checks whether the text still fits and, if
 * not, resizes the outermost container. paint() takes geometry, text and display mode from the
 * same state, so it decides nothing about the value itself.
 */
#include "ui/script_debug/LiveUpdateVarBody.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
// The base is initialised before the member, so valueFunction is called once here before it is
// moved into live.
LiveUpdateVarBody::LiveUpdateVarBody(PooledUIUpdater* updater, const juce::Identifier& id,
                                     LiveUpdateVarState::ValueFunction valueFunction)
    : SimpleVarBody(valueFunction()), live(updater, id, std::move(valueFunction))
{
    live.onRepaint = [this] { repaint(); };
    live.onValueChanged = [this] {
        if (getWidth() < getPreferredWidth())
            growToFit();
    };

    setSize(getPreferredWidth(), getPreferredHeight());
}

void LiveUpdateVarBody::growToFit()
{
    juce::Component* outermost = this;

    // The last match wins, so the topmost sized ancestor is chosen even when plain components lie
    // in between.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<ComponentWithPreferredSize*>(p) != nullptr)
            outermost = p;

    auto* sized = dynamic_cast<ComponentWithPreferredSize*>(outermost);
    const auto newBounds = outermost->getBounds().withSize(sized->getPreferredWidth(), sized->getPreferredHeight());

    // A container whose preferred size did not change still has to place the grown child.
    if (newBounds == outermost->getBounds())
        outermost->resized();
    else
        outermost->setBounds(newBounds);
}

void LiveUpdateVarBody::paint(juce::Graphics& g)
{
    const auto l = live.getLayout(getWidth(), getHeight());

    // The fading alpha drives background and text alike.
    g.setColour(juce::Colours::black.withAlpha(l.alpha * 0.7f));
    g.fillRoundedRectangle(l.background, l.cornerSize);

    g.setColour(juce::Colours::white.withAlpha(l.alpha));
    g.setFont(PlatformFonts::getCodeFont(14.0f));
    g.drawText(live.getDisplayText(), l.textArea, juce::Justification::centredLeft, true);

    switch (live.getDisplayMode())
    {
        case DisplayMode::CheckBox:
            g.drawRect(l.box, 1.0f);

            if (live.isChecked())
                g.fillRect(l.innerBox);
            break;
        case DisplayMode::Colour:
            g.drawRect(l.box, 1.0f);
            g.setColour(live.getSwatchColour());
            g.fillRect(l.innerBox);
            break;
        case DisplayMode::Text: break;
    }
}
} // namespace mivo
