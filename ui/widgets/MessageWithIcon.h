#pragma once

#include "markdown/rendering/MarkdownRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The body of the engine's message windows: an icon of the message type next to the message,
    rendered as markdown. The window's look-and-feel may supply its own icon, text style and
    painting through LookAndFeelMethods. */
class MessageWithIcon : public juce::Component
{
public:
    enum Type
    {
        Info = 0,
        Warning,
        Question,
        Error
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** The icon at the top-left corner at its own size, the message beside it. */
        virtual void paintMessage(MessageWithIcon& panel, juce::Graphics& g);

        /** The default markdown style at font size 14 with white text at alpha 0xcc. */
        virtual MarkdownStyleData getAlertWindowMarkdownStyleData();

        /** The icon image of a message type (0 to 3); an empty image for any other type. */
        virtual juce::Image createIcon(int type);
    };

    /** Lays the message out and sizes the panel: text at most 600 wide, beside the icon. */
    MessageWithIcon(int type, juce::LookAndFeel* lookAndFeel, const juce::String& message);

    void paint(juce::Graphics& g) override;

    int getType() const noexcept { return type; }
    const juce::Image& getIcon() const noexcept { return icon; }
    MarkdownRenderer& getRenderer() noexcept { return renderer; }

    /** "Info", "Warning", "Question", "Error"; an empty text for any other type. */
    static juce::String getTypeName(int type);

    static constexpr int iconSize = 48;
    static constexpr int maxTextWidth = 600;

private:
    MarkdownRenderer renderer;
    int type;
    LookAndFeelMethods defaultMethods;
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE(MessageWithIcon)
};
} // namespace mivo
