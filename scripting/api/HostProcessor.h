#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class MainController;

/** The host's audio processor when the controller is one (the plug-in's): what scripts and the
    offline render drive of it. JUCE's processor class belongs to the layers above the engine,
    so the interface library registers the finder; a bare controller, or the engine alone, has
    none, and the engine's own block and offline calls serve.
*/
class HostProcessor
{
public:
    virtual ~HostProcessor() = default;

    virtual void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void setNonRealtime(bool shouldBeNonRealtime) = 0;
    virtual int getLatencySamples() const = 0;

    /** Tells the host only of a change. */
    virtual void setLatencySamples(int numSamples) = 0;

    /** The processor a controller is, or null. */
    using Finder = std::function<std::unique_ptr<HostProcessor>(MainController& mc)>;

    /** Registers the finder (the interface library does, once); answers the one it replaced. */
    static Finder setFinder(Finder f)
    {
        std::swap(finder(), f);
        return f;
    }

    static std::unique_ptr<HostProcessor> find(MainController* mc)
    {
        auto& f = finder();
        return f && mc != nullptr ? f(*mc) : nullptr;
    }

private:
    static Finder& finder()
    {
        static Finder f;
        return f;
    }
};
} // namespace mivo
