/*
 * Lets scripts read and change machine-wide settings, the audio device and MIDI input. Zoom, disk
 * mode, voice multiplier and OpenGL live in the global setting manager; device and MIDI input
 * functions use driver, which is that same object cast to AudioProcessorDriver and null when it is
 * of another kind. Device getters go through getDeviceManager() and getCurrentDevice() and answer
 * a default when a link is missing, while setters then do nothing. The MIDI channel flags belong
 * to the main synth chain and are reached through getChannelFlag. The static zoom and disk mode
 * functions take the controller as an argument, so they work without a Settings object.
 */
#include "scripting/api/ScriptingApiSettings.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/content/ContentServices.h"
#include "scripting/objects/ScriptFile.h"

#include <cmath>

namespace mivo::ScriptingApi
{
using juce::var;

namespace
{
// An empty list becomes an empty script array, not undefined, so a script can loop over the result
// without testing it.
var toVarArray(const juce::StringArray& texts)
{
    juce::Array<var> result;

    for (const auto& t : texts)
        result.add(t);

    return result;
}

/** The shortest general form of a rate: "44100", not "44100.0". */
juce::String rateToText(double rate)
{
    // A whole rate goes through a 64-bit integer to lose its decimal part; a fractional one such
    // as 22050.5 keeps it.
    return rate == std::floor(rate) ? juce::String((juce::int64) rate) : juce::String(rate);
}

// The result points into the given array, so that array must outlive it. Names are compared
// exactly, and the first of several equal names wins.
const juce::MidiDeviceInfo* findMidiInput(const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& name)
{
    for (const auto& input : inputs)
        if (input.name == name)
            return &input;

    return nullptr;
}
} // namespace

struct Settings::Wrapper
{
    static Settings& self(ApiClass* a) { return *static_cast<Settings*>(a); }

