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

    // The drawable is a component: it is made where it is used, on the message thread.
    juce::MessageManager::callAsync([safeThis, text]() {
        if (safeThis == nullptr)
            return;

        // A script's data may come from anywhere: JUCE's parser alone hangs or reads past the end
        // of some texts.
        if (auto xml = CheckedText::parseXml(text); xml != nullptr && xml->hasTagName("svg"))
            if (auto d = juce::Drawable::createFromSVG(*xml))
                safeThis->svg = std::move(d);
    });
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
    if (svg == nullptr)
        return;

    if (bounds != lastBounds)
    {
        svg->setTransformToFit(bounds, juce::RectanglePlacement::centred);
        lastBounds = bounds;
    }

    svg->draw(g, opacity);
}
} // namespace mivo::ScriptingObjects
