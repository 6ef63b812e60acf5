#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/ControlledObject.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace juce
{
class AudioDeviceManager;
class AudioIODevice;
} // namespace juce

namespace mivo
{
class AudioProcessorDriver;
class GlobalSettingManager;
} // namespace mivo

namespace mivo::ScriptingApi
{
/** The global script object "Settings": the user's settings of this machine (zoom, disk mode,
    voice multiplier, OpenGL), the audio device of a stand-alone run, MIDI learn, the MIDI inputs
    and channel filter, the debug log and the sample folder.

    It keeps no settings of its own; everything lives in the controller's machine settings and
    audio driver. In the plug-in the host owns the audio device: there is no device manager, and
    every device query answers its empty value ("", -1, 0, an empty list) while the device setters
    do nothing. No function raises a script error; refused arguments change nothing.
*/
class Settings : public ConstScriptingObject,
                 public ControlledObject
{
public:
    Settings(ScriptEngineOwner* owner, MainController* mc);
    ~Settings() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Settings"); }
    bool objectExists() const override { return true; }

    static constexpr double minZoomLevel = 0.25;
    static constexpr double maxZoomLevel = 2.0;

    /** The multipliers the machine settings can store (the file keeps nothing else). */
    static constexpr int minVoiceMultiplier = 1;
    static constexpr int maxVoiceMultiplier = 8;

    double getZoomLevel() const;
    void setZoomLevel(double newLevel);

    int getDiskMode() const;
    void setDiskMode(int mode);

    juce::var getAvailableDeviceTypes() const;
    juce::String getCurrentAudioDeviceType() const;
    juce::var getAvailableDeviceNames() const;
    juce::String getCurrentAudioDevice() const;
    juce::var getAvailableOutputChannels() const;

    /** The active output pair: (highest active channel - 1) / 2, -1 without an active channel,
        0 without an open device. */
    int getCurrentOutputChannel() const;

    juce::var getAvailableBufferSizes() const;
    int getCurrentBufferSize() const;
    juce::var getAvailableSampleRates() const;
    double getCurrentSampleRate() const;

    int getCurrentVoiceMultiplier() const;
    /** Values outside 1..8 are refused: the settings file could not read them back. */
    void setVoiceMultiplier(int newVoiceAmount);

    void clearMidiLearn();

    /** The system's MIDI inputs by name; the device manager knows them by JUCE's identifiers. */
    static juce::var getMidiInputDevices();
    void toggleMidiInput(const juce::String& midiInputName, bool enableInput);
    bool isMidiInputEnabled(const juce::String& midiInputName) const;

    /** Index 0 is the all-channels flag of the root chain's channel filter, 1..16 the channels;
        other indexes address nothing: the toggle is ignored and the query answers false. */
    void toggleMidiChannel(int index, bool value);
    bool isMidiChannelEnabled(int index);

    static juce::var getUserDesktopSize();

    bool isOpenGLEnabled() const;
    void setEnableOpenGL(bool shouldBeEnabled);
    void setEnableDebugMode(bool shouldBeEnabled);

    /** Only a file object that names an existing folder becomes the sample location. */
    void setSampleFolder(const juce::var& sampleFolder);

    /** The zoom and disk mode of a controller's machine settings, for this object and for the
        Engine's older functions of the same names. */
    static double zoomLevelOf(MainController* mc);
    static void applyZoomLevel(MainController* mc, double newLevel);
    static void applyDiskMode(MainController* mc, int mode);

private:
    struct Wrapper;

    juce::AudioDeviceManager* getDeviceManager() const;
    juce::AudioIODevice* getCurrentDevice() const;
    bool* getChannelFlag(int index);

    GlobalSettingManager* const globalSettings;
    AudioProcessorDriver* const driver;
};
} // namespace mivo::ScriptingApi
