#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/graphics/DrawActions.h"

namespace mivo::ScriptingObjects
{
/** What a graphics object asks of the script object whose routine it serves (a panel or a
    scripted look-and-feel). */
class GraphicsParent
{
public:
    virtual ~GraphicsParent() = default;

    /** Whether this parent keeps images that drawImage may show. */
    virtual bool hasLoadedImages() const { return false; }

    /** The loaded image of that name, an invalid image when there is none. */
    virtual juce::Image getLoadedImage(const juce::String& prettyName) const { return {}; }

    /** Width and height of the component that is painted; 0 when the parent is no component. */
    virtual juce::Point<int> getPaintedSize() const { return {}; }
};

/** The `g` of paint routines and look-and-feel functions. Nothing is drawn here: every call
    converts its arguments at once and records an action into the handler, which the owner
    flushes when the routine returns and the message thread replays. Misuse records nothing
    (or a placeholder) and never fails the script. */
class GraphicsObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GraphicsObject>;

    GraphicsObject(ScriptEngineOwner* processor, GraphicsParent* parent);
    ~GraphicsObject() override;

    juce::Identifier getObjectName() const override { return "Graphics"; }
    bool objectExists() const override { return true; }

    DrawActions::Handler& getDrawHandler() noexcept { return drawActionHandler; }
    const juce::Font& getCurrentFont() const noexcept { return currentFont; }

    void fillAll(const juce::var& colour);
    void setColour(const juce::var& colour);
    void setOpacity(const juce::var& alphaValue);
    void drawRect(const juce::var& area, const juce::var& borderSize);
    void fillRect(const juce::var& area);
    void drawRoundedRectangle(const juce::var& area, const juce::var& cornerData, const juce::var& borderSize);
    void fillRoundedRectangle(const juce::var& area, const juce::var& cornerData);
    void drawLine(const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2,
                  const juce::var& lineThickness);
    void drawHorizontalLine(const juce::var& y, const juce::var& x1, const juce::var& x2);
    void drawVerticalLine(const juce::var& x, const juce::var& y1, const juce::var& y2);
    void setFont(const juce::var& fontName, const juce::var& fontSize);
    void setFontWithSpacing(const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing);
    void drawText(const juce::var& text, const juce::var& area);
    void drawAlignedText(const juce::var& text, const juce::var& area, const juce::var& alignment);
    void drawFittedText(const juce::var& text, const juce::var& area, const juce::var& alignment,
                        const juce::var& maxLines, const juce::var& scale);
    void drawMultiLineText(const juce::var& text, const juce::var& xy, const juce::var& maxWidth,
                           const juce::var& alignment, const juce::var& leading);
    void drawMarkdownText(const juce::var& markdownRenderer);
    void drawSVG(const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity);
    void setGradientFill(const juce::var& gradientData);
    void drawEllipse(const juce::var& area, const juce::var& lineThickness);
    void fillEllipse(const juce::var& area);
    void drawImage(const juce::var& imageName, const juce::var& area, const juce::var& xOffset,
                   const juce::var& yOffset);
    void drawDropShadow(const juce::var& area, const juce::var& colour, const juce::var& radius);
    void drawDropShadowFromPath(const juce::var& path, const juce::var& area, const juce::var& colour,
                                const juce::var& radius, const juce::var& offset);
    void addDropShadowFromAlpha(const juce::var& colour, const juce::var& radius);
    void drawTriangle(const juce::var& area, const juce::var& angle, const juce::var& lineThickness);
    void fillTriangle(const juce::var& area, const juce::var& angle);
    void fillPath(const juce::var& path, const juce::var& area);
    void drawPath(const juce::var& path, const juce::var& area, const juce::var& strokeStyle);
    void rotate(const juce::var& angleInRadian, const juce::var& center);
    void beginLayer(const juce::var& drawOnParent);
    void gaussianBlur(const juce::var& blurAmount);
    void boxBlur(const juce::var& blurAmount);
    void desaturate();
    void addNoise(const juce::var& noiseAmount);
    void applyMask(const juce::var& path, const juce::var& area, const juce::var& invert);
    void flip(const juce::var& horizontally, const juce::var& totalArea);
    void applyHSL(const juce::var& hue, const juce::var& saturation, const juce::var& lightness);
    void applyGamma(const juce::var& gamma);
    void applyGradientMap(const juce::var& darkColour, const juce::var& brightColour);
    void applySharpness(const juce::var& delta);
    void applySepia();
    void applyVignette(const juce::var& amount, const juce::var& radius, const juce::var& falloff);
    bool applyShader(const juce::var& shader, const juce::var& area);
    void endLayer();
    void beginBlendLayer(const juce::var& blendMode, const juce::var& alpha);
    float getStringWidth(const juce::var& text) const;

    /** The unit triangle rotated by angle and stretched onto area. */
    static juce::Path makeTriangle(juce::Rectangle<float> area, float angle);

private:
    void record(DrawActions::ActionBase* action) { drawActionHandler.addDrawAction(action); }

    /** The innermost layer; reports message and answers null when none is open. */
    DrawActions::ActionLayer* layerFor(const char* message);

    /** Appends the effect to the innermost layer; without one reports message and drops it. */
    void addPostEffect(const char* message, DrawActions::PostActionBase* effect);

    juce::Font fontFor(const juce::var& fontName, const juce::var& fontSize) const;

    /** (0, 0, w, h) of the painted component, empty when the parent has none. */
    juce::Rectangle<int> parentArea() const;

    juce::Rectangle<float> toArea(const juce::var& v);

    DrawActions::Handler drawActionHandler;
    juce::Font currentFont;
    juce::Result rectangleResult = juce::Result::ok();
    GraphicsParent* parent = nullptr;
};
} // namespace mivo::ScriptingObjects
