#pragma once

#include "controller/ControlledObject.h"
#include "modules/synths/wavetable/WavetableSound.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** The tables of a wavetable one behind the other, each shifted right and up, with the table
    being played highlighted. Paths are made only when the sound or the size changes; a new table
    position only repaints. Message thread only: it reads the sound's fixed tables. */
class WaterfallComponent : public juce::Component,
                           public PooledUIUpdater::SimpleTimer,
                           public ControlledObject
{
public:
    static constexpr int maxNumTables = 64;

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

        /** How strongly a table other than the current one is drawn; 0 for the ones left out. */
        static float getAlphaFactor(int tableIndex, int currentTableIndex, int numTables);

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

    /** What the display shows: the table position (0..1) and the sound. */
    struct DisplayData
    {
        float tablePosition = 0.0f;
        WavetableSound::Ptr sound;
    };

    using DisplayDataFunction = std::function<DisplayData()>;

    /** The timer ticks on the controller's pooled interface clock (none without a controller). */
    explicit WaterfallComponent(MainController* mc = nullptr, WavetableSound::Ptr sound = nullptr);
    ~WaterfallComponent() override;

    /** Asked on every tick; empty: the display keeps what it shows. */
    DisplayDataFunction displayDataFunction;

    void setDisplacement(juce::Point<float> d);
    juce::Point<float> getDisplacement() const noexcept { return displacement; }

    /** Makes one path per shown table (at most 64) from the sound and the size. */
    void rebuildPaths();

    void resized() override { rebuildPaths(); }
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    const juce::Array<juce::Path>& getPaths() const noexcept { return paths; }

    /** The table of the sound each path shows, in path order. */
    const juce::Array<int>& getPathTables() const noexcept { return pathTables; }

    int getCurrentTableIndex() const noexcept { return currentTableIndex; }
    WavetableSound* getSound() const noexcept { return sound.get(); }

private:
    juce::Point<float> displacement { 0.25f, 1.0f };
    WavetableSound::Ptr sound;
    int currentTableIndex = -1;
    bool isStereo = false;
    juce::Array<juce::Path> paths;
    juce::Array<int> pathTables;
    DefaultLookAndFeel defaultLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE(WaterfallComponent)
};
} // namespace mivo
