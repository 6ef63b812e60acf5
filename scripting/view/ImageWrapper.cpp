/*
 * Shows a script image in the engine's image widget. Property changes arrive one at a time and are
 * sorted into two groups, picture and callbacks, each of which is read afresh from the script
 * component as a whole. The full update runs both groups and places the widget in between. The
 * wrapper is registered as the widget's mouse listener for as long as it lives.
 */
#include "scripting/view/ImageWrapper.h"

#include "scripting/components/ScriptImage.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
// Up into the interface layer: the wrappers show the engine's own widgets.
#include "ui/widgets/ImageComponentWithMouseCallback.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptImage = ScriptingApi::Content::ScriptImage;

const ScriptComponentWrapperFactory::Registration<ImageWrapper> imageRegistration { ScriptImage::getStaticObjectName() };
} // namespace

ImageWrapper::ImageWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto widget = std::make_unique<ImageComponentWithMouseCallback>();

    if (auto* sc = getScriptComponent())
        widget->setName(sc->getName().toString());

    widget->addMouseCallbackListener(this);
    setWidget(std::move(widget));
    applyInitialState();
    // Runs after the initial pass to set the bounds and then redo the picture at its final size.
    updateComponent();
}

ImageWrapper::~ImageWrapper()
{
    // The widget holds a plain listener pointer to this wrapper, so it is withdrawn before the
    // wrapper goes.
    if (auto* widget = getImageWidget())
        widget->removeMouseCallbackListener(this);
}

ImageComponentWithMouseCallback* ImageWrapper::getImageWidget() const
{
    return dynamic_cast<ImageComponentWithMouseCallback*>(getComponent());
}

void ImageWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);

    // The two groups are id ranges, so they depend on the order of the ScriptImage enum. Other ids
    // are left to the base class call above.
    if (propertyIndex >= ScriptImage::Alpha && propertyIndex <= ScriptImage::BlendMode)
        updateImage();
    else if (propertyIndex >= ScriptImage::AllowCallbacks && propertyIndex <= ScriptImage::PopupOnRightClick)
        updateCallbacks();
}

void ImageWrapper::updateImage()
{
    auto* widget = getImageWidget();
    auto* sc = dynamic_cast<ScriptImage*>(getScriptComponent());

    if (widget == nullptr || sc == nullptr)
        return;

    // An unknown or unloadable reference shows the placeholder, whichever property changed.
    const auto picture = sc->getImage();
    // The placeholder is made for the widget's present size, so the bounds must be set before this
    // runs.
    widget->setImage(picture.isValid() ? picture : createMissingImagePlaceholder(widget->getWidth(), widget->getHeight()));

    const int offset = (int) sc->getScriptObjectProperty(ScriptImage::Offset);
    const double scale = (double) sc->getScriptObjectProperty(ScriptImage::Scale);
    const float alpha = (float) sc->getScriptObjectProperty(ScriptImage::Alpha);

    // Offset, scale and opacity are each compared first, so an update that changes none of them
    // asks for no repaint on their account.
    if (offset != widget->getOffset())
    {
        widget->setOffset(offset);
        widget->repaint();
    }

    // The property is clamped before the comparison: a scale of 0 counts as minimumScale, so a
    // widget already at that minimum is not set and repainted at every update.
    if (juce::jmax(ImageComponentWithMouseCallback::minimumScale, scale) != widget->getScale())
    {
        widget->setScale(scale);
        widget->repaint();
    }

    if (alpha != widget->getImageAlpha())
    {
        widget->setAlpha(alpha);
        widget->repaint();
    }
}

void ImageWrapper::updateCallbacks()
{
    auto* widget = getImageWidget();
    auto* sc = dynamic_cast<ScriptImage*>(getScriptComponent());

    if (widget == nullptr || sc == nullptr)
        return;

    widget->setPopupMenuItems(sc->getPopupMenuItemList());

    // The level is the position of the name in the panel's list of levels. An unknown name gives
    // -1, which is raised to 0, the first level.
    const auto level = ScriptingApi::Content::ScriptPanel::getCallbackLevelNames().indexOf(
        sc->getScriptObjectProperty(ScriptImage::AllowCallbacks).toString());
    widget->setCallbackLevel(juce::jmax(0, level));
    // The widget takes clicks itself, but child components do not.
    widget->setInterceptsMouseClicks(true, false);
    widget->setUseRightClickForPopup((bool) sc->getScriptObjectProperty(ScriptImage::PopupOnRightClick));
}

void ImageWrapper::updateComponent()
{
    auto* widget = getImageWidget();
    auto* sc = dynamic_cast<ScriptImage*>(getScriptComponent());

    if (widget == nullptr || sc == nullptr)
        return;

    updateCallbacks();
    // Has to stand before updateImage, which reads the widget's width and height for the
    // placeholder.
    widget->setBounds(sc->getPosition());
    updateImage();

    getContentComponent().repaint();
}
} // namespace mivo::ScriptCreatedComponentWrappers
