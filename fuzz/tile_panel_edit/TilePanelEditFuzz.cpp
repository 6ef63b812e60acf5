// Input: mode byte (bit 0: layout mode on, bit 1: convert the root container to the other
// direction and to tabs, bit 2: replace the second tile's content by the text), then JSON text
// that a user pastes into the JSON editor of every panel of a fixed layout. Applying it must not
// crash and the layout must still export.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"
#include "toolkit/text/CheckedText.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/dialogs/MessageBoxes.h"

#include <functional>

namespace
{
void visit(mivo::FloatingTile& t, const std::function<void(mivo::FloatingTile&)>& f)
{
    f(t);

    if (auto* c = dynamic_cast<mivo::FloatingTileContainer*>(t.getPanel()))
        for (int i = 0; i < c->getNumComponents(); ++i)
            visit(*c->getComponent(i), f);
}

const char* const baseLayout = R"({"Type": "VerticalTile", "Content": [
    {"Type": "Note", "Text": "a", "LayoutData": {"Size": 200}},
    {"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "ImagePool"}, {"Type": "SampleMapBrowser"}]},
    {"Type": "Tabs", "Content": [{"Type": "Keyboard"}, {"Type": "TooltipPanel"}]}]})";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    if (size < 1)
        return 0;

    const int mode = data[0];

    if (! CheckedText::isValidUTF8(data + 1, size - 1))
        return 0;

    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data + 1), (int) juce::jmin(size - 1, (size_t) 1 << 20));

    // A parse error shows a box: answered at once here.
    ScopedMessageBoxHook answer([](const MessageBoxRequest&) { return juce::var(); });
    auto& processor = getSharedProcessor();

    FloatingTile root(&processor, nullptr, juce::JSON::parse(baseLayout));
    root.setSize(800, 600);

    if ((mode & 1) != 0)
        root.setLayoutModeEnabled(true);

    if ((mode & 2) != 0)
    {
        root.swapContainerType("HorizontalTile");
        root.swapContainerType("Tabs");
    }

    // Every panel gets the text, as through its own JSON editor.
    juce::Array<juce::Component::SafePointer<FloatingTile>> tiles;
    visit(root, [&tiles](FloatingTile& t) { tiles.add(&t); });

    for (auto& t : tiles)
    {
        if (t == nullptr || t->getPanel() == nullptr)
            continue;

        JSONEditor editor(*t->getPanel());
        editor.getDocument().replaceAllContent(text);
        editor.applyToPanel();
    }

    if ((mode & 4) != 0)
        if (auto* c = dynamic_cast<FloatingTileContainer*>(root.getPanel()); c != nullptr && c->getComponent(1) != nullptr)
            c->getComponent(1)->setContentFromJSONText(text);

    root.setSize(640, 480);
    const auto exported = root.getContentAsJSONText();

    if (exported.isEmpty())
        abort();

    return 0;
}