    /** The device setters: without a driver there is nothing to set. */
    template <typename F>
    static var onDriver(ApiClass* a, F&& f)
    {
        // Scripts get undefined whether or not a driver was there, so a setter that had no effect
        // can only be noticed by reading the value back.
        if (auto* d = self(a).driver)
            f(*d);

        return var::undefined();
    }
};

// The driver is cast from globalSettings, and members are initialised in the order of their
// declaration, so globalSettings must stay declared before driver. Both are looked up once, here;
// a null controller leaves both null.
Settings::Settings(ScriptEngineOwner* owner, MainController* mc)
    : ConstScriptingObject(owner, 0),
      ControlledObject(mc),
      globalSettings(mc != nullptr ? mc->getGlobalSettingManager() : nullptr),
      driver(dynamic_cast<AudioProcessorDriver*>(globalSettings))
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Settings>());
    using W = Wrapper;

    // Registered in this exact order: scripts and the code editor resolve the slots by it.
    addFunction0("getZoomLevel", [](ApiClass* a) -> var { return W::self(a).getZoomLevel(); });
    addFunction1("setZoomLevel", [](ApiClass* a, var v) -> var { W::self(a).setZoomLevel((double) v); return var::undefined(); });
    addFunction0("getDiskMode", [](ApiClass* a) -> var { return W::self(a).getDiskMode(); });
    addFunction1("setDiskMode", [](ApiClass* a, var v) -> var { W::self(a).setDiskMode((int) v); return var::undefined(); });
    addFunction0("getAvailableDeviceTypes", [](ApiClass* a) -> var { return W::self(a).getAvailableDeviceTypes(); });
    addFunction0("getCurrentAudioDeviceType", [](ApiClass* a) -> var { return W::self(a).getCurrentAudioDeviceType(); });
    addFunction1("setAudioDeviceType", [](ApiClass* a, var v) -> var { return W::onDriver(a, [&](auto& d) { d.setAudioDeviceType(v.toString()); }); });
    addFunction0("getAvailableDeviceNames", [](ApiClass* a) -> var { return W::self(a).getAvailableDeviceNames(); });
    addFunction0("getCurrentAudioDevice", [](ApiClass* a) -> var { return W::self(a).getCurrentAudioDevice(); });
    addFunction1("setAudioDevice", [](ApiClass* a, var v) -> var { return W::onDriver(a, [&](auto& d) { d.setAudioDevice(v.toString()); }); });
    addFunction0("getAvailableOutputChannels", [](ApiClass* a) -> var { return W::self(a).getAvailableOutputChannels(); });
    addFunction0("getCurrentOutputChannel", [](ApiClass* a) -> var { return W::self(a).getCurrentOutputChannel(); });
    addFunction1("setOutputChannel", [](ApiClass* a, var v) -> var { return W::onDriver(a, [&](auto& d) { d.setOutputChannelPair((int) v); }); });
    addFunction0("getAvailableBufferSizes", [](ApiClass* a) -> var { return W::self(a).getAvailableBufferSizes(); });
    addFunction0("getCurrentBufferSize", [](ApiClass* a) -> var { return W::self(a).getCurrentBufferSize(); });
    addFunction1("setBufferSize", [](ApiClass* a, var v) -> var { return W::onDriver(a, [&](auto& d) { d.setCurrentBlockSize((int) v); }); });
    addFunction0("getAvailableSampleRates", [](ApiClass* a) -> var { return W::self(a).getAvailableSampleRates(); });
    addFunction0("getCurrentSampleRate", [](ApiClass* a) -> var { return W::self(a).getCurrentSampleRate(); });
    addFunction1("setSampleRate", [](ApiClass* a, var v) -> var { return W::onDriver(a, [&](auto& d) { d.setCurrentSampleRate((double) v); }); });
    addFunction0("getCurrentVoiceMultiplier", [](ApiClass* a) -> var { return W::self(a).getCurrentVoiceMultiplier(); });
    addFunction1("setVoiceMultiplier", [](ApiClass* a, var v) -> var { W::self(a).setVoiceMultiplier((int) v); return var::undefined(); });
    addFunction0("clearMidiLearn", [](ApiClass* a) -> var { W::self(a).clearMidiLearn(); return var::undefined(); });
    // This lambda ignores its object because the device list is the same for each instance;
    // getUserDesktopSize below is static in the same way.
    addFunction0("getMidiInputDevices", [](ApiClass*) -> var { return getMidiInputDevices(); });
    addFunction2("toggleMidiInput", [](ApiClass* a, var name, var enable) -> var {
        W::self(a).toggleMidiInput(name.toString(), (bool) enable);
        return var::undefined();
    });
    addFunction1("isMidiInputEnabled", [](ApiClass* a, var name) -> var { return W::self(a).isMidiInputEnabled(name.toString()); });
    addFunction2("toggleMidiChannel", [](ApiClass* a, var index, var value) -> var {
        W::self(a).toggleMidiChannel((int) index, (bool) value);
        return var::undefined();
    });
    addFunction1("isMidiChannelEnabled", [](ApiClass* a, var index) -> var { return W::self(a).isMidiChannelEnabled((int) index); });
    addFunction0("getUserDesktopSize", [](ApiClass*) -> var { return getUserDesktopSize(); });
    addFunction0("isOpenGLEnabled", [](ApiClass* a) -> var { return W::self(a).isOpenGLEnabled(); });
    addFunction1("setEnableOpenGL", [](ApiClass* a, var v) -> var { W::self(a).setEnableOpenGL((bool) v); return var::undefined(); });
    addFunction1("setEnableDebugMode", [](ApiClass* a, var v) -> var { W::self(a).setEnableDebugMode((bool) v); return var::undefined(); });
    addFunction1("setSampleFolder", [](ApiClass* a, var v) -> var { W::self(a).setSampleFolder(v); return var::undefined(); });
}

Settings::~Settings() = default;

// Machine settings -----------------------------------------------------------------------------

double Settings::getZoomLevel() const
{
    // The cast is only there to call the non-const getMainController(); zoomLevelOf just reads.
    return zoomLevelOf(const_cast<Settings*>(this)->getMainController());
}

void Settings::setZoomLevel(double newLevel)
{
    applyZoomLevel(getMainController(), newLevel);
}

int Settings::getDiskMode() const
{
    // The stored mode is returned, without asking the sample manager that works with it.
    return globalSettings != nullptr ? globalSettings->diskMode : 0;
}

void Settings::setDiskMode(int mode)
{
    applyDiskMode(getMainController(), mode);
}

double Settings::zoomLevelOf(MainController* mc)
{
    auto* s = mc != nullptr ? mc->getGlobalSettingManager() : nullptr;
    // Without a setting manager the answer is the neutral factor 1.0, so a caller can multiply by
    // it unchecked.
    return s != nullptr ? (double) s->getGlobalScaleFactor() : 1.0;
}

