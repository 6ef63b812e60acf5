#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace mivo::ScriptingObjects
{
/** One vector drawing from SVG text that a script embeds as base-64 of a zstd frame. The
    drawing is made on the message thread after construction and only used there, so it needs
    no lock; until then, and for data that cannot be decoded or parsed, it draws nothing. */
class SVGObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SVGObject>;

    /** A drawing made of parsed SVG, used on the message thread only. */
    class Drawing
    {
    public:
        virtual ~Drawing() = default;

        /** Fits the drawing into bounds and draws it with the opacity. */
        virtual void draw(juce::Graphics& g, juce::Rectangle<float> bounds, float opacity) = 0;
    };

    /** Makes a drawing of an "svg" element, or null: the interface library, whose drawables
        are components, registers it. Unset (the engine alone) no SVG ever draws. */
    using DrawingCreator = std::function<std::unique_ptr<Drawing>(const juce::XmlElement& svg)>;
    static DrawingCreator& getDrawingCreator();

    SVGObject(ScriptEngineOwner* owner, const juce::String& base64Data);
    ~SVGObject() override;

    juce::Identifier getObjectName() const override { return "SVG"; }
    bool objectExists() const override { return true; }

    static SVGObject* fromVar(const juce::var& v) { return dynamic_cast<SVGObject*>(v.getObject()); }

    /** The SVG text of the data, empty when it is no base-64 zstd frame. */
    static juce::String decode(const juce::String& base64Data);

    /** Message thread: fits the drawing into bounds (refitting only when they changed) and
        draws it with the opacity; nothing before the drawing exists. */
    void draw(juce::Graphics& g, juce::Rectangle<float> bounds, float opacity);

    bool hasDrawing() const noexcept { return svg != nullptr; }

private:
    std::unique_ptr<Drawing> svg;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SVGObject)
};
} // namespace mivo::ScriptingObjects
