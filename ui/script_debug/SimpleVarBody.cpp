#include "ui/script_debug/SimpleVarBody.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/floating_tiles/FloatingTile.h"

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

    if (! request.has_value() || viewerFactory == nullptr)
        return;

    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    auto viewer = viewerFactory(*request);

    if (viewer == nullptr)
        return;

    viewer->setName(request->name);
    viewer->setSize(request->width, request->height);
    tile->showComponentInRootPopup(std::move(viewer), this, request->target);
}

std::unique_ptr<juce::Component> SimpleVarBody::createDefaultViewer(const VarBodyState::ViewerRequest& request)
{
    auto editor = std::make_unique<juce::TextEditor>(request.name);
    editor->setMultiLine(true);
    editor->setReadOnly(true);
    editor->setFont(PlatformFonts::getCodeFont(14.0f));
    editor->setText(juce::JSON::toString(request.value), false);
    editor->setSize(request.width, request.height);
    return editor;
}
} // namespace mivo
