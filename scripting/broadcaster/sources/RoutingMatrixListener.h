#pragma once

#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"

#include <memory>
#include <vector>

namespace mivo::ScriptingObjects
{
/** Follows the channel routing matrix of modules: each change sends (module ID, matrix object). */
struct ScriptBroadcaster::RoutingMatrixListener : public ListenerBase
{
public:
    RoutingMatrixListener(ScriptBroadcaster* b, const juce::Array<Processor*>& modules, const juce::var& metadata);
    ~RoutingMatrixListener() override;

    /** Fails with a script error unless the broadcaster has two arguments and every module has
        a routing matrix; switches the queue on. */
    static void attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& metadata);

    juce::Identifier getItemId() const override;
    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return (int) matrixListeners.size(); }
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

private:
    class MatrixListener : public SafeChangeListener
    {
    public:
        MatrixListener(ScriptBroadcaster& b, Processor* p);
        ~MatrixListener() override;

        void changeListenerCallback(SafeChangeBroadcaster*) override;

        /** [the module's current ID, matrix object]. */
        juce::Array<juce::var> getArgs() const;

        const juce::var& getMatrix() const noexcept { return matrix; }

    private:
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> module;
        juce::var moduleId;
        juce::var matrix;

        JUCE_DECLARE_WEAK_REFERENCEABLE(MatrixListener)
    };

    std::vector<std::unique_ptr<MatrixListener>> matrixListeners;
};
} // namespace mivo::ScriptingObjects
