#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The message panel of the engine's message windows: an icon of the message type next to the
    message. Here only its drawing interface; the dialogs' subsystem builds the panel. */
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

        /** The icon image of a message type (0 to 3); an empty image for any other type. */
        virtual juce::Image createIcon(int type);
    };

    /** "Info", "Warning", "Question", "Error"; an empty text for any other type. */
    static juce::String getTypeName(int type);

    static constexpr int iconSize = 48;
};
} // namespace mivo
