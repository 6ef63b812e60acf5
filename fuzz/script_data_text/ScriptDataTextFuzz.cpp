// Input: mode byte, then a text a script hands to one of its decoders (the script may have read it
// from a file or a server). Mode value mod 5: 0 the compressed base-64 form of an SVG drawing, made
// into a script SVG object and drawn; 1 a path's base-64 data loaded into a script path; 2 the
// base-64 text of a buffer; 3 a component value text read for a slider pack and for a table, then
// written back and read again; 4 a sample map's compressed base-64 text as a sampler's
// loadSampleMapFromBase64 decodes it, compressed again, which must read back to the same text.

#include "FuzzSupport.h"

#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    const auto text = toText(input.data, input.size);
    ScopedScriptErrorCollector errors;

    switch (input.mode % 5)
    {
        case 0:
        {
            juce::ReferenceCountedObjectPtr<ScriptingObjects::SVGObject> svg(new ScriptingObjects::SVGObject(nullptr, text));
            dispatchPendingMessages();
            break;
        }
        case 1:
        {
            juce::ReferenceCountedObjectPtr<ScriptingObjects::PathObject> path(new ScriptingObjects::PathObject(nullptr));
            path->loadFromData(text);
            const auto bounds = path->path.getBounds();

            // Only finite points, and an extent a float holds, stay in a loaded path.
            if (! std::isfinite(bounds.getX()) || ! std::isfinite(bounds.getWidth()))
                __builtin_trap();
            break;
        }
        case 2:
        {
            try
            {
                juce::VariantBuffer::Ptr buffer(new juce::VariantBuffer(0));

                if (buffer->fromBase64(text) && buffer->getSize() > 0)
                {
                    juce::VariantBuffer::Ptr again(new juce::VariantBuffer(0));

                    if (! again->fromBase64(buffer->toBase64()) || again->getSize() != buffer->getSize())
                        __builtin_trap();
                }
            }
            catch (const juce::String&)
            {
                // A claim above the buffer limit is a script error.
            }
            break;
        }
        case 4:
        {
            const auto tree = ScriptingApi::Sampler::expandSampleMap(text);

            if (tree.isValid())
            {
                // Compared as written texts: a NaN property is never equal to itself.
                const auto written = ScriptingApi::Sampler::compressSampleMap(tree);
                const auto again = ScriptingApi::Sampler::expandSampleMap(written);

                if (! again.isValid() || ScriptingApi::Sampler::compressSampleMap(again) != written)
                    __builtin_trap();
            }
            break;
        }
        default:
        {
            for (const auto* type : { "ScriptSliderPack", "ScriptTable" })
            {
                juce::ValueTree component("Component");
                component.setProperty("type", type, nullptr);
                const auto value = ScriptValueHelpers::componentValueFromString(text, component);
                const auto written = ScriptValueHelpers::componentValueToString(value, component);
                juce::ignoreUnused(ScriptValueHelpers::componentValueFromString(written, component));
            }
            break;
        }
    }

    return 0;
}
