#include "markdown/rendering/MarkdownRenderer.h"
#include "scripting/graphics/DrawActions.h"

namespace mivo
{
namespace
{
/** The markdown of a script's paint routine, laid out and drawn by the interface's renderer. */
class MarkdownRendererLayout : public DrawActions::MarkdownAction::Layout
{
public:
    MarkdownParser& getParser() override { return renderer; }
    float getHeightForWidth(float width) override { return renderer.getHeightForWidth(width); }
    void draw(juce::Graphics& g, juce::Rectangle<float> area) override { renderer.draw(g, area); }

private:
    MarkdownRenderer renderer;
};

// Markdown actions are recorded by the engine; their text is laid out by the renderer made here.
[[maybe_unused]] const bool markdownLayoutCreatorSet = [] {
    DrawActions::MarkdownAction::getLayoutCreator() = [] { return std::make_unique<MarkdownRendererLayout>(); };
    return true;
}();
} // namespace
} // namespace mivo
