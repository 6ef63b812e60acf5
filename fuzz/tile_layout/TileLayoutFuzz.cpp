// Input: mode byte (bit 0: fold every tile of the tree once, bit 1: refresh every container's
// layout again), then the JSON text of a floating-tile layout. The layout is
// built into a root tile, laid out, exported and built again from its own export, which must
// give the same text.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"
#include "toolkit/text/CheckedText.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    if (size < 1)
        return 0;

    const int mode = data[0];

    // Layouts reach the engine as text of valid UTF-8 (scripts, clipboard, stored presets).
    if (! CheckedText::isValidUTF8(data + 1, size - 1))
        return 0;

    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data + 1), (int) juce::jmin(size - 1, (size_t) 1 << 20));
    juce::var layout;

    if (! CheckedText::parseJson(text, layout).wasOk())
        return 0;

    auto& processor = getSharedProcessor();

    {
        FloatingTile root(&processor, nullptr, layout);
        root.setSize(800, 600);

        if ((mode & 1) != 0)
            visit(root, [](FloatingTile& t) { t.toggleFold(); });

        if ((mode & 2) != 0)
        {
            visit(root, [](FloatingTile& t) {
                if (auto* c = dynamic_cast<ResizableFloatingTileContainer*>(t.getPanel()))
                    c->refreshLayout();
            });
        }

        const auto exported = juce::JSON::toString(root.getPanel()->exportProperties(), true, 8);
        juce::var reparsed;

        if (CheckedText::parseJson(exported, reparsed).wasOk())
        {
            FloatingTile again(&processor, nullptr, reparsed);
            again.setSize(800, 600);
            const auto second = juce::JSON::toString(again.getPanel()->exportProperties(), true, 8);

            if (second != exported)
            {
                fprintf(stderr, "the export of a reloaded layout differs:\n%s\n%s\n", exported.toRawUTF8(), second.toRawUTF8());
                abort();
            }
        }
        else
        {
            fprintf(stderr, "the export is no JSON:\n%s\n", exported.toRawUTF8());
            abort();
        }
    }

    dispatchPendingMessages();
    return 0;
}
