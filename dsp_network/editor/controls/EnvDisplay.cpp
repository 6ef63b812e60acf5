/*
 * Draws an envelope's curve with a marker at its current level, beside two drag handles for the CV
 * and gate outputs. The visualiser's rebuildPath() collects the last CV value and the ring
 * buffer's samples, and buildCurve() turns them into a path without touching the node. The
 * display's own timerCallback() is empty, as the visualiser is given the updater itself.
 */
#include "dsp_network/editor/controls/EnvDisplay.h"

#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"

#include <limits>

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::EnvelopeDisplay> (void* object, mivo::PooledUIUpdater* updater)
{
    using NodeType = envelope::dynamic::env_display::NodeType;
    // The void pointer has to come from a mothernode pointer, as the first cast assumes; the
    // second yields null for another node type.
    auto* n = object != nullptr ? dynamic_cast<NodeType*> (static_cast<mothernode*> (object)) : nullptr;
    return new envelope::dynamic::env_display (n, updater);
}

namespace envelope::dynamic
{
env_display::visualiser::visualiser (env_display& p, mivo::PooledUIUpdater* updater)
    : simple_visualiser (updater), parent (p)
{
}

void env_display::visualiser::buildCurve (juce::Path& p, const float* values, int numValues, double v, float s)
{
    p.startNewSubPath (0.0f, 1.0f);

    // A last of 0 stands for "no match", so a level met only on sample 0 draws no marker.
    int first = std::numeric_limits<int>::max(), last = 0;
    float previous = 0.0f;

    for (int i = 0; i < numValues; ++i)
    {
        const float e = values[i];
        p.lineTo ((float) i, 1.0f - e);

        if (std::abs (e - (float) v) < 0.01f)
        {
            first = juce::jmin (first, i);
            last = juce::jmax (last, i);
        }

        // At full level the marker sits where the curve reaches its peak.
        if (v > 0.999 && previous < e)
            first = last = i;

        previous = e;
    }

    if (v > 0.0 && last != 0)
    {
        // With the values 0, 0.5, 1, 0.5, 0 and v = 0.5, first is 1 and last is 3: s = 1 marks the
        // rising side, s = 0 the falling one.
        const float x = (float) (s > 0.5f ? first : last);
        p.startNewSubPath (x, 1.0f - (float) v);
        p.lineTo (x, 1.0f);
    }
}

void env_display::visualiser::rebuildPath (juce::Path& p)
{
    auto* node = parent.getObject();
    auto* ar = dynamic_cast<pimpl::simple_ar_base*> (node);

    // A null node ends here as well, because the cast of null gives null; the code below can
    // therefore use node unchecked.
    if (ar == nullptr)
        return;

    auto* rb = ar->getRingBuffer();

    if (rb == nullptr)
        return;

    const double v = node->getParameter().getLastValue (0);
    const float s = rb->getLastDisplayValue();

    // The lock is held until the curve is built, since buildCurve() reads straight from the
    // buffer's memory.
    juce::ScopedLock sl (rb->getReadBufferLock());
    const auto& b = rb->getReadBuffer();

    if (b.getNumChannels() > 0)
        buildCurve (p, b.getReadPointer (0), b.getNumSamples(), v, s);
}

env_display::env_display (NodeType* node, mivo::PooledUIUpdater* u)
    : ScriptnodeExtraComponent<NodeType> (node, u), cvDragger (0, u), gtDragger (1, u), curve (*this, u)
{
    parameter::ui::dynamic_list_editor::DragComponent::addPair (*this, cvDragger, gtDragger, "CV", "GT");
    addAndMakeVisible (curve);
    setSize (300, 84);
}

env_display::~env_display()
{
    stop();
}

void env_display::resized()
{
    // The nested limits keep sizes from going negative. At 300 x 84 the curve gets 200 x 74 and
    // the handles 90 x 32 each, at x = 210 and y = 0 and 42.
    const int w = getWidth(), h = getHeight();
    const int m = juce::jmin (w, 100);
    const int u = h - juce::jmin (h, 10);

    curve.setBounds (0, 0, w - m, u);

    const int x = w - m + juce::jmin (m, 10);
    const int cw = m - juce::jmin (m, 10);
    const int c = juce::jmin (u, 32);
    cvDragger.setBounds (x, 0, cw, c);
    const int gy = c + juce::jmin (u - c, 10);
    gtDragger.setBounds (x, gy, cw, juce::jmin (u - c - juce::jmin (u - c, 10), 32));
}
} // namespace envelope::dynamic
} // namespace scriptnode