void Settings::applyZoomLevel(MainController* mc, double newLevel)
{
    auto* s = mc != nullptr ? mc->getGlobalSettingManager() : nullptr;

    // A NaN would pass the clamp and reach every scaled component.
    if (s == nullptr || ! std::isfinite(newLevel))
        return;

    // A finite value outside the range is moved to the nearer limit, whereas setVoiceMultiplier
    // ignores such values. The notification is asynchronous: listeners have not reacted yet when
    // this returns.
    s->setGlobalScaleFactor(juce::jlimit(minZoomLevel, maxZoomLevel, newLevel), juce::sendNotificationAsync);
}

void Settings::applyDiskMode(MainController* mc, int mode)
{
    if (mc == nullptr)
        return;

    // Stored first: the settings file writes what the machine settings hold.
    if (auto* s = mc->getGlobalSettingManager())
        s->diskMode = mode;

    // Reached even when there is no setting manager: the mode then takes effect without being
    // stored.
    mc->getSampleManager().setDiskMode(mode);
}

int Settings::getCurrentVoiceMultiplier() const
{
    // The 2 is the answer when no setting manager exists, not a value read from anywhere.
    return globalSettings != nullptr ? globalSettings->voiceAmountMultiplier : 2;
}

void Settings::setVoiceMultiplier(int newVoiceAmount)
{
    // A number outside the limits leaves the previous multiplier in place, without a script error.
    // The new one is only stored here.
    if (globalSettings != nullptr && newVoiceAmount >= minVoiceMultiplier && newVoiceAmount <= maxVoiceMultiplier)
        globalSettings->voiceAmountMultiplier = newVoiceAmount;
}

bool Settings::isOpenGLEnabled() const
{
    return globalSettings != nullptr && globalSettings->useOpenGL;
}

void Settings::setEnableOpenGL(bool shouldBeEnabled)
{
    // Read the next time the interface is built.
    if (globalSettings != nullptr)
        globalSettings->useOpenGL = shouldBeEnabled;
}

// Audio device ---------------------------------------------------------------------------------

juce::AudioDeviceManager* Settings::getDeviceManager() const
{
    // Null without a driver as well as with a driver that has no device manager, so callers need
    // just this one test.
    return driver != nullptr ? driver->deviceManager : nullptr;
}

juce::AudioIODevice* Settings::getCurrentDevice() const
{
    auto* dm = getDeviceManager();
    // JUCE also answers null while no device is open, so a valid manager does not imply a device.
    return dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;
}

var Settings::getAvailableDeviceTypes() const
{
    juce::StringArray names;

    if (auto* dm = getDeviceManager())
        for (auto* type : dm->getAvailableDeviceTypes())
            names.add(type->getTypeName());

    return toVarArray(names);
}

juce::String Settings::getCurrentAudioDeviceType() const
{
    // The type is read from the open device, so the text is empty while none is open, even if a
    // device type is selected in the manager.
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getTypeName() : juce::String();
}

var Settings::getAvailableDeviceNames() const
{
    auto* dm = getDeviceManager();

    if (dm == nullptr)
        return toVarArray({});

    auto* current = dm->getCurrentDeviceTypeObject();

    // In JUCE, getAvailableDeviceTypes() also scans the types if that is still due, and
    // getDeviceNames needs a finished scan. The false passed to it asks for output names, not
    // inputs.
    if (current == nullptr || ! dm->getAvailableDeviceTypes().contains(current))
        return toVarArray({});

    // The manager scanned its types when it made them.
    return toVarArray(current->getDeviceNames(false));
}

juce::String Settings::getCurrentAudioDevice() const
{
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getName() : juce::String();
}

var Settings::getAvailableOutputChannels() const
{
    return toVarArray(AudioProcessorDriver::getChannelPairs(getCurrentDevice()));
}

int Settings::getCurrentOutputChannel() const
{
    auto* device = getCurrentDevice();

    // No device gives 0, the same as the first pair, so a 0 does not prove that a device is open.
    if (device == nullptr)
        return 0;

    // Truncating division: channels 0 and 1 give 0, no channel gives (-1 - 1) / 2 = -1.
    const int highest = device->getActiveOutputChannels().getHighestBit();
    // The highest active channel decides: with channels 2 and 3 active it is 3, and (3 - 1) / 2 =
    // 1 stands for the second pair, counted from 0.
    return (highest - 1) / 2;
}

var Settings::getAvailableBufferSizes() const
{
    juce::Array<var> result;

    // Sizes are added as numbers, unlike the sample rates, which scripts receive as text.
    for (const int size : AudioProcessorDriver::getBufferSizesForDevice(getCurrentDevice()))
        result.add(size);

    return result;
}

