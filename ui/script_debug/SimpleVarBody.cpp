/*
 * Draws a script value's text on one centred line and, on a click, turns the state's viewer
 * request into a component that the nearest enclosing FloatingTile shows as a popup.
 */
#include "ui/script_debug/SimpleVarBody.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace mivo
{
std::function<std::unique_ptr<juce::Component>(const VarBodyState::ViewerRequest&)> SimpleVarBody::viewerFactory =
    SimpleVarBody::createDefaultViewer;

SimpleVarBody::SimpleVarBody(const juce::var& value) : state(value)
{
    setSize(getPreferredWidth(), getPreferredHeight());
}

void SimpleVarBody::paint(juce::Graphics& g)
{
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.setColour(juce::Colour(0x80FFFFFF));
    g.drawText(getState().getText(), getLocalBounds(), juce::Justification::centred, true);
}

void SimpleVarBody::mouseDown(const juce::MouseEvent&)
{
    auto request = getState().getClickViewer(getWidth(), getHeight());

    // A value without a viewer gives an empty request. The factory is static, so setting it to
    // null turns clicks off for every body at once.
    if (! request.has_value() || viewerFactory == nullptr)
        return;

    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    auto viewer = viewerFactory(*request);

    if (viewer == nullptr)
        return;

    // Name and size are set here for whatever the factory returned, so a replacement factory need
    // not apply them itself.
    viewer->setName(request->name);
    viewer->setSize(request->width, request->height);
    tile->showComponentInRootPopup(std::move(viewer), this, request->target);
}

std::unique_ptr<juce::Component> SimpleVarBody::createDefaultViewer(const VarBodyState::ViewerRequest& request)
{
    // No callback: the text can be changed and looked at, but nothing flows back into the value.
    auto editor = std::make_unique<JSONEditor>(request.value);
    editor->setName(request.name);
    editor->setSize(request.width, request.height);
    return editor;
}
} // namespace mivo
