/*
 * Reports the number of active voices of the resetter that the node's handler gives, and lets the
 * user reset them with a button. The timer caches two facts, whether a resetter exists and how
 * many voices it counts, and repaints when either differs. Painting uses this cache, while a click
 * looks the resetter up again.
 */
#include "dsp_network/editor/controls/VoiceManagerEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"
#include "ui/widgets/DarkBackground.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::VoiceManagerEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    auto* n = object != nullptr ? dynamic_cast<envelope::voice_manager_base*> (static_cast<mothernode*> (object)) : nullptr;
    return new envelope::voice_manager_base::editor (n, updater);
}

namespace envelope
{
juce::Path voice_manager_base::editor::Factory::createPath (const juce::String& id) const
{
    juce::Path p;

    if (id == "panic")
    {
        // A stop sign: an octagon around a bar.
        p.addPolygon ({ 0.5f, 0.5f }, 8, 0.5f, juce::MathConstants<float>::pi / 8.0f);
        // Even-odd filling leaves the bar as a hole in the octagon.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.2f, 0.42f, 0.6f, 0.16f);
    }

    return p;
}

voice_manager_base::editor::editor (voice_manager_base* node, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<voice_manager_base> (node, updater), panicButton ("panic", this, factory)
{
    panicButton.setTooltip ("Send a reset message for all active voices");
    addAndMakeVisible (panicButton);
    setSize (256, 42);
    // Fills the cache at once, so the first paint does not show the defaults while waiting for the
    // timer.
    timerCallback();
}

snex::Types::VoiceResetter* voice_manager_base::editor::getResetter() const
{
    auto* n = getObject();
    // Looked up on each call and not stored, because the node may be gone by the next one. A
    // missing node, handler or resetter all end in null.
    return n != nullptr && n->handler != nullptr ? n->handler->getVoiceResetter() : nullptr;
}

juce::String voice_manager_base::editor::getStatusText (bool hasResetter, int numActiveVoices)
{
    if (! hasResetter)
        return "    Add a ScriptnodeVoiceKillerEnvelope.";

    // Zero takes the plural too: "0 active voices", but "1 active voice".
    return juce::String (numActiveVoices) + " active voice" + (numActiveVoices != 1 ? "s" : "");
}

float voice_manager_base::editor::getTextAlpha() const
{
    // Passing true counts the children, so hovering over the panic button brightens the text as
    // well. Pressed under the mouse with voices active, the sum is 0.5 + 0.1 + 0.2 = 0.8.
    float alpha = isMouseOver (true) ? 0.5f : 0.4f;

    if (isMouseButtonDown (true))
        alpha += 0.1f;

    if (lastNumVoices > 0)
        alpha += 0.2f;

    return alpha;
}

void voice_manager_base::editor::buttonClicked (juce::Button*)
{
    if (auto* r = getResetter())
        r->resetVoice (true, -1);
}

void voice_manager_base::editor::timerCallback()
{
    auto* r = getResetter();
    const bool has = r != nullptr;
    const int n = has ? r->getNumActiveVoices() : 0;

    // The count alone is not enough: a resetter that appears with no voices keeps it at 0 but
    // changes the text.
    if (has != lastHasResetter || n != lastNumVoices)
    {
        lastHasResetter = has;
        lastNumVoices = n;
        repaint();
    }
}

void voice_manager_base::editor::resized()
{
    // The 10 pixels are the bottom strip that paint() leaves free as well. At a height of 42 the
    // square is 32, and the button 20 after the inset.
    const int s = juce::jmax (0, getHeight() - 10);
    panicButton.setBounds (juce::Rectangle<int> (0, 0, s, s).reduced (6));
}

void voice_manager_base::editor::paint (juce::Graphics& g)
{
    mivo::drawDarkPanel (g, getLocalBounds().withTrimmedBottom (10).toFloat(), true);
    g.setColour (findColour (juce::Label::textColourId).withAlpha (getTextAlpha()));
    g.setFont (juce::Font (14.0f));
    g.drawText (getStatusText (lastHasResetter, lastNumVoices), getLocalBounds().withTrimmedBottom (10), juce::Justification::centred);
}
} // namespace envelope
} // namespace scriptnode