int Settings::getCurrentBufferSize() const
{
    // A device manager can only come from a driver, so the test covers the access to driver too.
    return getDeviceManager() != nullptr ? driver->getCurrentBlockSize() : 0;
}

var Settings::getAvailableSampleRates() const
{
    juce::StringArray texts;

    // An entry of this list can go straight to setSampleRate, whose (double) conversion parses the
    // text: "48000" gives 48000.0.
    for (const double rate : AudioProcessorDriver::getSampleRatesForDevice(getCurrentDevice()))
        texts.add(rateToText(rate));

    return toVarArray(texts);
}

double Settings::getCurrentSampleRate() const
{
    auto* device = getCurrentDevice();
    // The -1.0 marks a missing device and must not be used as a rate in calculations.
    return device != nullptr ? device->getCurrentSampleRate() : -1.0;
}

// MIDI -----------------------------------------------------------------------------------------

void Settings::clearMidiLearn()
{
    // Asked for before it is fetched, because the getter returns an object and not a pointer that
    // could be tested for null.
    if (auto* mc = getMainController(); mc != nullptr && mc->hasMidiControllerAutomationHandler())
        mc->getMidiControllerAutomationHandler().clear();
}

var Settings::getMidiInputDevices()
{
    juce::StringArray names;

    // Two devices of the same name give two equal entries, and isMidiInputEnabled then looks at
    // the first of them only.
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        names.add(input.name);

    return toVarArray(names);
}

void Settings::toggleMidiInput(const juce::String& midiInputName, bool enableInput)
{
    // Needs just the driver, not an open device; an empty name is ignored.
    if (driver != nullptr && midiInputName.isNotEmpty())
        driver->toggleMidiInput(midiInputName, enableInput);
}

bool Settings::isMidiInputEnabled(const juce::String& midiInputName) const
{
    auto* dm = getDeviceManager();

    if (dm == nullptr || midiInputName.isEmpty())
        return false;

    // Kept in a local variable because findMidiInput returns a pointer into it. The name has to be
    // translated, as JUCE tracks enabled inputs by identifier.
    const auto inputs = juce::MidiInput::getAvailableDevices();
    const auto* input = findMidiInput(inputs, midiInputName);
    return input != nullptr && dm->isMidiInputDeviceEnabled(input->identifier);
}

bool* Settings::getChannelFlag(int index)
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    // The filter has sixteen channel flags and then the all-channels flag; nothing else.
    if (chain == nullptr || index < 0 || index > 16)
        return nullptr;

    auto& flags = chain->getActiveChannelData();
    // Script index 0 is the all-channels flag in slot 16, and channels 1 to 16 use slots 0 to 15:
    // index 1 gives slot 0, index 16 gives slot 15. The pointer leads into the chain's own data,
    // so callers use it at once and do not keep it.
    return &flags[index == 0 ? 16 : (size_t) (index - 1)];
}

void Settings::toggleMidiChannel(int index, bool value)
{
    // Changes one flag only: switching index 0 leaves the sixteen channel flags as they were, and
    // an index outside 0 to 16 does nothing.
    if (auto* flag = getChannelFlag(index))
        *flag = value;
}

bool Settings::isMidiChannelEnabled(int index)
{
    const auto* flag = getChannelFlag(index);
    // Reports the channel's own flag: with index 0 on and channel 3 off, asking for 3 gives false.
    // An invalid index gives false too.
    return flag != nullptr && *flag;
}

// Desktop, debug log, samples ------------------------------------------------------------------

var Settings::getUserDesktopSize()
{
    const auto area = ContentServices::getScreenBounds(false);
    // Only the size part of the bounds is handed out, as an array of two numbers; the position in
    // elements 0 and 1 is left out.
    return juce::Array<var> { area[2], area[3] };
}

void Settings::setEnableDebugMode(bool shouldBeEnabled)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // Acts on the logger at once and stores nothing in the global settings, unlike
    // setEnableOpenGL.
    if (shouldBeEnabled)
        mc->getDebugLogger().startLogging();
    else
        mc->getDebugLogger().stopLogging();
}

void Settings::setSampleFolder(const var& sampleFolder)
{
    // A path given as text is no object, so the cast yields null and the call does nothing;
    // scripts have to pass a file object.
    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*>(sampleFolder.getObject());

    // The folder must exist already: isDirectory() is false for a missing path, and the sample
    // location then stays unchanged without a report.
    if (file != nullptr && file->file.isDirectory())
        FrontendHandler::setSampleLocation(file->file);
}
} // namespace mivo::ScriptingApi
