/*
 * Draws the dial of the multiply-add nodes on a component that is also their drag handle. The
 * timer only asks for a repaint; paint() then reads the range of "Value" from the node's tree,
 * takes a copy of the state, lets computeDial() turn it into positions from 0 to 1 and strokes
 * these as arcs. Only the icon is kept between paints, and resized() fits it to the current size.
 * The state is held weakly: once it is gone, the rings, icon and labels remain without values.
 */
#include "dsp_network/editor/controls/PmaEditor.h"

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/network/NodeParameter.h"

#include <cmath>

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::PmaEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return control::createPmaEditor (object, updater);
}

namespace control
{
juce::Component* createPmaEditor (void* object, mivo::PooledUIUpdater* updater)
{
    // Both node types share the factory: the object's mother node tells which logic it holds.
    auto* m = static_cast<mothernode*> (object);

    if (auto* s = dynamic_cast<pimpl::combined_parameter_base<multilogic::pma_unscaled>*> (m))
        return new pma_editor<multilogic::pma_unscaled> (s, updater);

    // Everything that is not the unscaled type ends here. If this cast fails too, the editor holds
    // a null state and paints the dial without values.
    return new pma_editor<multilogic::pma> (dynamic_cast<pimpl::combined_parameter_base<multilogic::pma>*> (m), updater);
}

namespace
{
juce::Path createPmaIcon()
{
    // A cross over a plus: multiply, then add.
    juce::Path p;
    p.addRectangle (0.0f, 0.42f, 1.0f, 0.16f);
    p.addRectangle (0.42f, 0.0f, 0.16f, 1.0f);
    // The bars are upright until this turn of 45 degrees about the centre of the unit square makes
    // them a cross.
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 0.5f, 0.5f));
    p.addEllipse (0.38f, 0.38f, 0.24f, 0.24f);
    return p;
}
} // namespace

template <typename T>
pma_editor<T>::pma_editor (StateType* s, mivo::PooledUIUpdater* updater) : ModulationSourceBaseComponent (updater), state (s)
{
    setSize (300, 120);
}

// Puts the three values on the range's 0 to 1 scale. With a range of 0 to 1, value 0.5, multiply
// 0.8 and add 0.3, scaled is 0.4 and output 0.7. A normalised logic limits the sum before the
// range is applied, so an add of 0.8 gives 1.0 instead of 1.2; for the other the sum meets the
// range as it is.
template <typename T>
typename pma_editor<T>::Dial pma_editor<T>::computeDial (const T& data, const ParameterRange& range)
{
    // Values that are not numbers (a cable may send any) are drawn at the start of the dial.
    auto norm = [&] (double v)
    {
        // The test for NaN has to come before the limit, because jlimit compares and would pass a
        // NaN through to the angles.
        const double n = range.convertTo0to1 (v, false);
        return std::isnan (n) ? 0.0 : juce::jlimit (0.0, 1.0, n);
    };

    const double scaled = data.value * data.multiply;
    Dial d;
    d.scaled = norm (scaled);
    d.output = T::isNormalised ? norm (juce::jlimit (0.0, 1.0, scaled + data.add)) : norm (scaled + data.add);
    d.value = norm (data.value);
    return d;
}

template <typename T>
juce::StringArray pma_editor<T>::createLabels (const ParameterRange& range)
{
    const auto interval = range.getInterval();
    // The decimals follow the size of the interval: 0.01 gives 2, while 0.5 and 10 both give the
    // minimum of 1. An interval of 0 is handled apart because its logarithm is infinite.
    const int decimals = interval == 0.0 ? 1 : juce::jmax (1, (int) -std::round (std::log10 (interval)));

    // The middle label is converted from 0.5, not averaged, so with a skewed range it still names
    // the value at twelve o'clock.
    return { juce::String (range.getStart(), decimals), juce::String (range.convertFrom0to1 (0.5, false), decimals),
             juce::String (range.getEnd(), decimals) };
}

template <typename T>
ParameterRange pma_editor<T>::getValueRange() const
{
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* n = nc->getNode())
            if (auto* p = n->getParameterFromName ("Value"))
                return ParameterRange::fromValueTree (p->getTreeWithValue());

    // Also the answer while the editor is not yet inside a NodeComponent.
    return { 0.0, 1.0 };
}

