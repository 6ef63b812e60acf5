#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"

namespace scriptnode::faders
{
/** The cross-fader's mode selector over the graph of its fade curves and the handles of its
    outputs. Its own refresh stays off: the graph and the output list refresh themselves. */
class dynamic::editor : public ScriptnodeExtraComponent<control::xfader<parameter::dynamic_list>>
{
public:
    using NodeType = control::xfader<parameter::dynamic_list>;

    /** One fade curve per output (the first eight) under the current mode, with the input as a
        vertical line and a dot where it meets each curve. */
    class FaderGraph : public ScriptnodeExtraComponent<NodeType>
    {
    public:
        static constexpr int maxCurves = 8;
        static constexpr int numCurvePoints = 256;

        FaderGraph (NodeType* fader, mivo::PooledUIUpdater* updater);
        ~FaderGraph() override;

        /** The curve of output k of n in a mode, in curve units: x from 0 to 255, y = -gain. */
        static juce::Path createCurvePath (int mode, int k, int n);

        /** The curve of output K for the fader's current output count and mode. */
        template <int K>
        juce::Path createFaderCurvePath() const
        {
            static_assert (K >= 0 && K < maxCurves, "the graph shows eight curves at most");
            const auto [n, mode] = readFader();
            return createCurvePath (mode, K, n);
        }

        /** Builds the curves again from the fader and lays them out. */
        void rebuildCurves();

        int getNumCurves() const { return curves.size(); }
        /** A curve as it is drawn (in component coordinates). */
        const juce::Path& getCurve (int index) const { return curves.getReference (index); }
        float getInputValue() const noexcept { return inputValue; }
        static juce::Colour getCurveColour (int index, int numCurves);
        /** Where the input line meets a curve, or nothing when it misses it. */
        juce::Optional<juce::Point<float>> getCrossing (int index) const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void timerCallback() override;
        void parentHierarchyChanged() override;

    private:
        /** The output count and mode the fader has now (0 and -1 without a fader). */
        std::pair<int, int> readFader() const;
        void layoutCurves();

        mivo::valuetree::RecursivePropertyListener treeListener;
        juce::ValueTree listenedTree;
        float inputValue = 0.0f;
        juce::Array<juce::Path> rawCurves, curves;
        int builtOutputs = -1, builtMode = -2;
    };

    editor (NodeType* fader, mivo::PooledUIUpdater* updater);
    ~editor() override;

    void parentHierarchyChanged() override;
    void resized() override;
    void timerCallback() override {}

    mivo::ScriptnodeComboBoxLookAndFeel comboLaf;
    ComboBoxWithModeProperty modeSelector;
    FaderGraph graph;
    parameter::ui::dynamic_list_editor outputList;
};
} // namespace scriptnode::faders
