#pragma once

#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
/** The envelope graph of an AHDSR envelope: its buffer holds a nine-value parameter snapshot
    (attack ms, attack level dB, hold ms, decay ms, sustain dB, release ms, attack curve), and
    display-position events tell the current section and the position inside it. Times are drawn
    on a fifth-root scale of 20 seconds, levels on a 0.4-power scale of -100..0 dB. */
class AhdsrGraph : public RingBufferComponentBase
{
public:
    enum ColourIds
    {
        bgColour = 0,
        fillColour = 1,
        lineColour = 2,
        outlineColour = 3
    };

    static constexpr int numSnapshotValues = 9;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph);
        virtual void drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path, bool isActive);
        virtual void drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public RingBufferComponentBase::LookAndFeelMethods,
                               public LookAndFeelMethods
    {
    };

    AhdsrGraph();

    void refresh() override;
    void rebuildGraph();
    void setUseFlatStyle(bool shouldUseFlatStyle);
    bool isUsingFlatStyle() const noexcept { return flatStyle; }

    void handleComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, const juce::var& value) override;
    void paint(juce::Graphics& g) override;
    void resized() override { rebuildGraph(); }

    /** The section path of an index (0 attack, 1 hold, 2 decay, 3 and 5 release), null otherwise. */
    const juce::Path* getSectionPath(int index) const;

    /** The section index plus the position inside it; -1 until the first position arrives. */
    float stateValue = -1.0f;

    juce::Path envelopePath, attackPath, holdPath, decayPath, releasePath;

    float attack = 0.0f, attackLevel = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f,
          attackCurve = 0.0f;

private:
    LookAndFeelMethods& getAhdsrMethods();

    bool flatStyle = false;
    LookAndFeelMethods fallbackAhdsrMethods;
};
} // namespace mivo
