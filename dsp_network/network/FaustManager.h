#pragma once

#include "controller/EngineLocks.h"
#include "dsp_network/network/DspNetwork.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

namespace mivo
{
class Processor;
}

namespace scriptnode
{
/** The Faust source files of one network: which file is current, what its last compile said,
    and the Faust nodes that compile it. Compiling runs with the owning processor's voices
    stopped; the nodes hear of the result on the message thread. */
class DspNetwork::FaustManager
{
public:
    /** A Faust node: compiles a file when asked and hears of every compiled file. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** Compiles the file; the error text, empty on success. */
        virtual juce::String compileFaustFile (const juce::String& path) = 0;
        virtual void faustFileCompiled (const juce::String& path, const juce::String& result) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    FaustManager (mivo::MainController* mc, mivo::Processor* owner);
    ~FaustManager();

    void addFaustListener (Listener* l);
    void removeFaustListener (Listener* l);
    int getNumFaustListeners() const;

    void setCurrentFile (const juce::String& path) { currentFile = path; }
    juce::String getCurrentFile() const { return currentFile; }
    /** The error text of the last compile, empty after a success. */
    juce::String getLastCompileResult() const { return lastCompileResult; }

    /** Compiles the current file through the listeners once the owner's voices are silent;
        true when the job ran at once. */
    bool sendCompileMessage (bool notifyListeners);

    /** The compile job itself (the voices are already stopped when it runs). */
    mivo::SafeFunctionCall::Status runCompileJob (bool notifyListeners);

    /** The name shown while compiling: the file name without its extension. */
    static juce::String getDisplayName (const juce::String& path);

private:
    juce::Array<juce::WeakReference<Listener>> copyListeners() const;

    mutable mivo::ReadWriteSpinLock listenerLock;
    juce::String lastCompileResult, currentFile;
    mivo::MainController* mc;
    juce::WeakReference<mivo::Processor> processor;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FaustManager)
    JUCE_DECLARE_NON_COPYABLE (FaustManager)
};
} // namespace scriptnode
