#include "scripting/graphics/SVGObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ScriptingObjects
{
namespace
{
/** A script's SVG as a JUCE drawable, refitted only when its bounds change. */
class SVGDrawing : public SVGObject::Drawing
{
public:
    explicit SVGDrawing(std::unique_ptr<juce::Drawable> d) : drawable(std::move(d)) {}

    void draw(juce::Graphics& g, juce::Rectangle<float> bounds, float opacity) override
    {
        if (bounds != lastBounds)
        {
            drawable->setTransformToFit(bounds, juce::RectanglePlacement::centred);
            lastBounds = bounds;
        }

        drawable->draw(g, opacity);
    }

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> lastBounds;
};

// Script SVG objects parse in the engine; their drawings are drawables, made here.
[[maybe_unused]] const bool svgDrawingCreatorSet = [] {
    SVGObject::getDrawingCreator() = [](const juce::XmlElement& svg) -> std::unique_ptr<SVGObject::Drawing> {
        if (auto d = juce::Drawable::createFromSVG(svg))
            return std::make_unique<SVGDrawing>(std::move(d));

        return nullptr;
    };
    return true;
}();
} // namespace
} // namespace mivo::ScriptingObjects
