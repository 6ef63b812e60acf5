#include "scripting/api/ScriptingApiEngine.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/ControllerServices.h"
#include "frontend/ProductInfo.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/api/ScriptUndoableAction.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/ScriptValueTreeConverters.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/text/RegexHelpers.h"
#include "toolkit/time/TempoTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace mivo::ScriptingApi
{
using juce::var;

const juce::String Engine::scriptTransactionName = "%SCRIPT_TRANSACTION%";

namespace
{
// The product runs as a desktop plug-in: the engine's device type 0.
constexpr int deviceWidth = 1024;
constexpr int deviceHeight = 768;

// Overlay states of the script's messages.
constexpr int criticalErrorState = OverlayMessageBroadcaster::criticalState;
constexpr int customErrorState = 12;
constexpr int customInformationState = 13;

juce::String notAvailable(const char* name)
{
    return "Engine." + juce::String(name) + "() is not available in this build yet";
}

/** Decodes JUCE's "count.chars" base-64 form, refusing a count that the characters cannot carry
    before anything is allocated for it. */
bool decodeMemoryBlock(const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar('.');
    const auto prefix = text.substring(0, dot);

    if (dot <= 0 || prefix.length() > 10 || ! prefix.containsOnly("0123456789"))
        return false;

    const auto claimed = prefix.getLargeIntValue();
    const auto capacity = (juce::int64) (text.length() - dot - 1) * 6 / 8 + 1;

    return claimed > 0 && claimed <= capacity && block.fromBase64Encoding(text);
}

double currentTempoOr120(double bpm)
{
    return bpm > 0.0 ? bpm : 120.0;
}
} // namespace

struct Engine::Wrapper
{
    static Engine& self(ApiClass* a) { return *static_cast<Engine*>(a); }
    static MainController& mc(ApiClass* a) { return *self(a).getMainController(); }
};

// Registered in this exact order: scripts and the code editor resolve the slots by it.
Engine::Engine(ScriptEngineOwner* owner, MainController* controller) : ConstScriptingObject(owner, 0), ControlledObject(controller)
{
    using W = Wrapper;
    using juce::String;

#define MIVO_ENGINE_LATER(count, name, ...) \
    addFunction##count(name, [](ApiClass*, ##__VA_ARGS__) -> var { throw juce::String(notAvailable(name)); })

    addFunction0("getProjectInfo", [](ApiClass*) -> var { return getProjectInfo(); });
    addFunction0("allNotesOff", [](ApiClass* a) -> var { W::mc(a).allNotesOff(); return var::undefined(); });
    addFunction0("getUptime", [](ApiClass* a) -> var { return W::mc(a).getUptime(); });
    addFunction0("getHostBpm", [](ApiClass* a) -> var { return W::self(a).getHostBpm(); });
    addFunction1("setHostBpm", [](ApiClass* a, var bpm) -> var {
        // The machine settings' override, which the controller reads in place of the host's tempo.
        if (auto* s = W::mc(a).getGlobalSettingManager())
            s->globalBPM = (double) bpm;
        return var::undefined();
    });
    addFunction0("getCpuUsage", [](ApiClass* a) -> var { return (double) W::mc(a).getCpuUsage(); });
    addFunction0("getNumVoices", [](ApiClass* a) -> var { return W::mc(a).getNumActiveVoices(); });
    MIVO_ENGINE_LATER(0, "getMemoryUsage");
    addFunction1("getTempoName", [](ApiClass*, var i) -> var { return mivo::getTempoName((int) i); });
    addFunction1("getMilliSecondsForTempo", [](ApiClass* a, var i) -> var {
        const auto tempo = (float) W::self(a).getHostBpm();
        return (double) (60.0f / tempo * getTempoFactor((int) i) * 1000.0f);
    });
    addFunction1("getSamplesForMilliSeconds", [](ApiClass* a, var ms) -> var { return (double) ms / 1000.0 * W::self(a).getSampleRate(); });
    addFunction1("getMilliSecondsForSamples", [](ApiClass* a, var s) -> var { return (double) s / W::self(a).getSampleRate() * 1000.0; });
    addFunction1("getQuarterBeatsForMilliSeconds", [](ApiClass* a, var ms) -> var {
        auto& e = W::self(a);
        return (double) ms / 1000.0 * e.getSampleRate() / (double) e.getSamplesPerQuarter(e.getHostBpm());
    });
    addFunction1("getQuarterBeatsForSamples", [](ApiClass* a, var s) -> var {
        auto& e = W::self(a);
        return (double) s / (double) e.getSamplesPerQuarter(e.getHostBpm());
    });
    addFunction1("getSamplesForQuarterBeats", [](ApiClass* a, var q) -> var {
        auto& e = W::self(a);
        return (double) e.getSamplesPerQuarter(e.getHostBpm()) * (double) q;
    });
    addFunction1("getMilliSecondsForQuarterBeats", [](ApiClass* a, var q) -> var {
        auto& e = W::self(a);
        return (double) e.getSamplesPerQuarter(e.getHostBpm()) * (double) q / e.getSampleRate() * 1000.0;
    });
    addFunction2("getQuarterBeatsForMilliSecondsWithTempo", [](ApiClass* a, var ms, var bpm) -> var {
        auto& e = W::self(a);
        return (double) ms / 1000.0 * e.getSampleRate() / (double) e.getSamplesPerQuarter((double) bpm);
    });
    addFunction2("getQuarterBeatsForSamplesWithTempo", [](ApiClass* a, var s, var bpm) -> var {
        return (double) s / (double) W::self(a).getSamplesPerQuarter((double) bpm);
    });
    addFunction2("getSamplesForQuarterBeatsWithTempo", [](ApiClass* a, var q, var bpm) -> var {
        return (double) W::self(a).getSamplesPerQuarter((double) bpm) * (double) q;
    });
    addFunction2("getMilliSecondsForQuarterBeatsWithTempo", [](ApiClass* a, var q, var bpm) -> var {
        auto& e = W::self(a);
        return (double) e.getSamplesPerQuarter((double) bpm) * (double) q / e.getSampleRate() * 1000.0;
    });
    addFunction1("getGainFactorForDecibels", [](ApiClass*, var db) -> var {
        const auto d = (double) db;
        return d > -100.0 ? std::pow(10.0, d * 0.05) : 0.0;
    });
    addFunction1("getDecibelsForGainFactor", [](ApiClass*, var g) -> var {
        const auto gain = (double) g;
        return gain > 0.0 ? juce::jmax(-100.0, 20.0 * std::log10(gain)) : -100.0;
    });
    addFunction1("getFrequencyForMidiNoteNumber", [](ApiClass*, var n) -> var { return 440.0 * std::pow(2.0, ((int) n - 69) / 12.0); });
    addFunction1("getPitchRatioFromSemitones", [](ApiClass*, var st) -> var { return std::pow(2.0, (double) st / 12.0); });
    // 1200 per octave: scripts written against this function rely on the cent scale.
    addFunction1("getSemitonesFromPitchRatio", [](ApiClass*, var r) -> var { return 1200.0 * std::log2((double) r); });
    addFunction1("addModuleStateToUserPreset", [](ApiClass* a, var id) -> var { W::self(a).addModuleStateToUserPreset(id); return var::undefined(); });
    addFunction0("getSampleRate", [](ApiClass* a) -> var { return W::self(a).getSampleRate(); });
    addFunction0("getBufferSize", [](ApiClass* a) -> var {
        auto& e = W::self(a);
        return e.getScriptProcessor() != nullptr && e.ownerAsProcessor != nullptr ? e.ownerAsProcessor->getLargestBlockSize() : 0;
    });
    addFunction0("getNumPluginChannels", [](ApiClass*) -> var { return 2; });
    addFunction1("setMinimumSampleRate", [](ApiClass* a, var r) -> var { return W::self(a).setMinimumSampleRate((double) r); });
    addFunction1("setMaximumBlockSize", [](ApiClass* a, var n) -> var { W::self(a).setMaximumBlockSize((int) n); return var::undefined(); });
    addFunction1("getMidiNoteName", [](ApiClass*, var n) -> var { return getMidiNoteName((int) n); });
    addFunction1("getMidiNoteFromName", [](ApiClass*, var name) -> var { return getMidiNoteFromName(name.toString()); });
    addFunction1("getMacroName", [](ApiClass* a, var i) -> var { return W::self(a).getMacroName((int) i); });
    MIVO_ENGINE_LATER(0, "getWavetableList");
    MIVO_ENGINE_LATER(1, "setFrontendMacros", var);
    addFunction2("setKeyColour", [](ApiClass* a, var key, var colour) -> var {
        W::mc(a).getKeyboardState().setKeyColour((int) key, juce::Colour((juce::uint32) (int) colour));
        return var::undefined();
    });
    addFunction2("showErrorMessage", [](ApiClass* a, var message, var critical) -> var {
        W::mc(a).sendOverlayMessage((bool) critical ? criticalErrorState : customErrorState, message.toString());
        return var::undefined();
    });
    addFunction1("showMessage", [](ApiClass* a, var message) -> var {
        W::mc(a).sendOverlayMessage(customInformationState, message.toString());
        return var::undefined();
    });
    MIVO_ENGINE_LATER(1, "setLowestKeyToDisplay", var);
    MIVO_ENGINE_LATER(3, "getComplexDataReference", var, var, var);
    MIVO_ENGINE_LATER(1, "openWebsite", var);
    MIVO_ENGINE_LATER(0, "createUserPresetHandler");
    MIVO_ENGINE_LATER(0, "createMidiAutomationHandler");
    MIVO_ENGINE_LATER(0, "createMacroHandler");
    addFunction1("loadNextUserPreset", [](ApiClass* a, var stay) -> var { W::self(a).loadNextUserPreset((bool) stay); return var::undefined(); });
    addFunction1("loadPreviousUserPreset", [](ApiClass* a, var stay) -> var { W::self(a).loadPreviousUserPreset((bool) stay); return var::undefined(); });
    addFunction1("isUserPresetReadOnly", [](ApiClass*, var) -> var { return false; });
    addFunction0("getExpansionList", [](ApiClass* a) -> var { return W::self(a).getExpansionList(); });
    addFunction1("setCurrentExpansion", [](ApiClass* a, var name) -> var { return W::self(a).setCurrentExpansion(name.toString()); });
    addFunction1("setUserPresetTagList", [](ApiClass* a, var tags) -> var { W::self(a).setUserPresetTagList(tags); return var::undefined(); });
    addFunction0("getCurrentUserPresetName", [](ApiClass* a) -> var { return W::self(a).getCurrentUserPresetName(); });
    addFunction0("getGlobalPitchFactor", [](ApiClass* a) -> var { return 12.0 * std::log2(W::mc(a).getGlobalPitchFactor()); });
    addFunction1("setGlobalPitchFactor", [](ApiClass* a, var st) -> var {
        W::mc(a).setGlobalPitchFactor(std::pow(2.0, juce::jlimit(-12.0, 12.0, (double) st) / 12.0));
        return var::undefined();
    });
    addFunction1("saveUserPreset", [](ApiClass* a, var name) -> var { W::self(a).saveUserPreset(name); return var::undefined(); });
    addFunction1("loadUserPreset", [](ApiClass* a, var path) -> var { W::self(a).loadUserPreset(path); return var::undefined(); });
    addFunction0("getUserPresetList", [](ApiClass* a) -> var { return W::self(a).getUserPresetList(); });
    addFunction0("isMpeEnabled", [](ApiClass* a) -> var { return W::mc(a).getMidiControllerAutomationHandler().getMPEData().isEnabled(); });
    MIVO_ENGINE_LATER(0, "createMidiList");
    MIVO_ENGINE_LATER(0, "createUnorderedStack");
    MIVO_ENGINE_LATER(1, "createBackgroundTask", var);
    MIVO_ENGINE_LATER(0, "createFFT");
    MIVO_ENGINE_LATER(1, "createBroadcaster", var);
    MIVO_ENGINE_LATER(0, "getPlayHead");
    addFunction2("dumpAsJSON", [](ApiClass*, var object, var name) -> var { dumpAsJSON(object, name.toString()); return var::undefined(); });
    addFunction1("loadFromJSON", [](ApiClass*, var name) -> var { return loadFromJSON(name.toString()); });
    MIVO_ENGINE_LATER(1, "setCompileProgress", var);
    addFunction2("matchesRegex", [](ApiClass*, var text, var regex) -> var { return matchesRegex(text.toString(), regex.toString()); });
    addFunction2("getRegexMatches", [](ApiClass*, var text, var regex) -> var { return getRegexMatches(text.toString(), regex.toString()); });
    addFunction2("doubleToString", [](ApiClass*, var value, var digits) -> var { return String((double) value, (int) digits); });
    addFunction1("intToHexString", [](ApiClass*, var value) -> var { return intToHexString((int) value); });
    addFunction4("getStringWidth", [](ApiClass* a, var text, var font, var size, var spacing) -> var {
        auto f = W::mc(a).getFontByName(font.toString(), (float) size).withExtraKerningFactor((float) spacing);
        return (double) f.getStringWidthFloat(text.toString());
    });
    addFunction1("getMasterPeakLevel", [](ApiClass* a, var channel) -> var {
        auto* chain = W::mc(a).getMainSynthChain();
        if (chain == nullptr)
            return 0.0;
        const auto values = chain->getDisplayValues();
        return (double) ((int) channel == 0 ? values.outL : values.outR);
    });
    // The engine's own platform: scripts branch on it to pick paths and keys.
    addFunction0("getOS", [](ApiClass*) -> var { return "LINUX"; });
    addFunction0("getSystemStats", [](ApiClass*) -> var { return getSystemStats(); });
    addFunction0("getDeviceType", [](ApiClass*) -> var { return "Desktop"; });
    addFunction0("getDeviceResolution", [](ApiClass*) -> var { return juce::Array<var> { 0, 0, deviceWidth, deviceHeight }; });
    addFunction0("isPlugin", [](ApiClass*) -> var { return true; });
    addFunction0("getPreloadProgress", [](ApiClass* a) -> var { return W::mc(a).getSampleManager().getPreloadProgress(); });
    addFunction0("getPreloadMessage", [](ApiClass* a) -> var { return W::mc(a).getSampleManager().getCurrentPreloadMessage(); });
    addFunction0("getZoomLevel", [](ApiClass* a) -> var {
        auto* s = W::mc(a).getGlobalSettingManager();
        return s != nullptr ? (double) s->getGlobalScaleFactor() : 1.0;
    });
    addFunction1("setZoomLevel", [](ApiClass* a, var level) -> var {
        if (auto* s = W::mc(a).getGlobalSettingManager())
            s->setGlobalScaleFactor(juce::jlimit(0.25, 2.0, (double) level), juce::sendNotificationAsync);
        return var::undefined();
    });
    addFunction1("setDiskMode", [](ApiClass* a, var mode) -> var { W::mc(a).getSampleManager().setDiskMode((int) mode); return var::undefined(); });
    addFunction0("getVersion", [](ApiClass*) -> var { return ProductInfo::getVersion(); });
    addFunction0("getName", [](ApiClass*) -> var { return ProductInfo::getProductName(); });
    MIVO_ENGINE_LATER(0, "getFilterModeList");
    addFunction2("sortWithFunction", [](ApiClass* a, var array, var f) -> var { return W::self(a).sortWithFunction(array, f); });
    MIVO_ENGINE_LATER(0, "createGlobalScriptLookAndFeel");
    MIVO_ENGINE_LATER(1, "setAllowDuplicateSamples", var);
    addFunction1("isControllerUsedByAutomation", [](ApiClass* a, var number) -> var {
        auto& handler = W::mc(a).getMidiControllerAutomationHandler();
        for (int i = 0; i < handler.getNumAssignments(); ++i)
            if (handler.getAssignment(i).controller == (int) number)
                return i;
        return -1;
    });
    addFunction0("getSettingsWindowObject", [](ApiClass*) -> var { return var::undefined(); });
    MIVO_ENGINE_LATER(0, "createTimerObject");
    MIVO_ENGINE_LATER(0, "createMessageHolder");
    MIVO_ENGINE_LATER(1, "createAndRegisterSliderPackData", var);
    MIVO_ENGINE_LATER(1, "createAndRegisterTableData", var);
    MIVO_ENGINE_LATER(1, "createAndRegisterAudioFile", var);
    MIVO_ENGINE_LATER(1, "createAndRegisterRingBuffer", var);
    MIVO_ENGINE_LATER(0, "getGlobalRoutingManager");
    addFunction0("getLorisManager", [](ApiClass*) -> var { return var::undefined(); });
    addFunction1("loadFont", [](ApiClass*, var) -> var { return var::undefined(); });
    addFunction2("loadFontAs", [](ApiClass*, var, var) -> var { return var::undefined(); });
    MIVO_ENGINE_LATER(1, "loadAudioFileIntoBufferArray", var);
    addFunction1("setGlobalFont", [](ApiClass* a, var name) -> var { W::mc(a).setGlobalFont(name.toString()); return var::undefined(); });
    addFunction1("extendTimeOut", [](ApiClass* a, var ms) -> var {
        ExecutionGuard::extendDeadline((int) ms);
        return var::undefined();
    });
    addFunction0("getControlRateDownsamplingFactor", [](ApiClass*) -> var { return 8.0; });
    MIVO_ENGINE_LATER(1, "createFixObjectFactory", var);
    addFunction0("quit", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("undo", [](ApiClass* a) -> var { W::self(a).undo(); return var::undefined(); });
    addFunction0("redo", [](ApiClass* a) -> var { W::self(a).redo(); return var::undefined(); });
    addFunction0("clearUndoHistory", [](ApiClass* a) -> var { W::self(a).clearUndoHistory(); return var::undefined(); });
    addFunction2("performUndoAction", [](ApiClass* a, var obj, var f) -> var { return W::self(a).performUndoAction(obj, f); });
    addFunction0("getExtraDefinitionsInBackend", [](ApiClass*) -> var { return var::undefined(); });
    MIVO_ENGINE_LATER(0, "loadAudioFilesIntoPool");
    addFunction0("clearMidiFilePool", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("clearSampleMapPool", [](ApiClass*) -> var { return var::undefined(); });
    addFunction2("getSampleFilesFromDirectory", [](ApiClass*, var, var) -> var { return var::undefined(); });
    addFunction0("rebuildCachedPools", [](ApiClass*) -> var { return var::undefined(); });
    addFunction1("loadImageIntoPool", [](ApiClass*, var) -> var { return var::undefined(); });
    MIVO_ENGINE_LATER(1, "createDspNetwork", var);
    MIVO_ENGINE_LATER(0, "createTransportHandler");
    MIVO_ENGINE_LATER(0, "createErrorHandler");
    MIVO_ENGINE_LATER(1, "setLatencySamples", var);
    MIVO_ENGINE_LATER(0, "getLatencySamples");
    MIVO_ENGINE_LATER(2, "getDspNetworkReference", var, var);
    addFunction0("createExpansionHandler", [](ApiClass* a) -> var { return W::self(a).createExpansionHandler(); });
    MIVO_ENGINE_LATER(1, "createModulationMatrix", var);
    MIVO_ENGINE_LATER(3, "showYesNoWindow", var, var, var);
    MIVO_ENGINE_LATER(3, "showMessageBox", var, var, var);
    addFunction1("getSystemTime", [](ApiClass*, var dividers) -> var { return juce::Time::getCurrentTime().toISO8601((bool) dividers); });
    addFunction0("getClipboardContent", [](ApiClass*) -> var { return juce::SystemClipboard::getTextFromClipboard(); });
    addFunction1("copyToClipboard", [](ApiClass*, var text) -> var { juce::SystemClipboard::copyTextToClipboard(text.toString()); return var::undefined(); });
    addFunction0("isMIVO", [](ApiClass*) -> var { return false; });
    MIVO_ENGINE_LATER(0, "reloadAllSamples");
    addFunction1("decodeBase64ValueTree", [](ApiClass*, var text) -> var { return decodeBase64ValueTree(text.toString()); });
    MIVO_ENGINE_LATER(2, "renderAudio", var, var);
    MIVO_ENGINE_LATER(3, "playBuffer", var, var, var);
    addFunction1("compressJSON", [](ApiClass*, var object) -> var { return compressJSON(object); });
    addFunction1("uncompressJSON", [](ApiClass*, var text) -> var { return uncompressJSON(text.toString()); });

#undef MIVO_ENGINE_LATER
}

Engine::~Engine() = default;

// Conversions --------------------------------------------------------------------------------

double Engine::getHostBpm() const
{
    return currentTempoOr120(getMainController()->getBpm());
}

double Engine::getSampleRate() const
{
    auto* chain = const_cast<Engine*>(this)->getMainController()->getMainSynthChain();
    return chain != nullptr ? chain->getSampleRate() : 0.0;
}

int Engine::getSamplesPerQuarter(double bpm) const
{
    // Only exactly 0 means "no tempo": a negative tempo gives negative lengths on purpose.
    if (bpm == 0.0)
        bpm = 120.0;

    const auto samples = 60.0f / (float) bpm * 1.0f * (float) getSampleRate();
    if (! std::isfinite(samples))
        return 0;

    return (int) juce::jlimit(-2147483520.0f, 2147483520.0f, samples);
}

juce::String Engine::getMidiNoteName(int midiNumber)
{
    return juce::MidiMessage::getMidiNoteName(midiNumber, true, true, 3);
}

int Engine::getMidiNoteFromName(const juce::String& name)
{
    for (int i = 0; i < 128; ++i)
        if (getMidiNoteName(i) == name)
            return i;

    return -1;
}

// State --------------------------------------------------------------------------------------

void Engine::setMaximumBlockSize(int numSamplesPerBlock)
{
    // The controller rounds, clamps and re-prepares the way scripts expect.
    getMainController()->setMaximumBlockSize(numSamplesPerBlock);
}

bool Engine::setMinimumSampleRate(double minimumSampleRate)
{
    auto* mc = getMainController();
    const auto before = mc->getOversamplingFactor();
    mc->setMinimumProcessingSampleRate(juce::jlimit(1.0, 384000.0, minimumSampleRate));
    return mc->getOversamplingFactor() != before;
}

juce::String Engine::getMacroName(int index) const
{
    auto* chain = const_cast<Engine*>(this)->getMainController()->getMainSynthChain();

    if (chain != nullptr && index >= 1 && index <= 8)
        if (auto* m = chain->getMacroControlData(index - 1))
            return m->getMacroName();

    return "Undefined";
}

// Information --------------------------------------------------------------------------------

juce::var Engine::getProjectInfo()
{
    auto* info = new juce::DynamicObject();
    info->setProperty("Company", ProductInfo::getCompanyName());
    info->setProperty("CompanyURL", ProductInfo::getCompanyWebsite());
    info->setProperty("CompanyCopyright", ProductInfo::getLegalNotice());
    info->setProperty("ProjectName", ProductInfo::getProductName());
    info->setProperty("ProjectVersion", ProductInfo::getVersion());
    info->setProperty("MIVOBuild", ProductInfo::getEngineVersion());
    info->setProperty("BuildDate", juce::Time::getCompilationDate().toString(true, false, false, true));
    return var(info);
}

juce::var Engine::getSystemStats()
{
    using S = juce::SystemStats;
    auto* stats = new juce::DynamicObject();
    stats->setProperty("OperatingSystemName", S::getOperatingSystemName());
    stats->setProperty("OperatingSystem64Bit", S::isOperatingSystem64Bit());
    stats->setProperty("LogonName", S::getLogonName());
    stats->setProperty("FullUserName", S::getFullUserName());
    stats->setProperty("ComputerName", S::getComputerName());
    stats->setProperty("UserLanguage", S::getUserLanguage());
    stats->setProperty("UserRegion", S::getUserRegion());
    stats->setProperty("DisplayLanguage", S::getDisplayLanguage());
    stats->setProperty("NumCpus", S::getNumCpus());
    stats->setProperty("NumPhysicalCpus", S::getNumPhysicalCpus());
    stats->setProperty("CpuSpeedInMegahertz", S::getCpuSpeedInMegahertz());
    stats->setProperty("CpuVendor", S::getCpuVendor());
    stats->setProperty("CpuModel", S::getCpuModel());
    stats->setProperty("MemorySizeInMegabytes", S::getMemorySizeInMegabytes());
    return var(stats);
}

// JSON, compression and text -------------------------------------------------------------------

juce::File Engine::getJSONFile(const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    if (juce::File::isAbsolutePath(fileName))
        return juce::File(fileName);

    return FrontendHandler::getUserPresetDirectory().getChildFile(fileName);
}

void Engine::dumpAsJSON(const juce::var& object, const juce::String& fileName)
{
    if (! object.isObject() || object.isArray())
        return;

    auto file = getJSONFile(fileName);
    if (file == juce::File() || ! file.getParentDirectory().isDirectory())
        return;

    const auto text = juce::JSON::toString(object, false, 8).removeCharacters("\r");
    file.replaceWithText(text, false, false, "\n");
}

juce::var Engine::loadFromJSON(const juce::String& fileName)
{
    auto file = getJSONFile(fileName);
    if (file == juce::File() || ! file.existsAsFile())
        return var::undefined();

    var result;
    if (juce::JSON::parse(file.loadFileAsString(), result).failed())
        return var::undefined();

    return result;
}

juce::String Engine::compressJSON(const juce::var& object)
{
    juce::MemoryOutputStream text;
    text << juce::JSON::toString(object, true, 15);
    text.writeByte(0);

    juce::MemoryBlock block(text.getData(), text.getDataSize());
    zstd::ZCompressor<> compressor;
    if (compressor.compressInplace(block).failed())
        return {};

    return block.toBase64Encoding();
}

juce::var Engine::uncompressJSON(const juce::String& b64)
{
    juce::MemoryBlock block;
    if (! decodeMemoryBlock(b64, block))
        return var::undefined();

    // The expander refuses frames that declare more than its content limit before allocating.
    zstd::ZCompressor<> compressor;
    if (compressor.expandInplace(block).failed())
        return var::undefined();

    const auto* data = static_cast<const char*>(block.getData());
    const auto length = (size_t) (std::find(data, data + block.getSize(), '\0') - data);
    const auto text = juce::String::fromUTF8(data, (int) length);

    var result;
    if (text.isEmpty() || juce::JSON::parse(text, result).failed())
        return var::undefined();

    return result;
}

bool Engine::matchesRegex(const juce::String& text, const juce::String& regex)
{
    return mivo::matchesRegex(regex, text);
}

juce::var Engine::getRegexMatches(const juce::String& text, const juce::String& regex)
{
    // Also ends the walk for an expression that matches the empty text.
    constexpr int maxMatches = 100000;

    juce::StringArray matches;
    if (! collectMatchesWithGroups(regex, text, maxMatches, matches) || matches.isEmpty())
        return var::undefined();

    juce::Array<var> result;
    result.ensureStorageAllocated(matches.size());
    for (const auto& m : matches)
        result.add(m);

    return result;
}

juce::String Engine::intToHexString(int value)
{
    return juce::String::toHexString((juce::int64) (juce::uint32) value);
}

juce::String Engine::decodeBase64ValueTree(const juce::String& b64Data)
{
    auto asXml = [](const juce::ValueTree& tree) { return tree.isValid() ? tree.toXmlString() : juce::String(); };

    if (b64Data.isEmpty())
        return {};

    if (auto tree = ValueTreeConverters::convertBase64ToValueTree(b64Data); tree.isValid())
        return asXml(tree);

    {
        juce::MemoryBlock block(b64Data.toRawUTF8(), b64Data.getNumBytesAsUTF8() + 1);
        zstd::ZCompressor<> compressor;
        juce::ValueTree tree;
        if (compressor.expandInplace(block).wasOk() && zstd::ZCompressorBase::createFromMemory(block, tree) && tree.isValid())
            return asXml(tree);
    }

    juce::MemoryBlock block;
    if (decodeMemoryBlock(b64Data, block) && zstd::ZCompressorBase::isSafeValueTreeData(block.getData(), block.getSize()))
        return asXml(juce::ValueTree::readFromData(block.getData(), block.getSize()));

    return {};
}

bool Engine::sortWithFunction(const juce::var& arrayToSort, const juce::var& sortFunction)
{
    auto* array = arrayToSort.getArray();
    if (array == nullptr || ! WeakCallbackHolder::isCallable(sortFunction))
        return false;

    WeakCallbackHolder comparator(getScriptProcessor(), this, sortFunction, 2);
    if (! comparator.canBeCalled())
        return false;

    std::vector<var> elements(array->begin(), array->end());
    std::stable_sort(elements.begin(), elements.end(), [&comparator](const var& a, const var& b) {
        const var args[2] = { a, b };
        var result;
        comparator.callSync(args, 2, &result);
        return (int) result < 0;
    });

    for (size_t i = 0; i < elements.size(); ++i)
        array->set((int) i, elements[i]);

    return true;
}

// Undo ---------------------------------------------------------------------------------------

void Engine::undoOrRedo(bool isUndo)
{
    auto* um = getMainController()->getControlUndoManager();
    const auto name = isUndo ? um->getUndoDescription() : um->getRedoDescription();

    // Script steps run script code, which must happen now on this thread.
    if (name == scriptTransactionName)
    {
        isUndo ? um->undo() : um->redo();
        return;
    }

    juce::WeakReference<ScriptEngineOwner> owner(getScriptProcessor());
    juce::MessageManager::callAsync([owner, um, isUndo] {
        if (owner.get() != nullptr)
            isUndo ? um->undo() : um->redo();
    });
}

void Engine::undo()
{
    undoOrRedo(true);
}

void Engine::redo()
{
    undoOrRedo(false);
}

void Engine::clearUndoHistory()
{
    auto* um = getMainController()->getControlUndoManager();
    if (! um->isPerformingUndoRedo())
        um->clearUndoHistory();
}

bool Engine::performUndoAction(const juce::var& thisObject, const juce::var& undoAction)
{
    auto* um = getMainController()->getControlUndoManager();
    um->beginNewTransaction(scriptTransactionName);
    return um->perform(new ScriptUndoableAction(getScriptProcessor(), this, thisObject, undoAction));
}
} // namespace mivo::ScriptingApi
