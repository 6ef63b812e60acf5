#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A badge with a small number in the top-right corner of a widget (the index of the macro
    that controls it); 0 shows nothing. It never takes mouse clicks. */
class NumberTag : public juce::Component
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Only for number > 0: a rounded badge of at most size pixels in the top-right corner
            of area reduced by offset, with a shadow in colour and the number in it. */
        virtual void drawNumberTag(juce::Graphics& g, juce::Colour& colour, juce::Rectangle<int> area, int offset,
                                   int size, int number);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    };

    NumberTag(float offset, float size, juce::Colour colour);
    ~NumberTag() override;

    void setNumber(int newNumber);
    int getNumber() const noexcept { return number; }

    void paint(juce::Graphics& g) override;

private:
    int number = 0;
    float offset;
    float size;
    juce::Colour colour;
    // One for all tags: a look-and-feel is hundreds of colour entries, and every bound widget has a tag.
    juce::SharedResourcePointer<DefaultLookAndFeel> defaultLaf;
};
} // namespace mivo
