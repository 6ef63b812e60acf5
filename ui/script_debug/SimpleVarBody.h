#pragma once

#include "scripting/view/ValueViewers.h"
#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A debug body that shows the text of one script value; a click on an object or array opens a
    JSON viewer in the nearest floating tile's popup. */
class SimpleVarBody : public ComponentWithPreferredSize,
                      public juce::Component
{
public:
    explicit SimpleVarBody(const juce::var& value);

    int getPreferredHeight() const override { return VarBodyState::preferredHeight; }
    int getPreferredWidth() const override { return VarBodyState::preferredWidth; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    virtual const VarBodyState& getState() const { return state; }

    /** Makes the viewer a click opens (the tiles' JSON editor by default). */
    static std::function<std::unique_ptr<juce::Component>(const VarBodyState::ViewerRequest&)> viewerFactory;

    /** The default viewer: a JSON editor over the request's value without an apply callback,
        under the request's name and size. */
    static std::unique_ptr<juce::Component> createDefaultViewer(const VarBodyState::ViewerRequest& request);

private:
    VarBodyState state;
};
} // namespace mivo
