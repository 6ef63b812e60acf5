/*
 * Displays a tempo node's current duration as text, next to a metronome icon and a blinking dot.
 * The timer polls the node, stores the duration and flips the blink state; paint() works from
 * those stored values and never asks the node. Once the node is gone the timer returns early, so
 * the last text and dot state remain.
 */
#include "dsp_network/editor/controls/TempoDisplay.h"

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::TempoDisplay> (void* object, mivo::PooledUIUpdater* updater)
{
    // Both voice forms come here: the object is a tempo node whose first base is the mother node.
    auto* t = object != nullptr ? dynamic_cast<control::tempo_sync_base*> (static_cast<mothernode*> (object)) : nullptr;
    // A null object, or one that is no tempo node, gives a display that stays at 0 ms.
    return new control::TempoDisplay (t, updater);
}

namespace control
{
TempoDisplay::TempoDisplay (tempo_sync_base* node, mivo::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater), tempoNode (node), icon (createTempoIcon())
{
    setSize (200, 40);
}

juce::String TempoDisplay::getTimeText (double ms)
{
    return juce::String ((juce::int64) ms) + " ms";
}

juce::Path TempoDisplay::createTempoIcon()
{
    // A metronome: the body, its pendulum and the weight on it.
    juce::Path p;
    p.startNewSubPath (0.3f, 0.0f);
    p.lineTo (0.7f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.0f, 1.0f);
    p.closeSubPath();
    // With even-odd filling the bar and the pendulum cut into the body instead of merging with it
    // into one solid shape.
    p.setUsingNonZeroWinding (false);
    p.addRectangle (0.15f, 0.75f, 0.7f, 0.12f);

    juce::Path pendulum;
    pendulum.addRectangle (0.47f, 0.12f, 0.06f, 0.66f);
    pendulum.addEllipse (0.4f, 0.3f, 0.2f, 0.12f);
    // The pivot (0.5, 0.78) is the bottom centre of the arm (0.12 + 0.66), so the foot stays put
    // while the arm and its weight tilt.
    pendulum.applyTransform (juce::AffineTransform::rotation (0.35f, 0.5f, 0.78f));
    p.addPath (pendulum);
    return p;
}

void TempoDisplay::timerCallback()
{
    auto* t = tempoNode.get();

    if (t == nullptr)
        return;

    const auto ms = t->getTempoMilliseconds();

    if (ms != lastTime)
    {
        lastTime = ms;
        repaint();
    }

    const auto now = juce::Time::getMillisecondCounter();

    // The unsigned difference stays right when the millisecond counter wraps round to zero. At 500
    // ms the dot changes state on the first tick more than 500 ms after the last change, so the
    // exact moment depends on the timer.
    if ((double) (juce::uint32) (now - lastToggle) > lastTime)
    {
        blink = ! blink;
        repaint();
        lastToggle = now;
    }
}

void TempoDisplay::paint (juce::Graphics& g)
{
    const float W = (float) (getWidth() - 12);
    const float H = (float) (getHeight() - 12);

    g.setColour (juce::Colour (0x1A000000));
    g.fillRoundedRectangle (6.0f, 6.0f, W, H, H * 0.5f);

    const auto c = getNodeColourOf (*this, juce::Colour (0xFFAAAAAA));
    g.setColour (c);
    g.setFont (juce::Font (14.0f));

    // At 200 x 40, W is 188 and H is 28: the icon takes 28 pixels on the left, the ring 28 on the
    // right, and the text the 132 between them.
    const float side = juce::jmin (W, H);
    // scaleToFit() changes the path in place, so a copy keeps the icon in its unit size for the
    // next paint.
    auto p = icon;
    p.scaleToFit (9.0f, 9.0f, juce::jmax (0.0f, side - 6.0f), juce::jmax (0.0f, H - 6.0f), true);
    g.fillPath (p);

    const float rest = W - side;
    const float dot = juce::jmin (rest, H);
    g.drawText (getTimeText (lastTime), juce::Rectangle<float> (6.0f + side, 6.0f, rest - dot, H), juce::Justification::centred, true);

    const auto ring = juce::Rectangle<float> (6.0f + W - dot, 6.0f, dot, dot).reduced (6.0f);
    g.drawEllipse (ring, 2.0f);

    if (blink)
        g.fillEllipse (ring.reduced (4.0f));
}
} // namespace control
} // namespace scriptnode
