#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** Puts an ordinary component into a layout that asks its items for a preferred size. The content
    may be any type that is also a juce::Component (editor bases are mixed into their components). */
template <typename ComponentType, int Width, int Height>
class PrefferedSizeWrapper : public juce::Component,
                             public ComponentWithPreferredSize
{
public:
    explicit PrefferedSizeWrapper(ComponentType* contentToOwn) : content(contentToOwn)
    {
        if (auto* c = asComponent())
        {
            addAndMakeVisible(c);
            c->setVisible(true);
        }
    }

    ~PrefferedSizeWrapper() override
    {
        // The content goes before the bases, so it never sees a half-destroyed parent.
        content.reset();
    }

    int getPreferredWidth() const override { return Width; }
    int getPreferredHeight() const override { return Height; }

    void resized() override
    {
        if (auto* c = asComponent())
            c->setBounds(0, 0, getWidth(), getHeight());
    }

    ComponentType* getContent() const noexcept { return content.get(); }

private:
    juce::Component* asComponent() const { return dynamic_cast<juce::Component*>(content.get()); }

    std::unique_ptr<ComponentType> content;
};
} // namespace mivo
