#include "scripting/graphics/SVGObject.h"

#include "scripting/graphics/CompressedText.h"
#include "toolkit/text/CheckedText.h"

namespace mivo::ScriptingObjects
{
SVGObject::SVGObject(ScriptEngineOwner* owner, const juce::String& base64Data)
    : ConstScriptingObject(owner, 0)
{
    auto text = decode(base64Data);

    if (text.isEmpty())
        return;

    juce::WeakReference<SVGObject> safeThis(this);

    // The drawing is the interface's (a component): it is made where it is used, on the message thread.
    juce::MessageManager::callAsync([safeThis, text]() {
        if (safeThis == nullptr)
            return;

        // A script's data may come from anywhere: JUCE's parser alone hangs or reads past the end
        // of some texts.
        if (auto xml = CheckedText::parseXml(text); xml != nullptr && xml->hasTagName("svg"))
            if (auto& create = getDrawingCreator())
                safeThis->svg = create(*xml);
    });
}

SVGObject::DrawingCreator& SVGObject::getDrawingCreator()
{
    static DrawingCreator creator;
    return creator;
}

SVGObject::~SVGObject()
{
    masterReference.clear();
}

juce::String SVGObject::decode(const juce::String& base64Data)
{
    return CompressedText::decode(base64Data);
}

void SVGObject::draw(juce::Graphics& g, juce::Rectangle<float> bounds, float opacity)
{
    if (svg != nullptr)
        svg->draw(g, bounds, opacity);
}
} // namespace mivo::ScriptingObjects
