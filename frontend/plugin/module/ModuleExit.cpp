// The module's exit. JUCE's ModuleExit does nothing on Linux and JUCE shuts down only with its last
// component: a host that leaves the module while it still holds an instance (one reference taken
// more than given back) would have the instance's threads run on while the process's exit handlers
// destroy the module's objects, or while dlclose unmaps its code. Before JUCE's own exit, the last
// one stops every thread the plug-in started: the instances' scripting and loading threads with
// nothing queued run, the plug-in's message thread (no timer or asynchronous callback runs after
// it), then JUCE's timer thread and the process's build thread with the objects deleted at shutdown.
// Compiled into the VST3 module only; JUCE's ModuleExit is renamed for it (cmake/Plugin.cmake).

// The plug-in's message thread is JUCE's wrapper's, which needs the X11 declarations; they cannot
// meet the engine's headers, so the engine's side is declared here (frontend/FrontendProcessor.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace mivo
{
int stopInstancesLeftAtModuleExit();
} // namespace mivo

namespace juce
{
// The wrapper's count of ModuleEntry calls not yet left (ModuleEntry and ModuleExit may nest).
__attribute__((visibility("hidden"))) extern int moduleEntryCounter;
} // namespace juce

// JUCE's own ModuleExit: hidden here, so that the module keeps exporting its entry points alone.
extern "C" __attribute__((visibility("hidden"))) bool mivoJuceModuleExit();

extern "C" __attribute__((visibility("default"))) bool ModuleExit()
{
    if (juce::moduleEntryCounter == 1 && mivo::stopInstancesLeftAtModuleExit() > 0)
    {
        // The component or controller that holds an instance left holds the message thread too:
        // the pointer taken here starts none.
        const juce::SharedResourcePointer<juce::MessageThread> messageThread;

        if (messageThread->isRunning())
        {
            messageThread->stop();

            // The host's thread serves as the message thread from now on, as when its run loop takes
            // over: an instance the host still lets go of later takes the message manager's lock here.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    return mivoJuceModuleExit();
}
