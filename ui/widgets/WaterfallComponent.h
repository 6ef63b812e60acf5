#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The display of a wavetable's tables one behind the other: what its drawing interface
    needs. The data displays' subsystem adds the tables and their paths. */
class WaterfallComponent : public juce::Component
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawWavetableBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty) = 0;
        virtual void drawWavetablePath(juce::Graphics& g, WaterfallComponent& display, const juce::Path& path,
                                       int tableIndex, bool isStereo, int currentTableIndex, int numTables) = 0;
    };

    /** The display's own drawing: a dark background and the current table brightest. */
    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    public:
        static void drawBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty);
        static void drawPath(juce::Graphics& g, WaterfallComponent& display, const juce::Path& path, int tableIndex,
                             bool isStereo, int currentTableIndex, int numTables);

        void drawWavetableBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty) override
        {
            drawBackground(g, display, isEmpty);
        }

        void drawWavetablePath(juce::Graphics& g, WaterfallComponent& display, const juce::Path& path, int tableIndex,
                               bool isStereo, int currentTableIndex, int numTables) override
        {
            drawPath(g, display, path, tableIndex, isStereo, currentTableIndex, numTables);
        }
    };
};
} // namespace mivo