template <typename T>
void pma_editor<T>::resized()
{
    icon = createPmaIcon();
    getProperties().set ("circleOffsetY", 2.0 - (double) getHeight() / 2.0);
    // The centre lies 5 pixels below the middle and must match the one in paint(), or the icon
    // leaves the middle of the rings. At 300 x 120 it is (150, 65).
    const float cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f + 5.0f;
    icon.scaleToFit (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f, true);
}

template <typename T>
void pma_editor<T>::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    const auto range = getValueRange();
    const auto labels = createLabels (range);
    const float cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f + 5.0f;

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    // Takes positions, not angles: 0 becomes -2.5 radians, 0.5 twelve o'clock and 1 becomes 2.5.
    auto arc = [&] (float radius, double from, double to, float width, juce::Colour c)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, radius, radius, 0.0f, getAngle (from), getAngle (to), true);
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width, joint, juce::PathStrokeType::butt));
    };

    auto bg = juce::Colour (0xff4f4f4f);

    if (isMouseOver (true))
        bg = bg.withBrightness (juce::jmin (1.0f, bg.getBrightness() * 1.1f));

    // Adds to the hover step above, so a press over the dial brightens the rings by 1.1 twice,
    // about 1.21 in all.
    if (isMouseButtonDown (true))
        bg = bg.withBrightness (juce::jmin (1.0f, bg.getBrightness() * 1.1f));

    // The widths leave one pixel between the rings: they cover the radii 41 to 44, 35 to 40 and 31
    // to 34.
    arc (42.5f, 0.0, 1.0, 3.0f, bg);
    arc (37.5f, 0.0, 1.0, 5.0f, bg);
    arc (32.5f, 0.0, 1.0, 3.0f, bg);
    g.setColour (bg);
    g.fillPath (icon);

    auto* s = state.get();

    if (s != nullptr)
    {
        const auto data = s->getUIData();
        const auto d = computeDial (data, range);
        const auto a = juce::Colour::fromHSV (0.2f, 0.3f, 1.0f, 204.0f / 255.0f);
        const auto b = juce::Colour::fromHSV (0.5f, 0.3f, 1.0f, 204.0f / 255.0f);

        const float third = (float) getWidth() / 3.0f;
        const auto dot = [&] (float centreX) { return juce::Rectangle<float> (centreX - 2.5f, (float) getHeight() - 5.0f, 5.0f, 5.0f); };

        // The outer arc spans what the add contributes, 0.4 to 0.7 in the example at
        // computeDial(). The smaller end goes first so that a negative add draws as well.
        arc (42.5f, juce::jmin (d.scaled, d.output), juce::jmax (d.scaled, d.output), 2.0f, a);
        // The dots show whether an operation has an effect: this one dims at an add of 0, the one
        // below at a multiply of 1.
        g.setColour (a.withMultipliedAlpha (data.add != 0.0 ? 1.0f : 0.2f));
        g.fillEllipse (dot (third * 2.5f));
        arc (37.5f, juce::jmin (d.output, 0.0), juce::jmax (d.output, 0.0), 4.0f, juce::Colour (0xffd7d7d7));
        arc (32.5f, juce::jmin (d.value, 0.0), juce::jmax (d.value, 0.0), 2.0f, b.withMultipliedAlpha (0.4f));
        g.setColour (b.withMultipliedAlpha (data.multiply != 1.0 ? 1.0f : 0.2f));
        g.fillEllipse (dot (third * 1.5f));
        // Drawn after the fainter, thinner arc of the plain value on the same ring, so that arc
        // shows only where the value exceeds the scaled one.
        arc (32.5f, juce::jmin (d.scaled, 0.0), juce::jmax (d.scaled, 0.0), 3.0f, b);
    }

    const int w2 = getWidth() / 2;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    // Only x follows the width. The y positions are fixed and fit the height of 120 set in the
    // constructor.
    g.drawText (labels[0], w2 - 105, 80, 70, 15, juce::Justification::centred, true);
    g.drawText (labels[1], w2 - 35, 0, 70, 15, juce::Justification::centred, true);
    g.drawText (labels[2], w2 + 35, 80, 70, 15, juce::Justification::centred, true);
}

// The member bodies are in this source file, so other files can link only against the types
// instantiated here. A further logic type needs its own line.
template class pma_editor<multilogic::pma>;
template class pma_editor<multilogic::pma_unscaled>;
} // namespace control
} // namespace scriptnode
