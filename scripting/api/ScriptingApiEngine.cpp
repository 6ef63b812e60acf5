/*
 * Registers the functions that scripts call on the Engine object and carries them out. The
 * constructor binds each name to a lambda without captures, which gets the object as an ApiClass
 * pointer, casts it back through Wrapper, converts the script values and then answers directly,
 * forwards to the MainController or calls a method below. Several calls first check the owning
 * script processor, since an Engine object can outlive it. Dialogs, links and ordinary undo steps
 * are posted to run later, while script undo steps run at once. The play head object, the renderer
 * and the preview handler are kept between calls.
 */
#include "scripting/api/ScriptingApiEngine.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/ControllerServices.h"
#include "controller/ProductInfo.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "modules/synths/wavetable/WavetableSynth.h"
#include "dsp_network/scripting/ScriptNetwork.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "pools/PoolCollection.h"
#include "pools/SharedPoolBase.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/api/AudioRenderer.h"
#include "scripting/api/EngineDialogs.h"
#include "scripting/api/HostProcessor.h"
#include "scripting/api/ScriptDesktopAccess.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/api/ScriptPreviewHandler.h"
#include "scripting/api/ScriptUndoableAction.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/data/FixLayoutObjects.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/objects/GlobalRoutingReferences.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/ScriptFFT.h"
#include "scripting/objects/ScriptHandlers.h"
#include "scripting/objects/ScriptMidiList.h"
#include "scripting/objects/ScriptModulationMatrix.h"
#include "scripting/objects/ScriptObjectFactories.h"
#include "scripting/objects/ScriptTimer.h"
#include "scripting/objects/ScriptUnorderedStack.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/text/RegexHelpers.h"
#include "toolkit/time/TempoTable.h"

#include <algorithm>
#include <cmath>

namespace mivo::ScriptingApi
{
using juce::var;

// Links two methods: performUndoAction gives this name to its transactions, and undoOrRedo
// compares the next step's description with it to decide whether the step must run synchronously.
// A transaction of another origin must not use it.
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

/** Decodes JUCE's "count.chars" base-64 form, refusing a count that the characters cannot carry
    before anything is allocated for it. */
bool decodeMemoryBlock(const juce::String& text, juce::MemoryBlock& block)
{
    // indexOfChar answers -1 when there is no dot, and the prefix is then empty. The test below
    // refuses that case together with a text that starts with the dot.
    const auto dot = text.indexOfChar('.');
    const auto prefix = text.substring(0, dot);

    // Ten digits are enough for any 32-bit size and far from overflowing the 64-bit number read
    // next. Signs and spaces fail the digit test, so the count cannot be negative.
    if (dot <= 0 || prefix.length() > 10 || ! prefix.containsOnly("0123456789"))
        return false;

    const auto claimed = prefix.getLargeIntValue();
    // A character carries six bits, and the extra 1 allows for rounding. "3.abcd" has four
    // characters after the dot, so the capacity is 4 * 6 / 8 + 1 = 4: a count of 3 passes, while
    // "5.abcd" is refused.
    const auto capacity = (juce::int64) (text.length() - dot - 1) * 6 / 8 + 1;

    // The order matters: fromBase64Encoding sizes the block by the count in the text, so it may
    // run only after the count has passed. An empty block, count 0, is refused as well.
    return claimed > 0 && claimed <= capacity && block.fromBase64Encoding(text);
}

/** Expands one zstd frame without dictionary when it declares at most the limit; texts that
    scripts hand over (a server's answer among them) never make it allocate more. */
bool expandScriptFrame(juce::MemoryBlock& block)
{
    // 64 MiB, compared with the size that the frame itself declares, before any memory is taken
    // for the expanded data.
    constexpr uint64_t maxExpandedBytes = 64 * 1024 * 1024;

    // Reading the frame size reports bad data by throwing a juce::String. It is caught here, so
    // callers see a plain false and no exception travels into the script call.
    try
    {
        if (zstd::getFrameContentSize(block) > maxExpandedBytes)
            return false;
    }
    catch (const juce::String&)
    {
        return false;
    }

    zstd::ZCompressor<> compressor;
    return compressor.expandInplace(block).wasOk();
}

double currentTempoOr120(double bpm)
{
    // Zero, negative and NaN tempos all fail the comparison and become 120, so code that divides
    // by the result needs no check of its own.
    return bpm > 0.0 ? bpm : 120.0;
}
} // namespace

// The bridge from registered functions to the object. The lambdas have no captures, so all they
// know about their target is the ApiClass pointer that comes with the call.
struct Engine::Wrapper
{
    // The unchecked cast holds because these helpers are used solely by functions that the Engine
    // constructor registers on itself.
    static Engine& self(ApiClass* a) { return *static_cast<Engine*>(a); }
    static MainController& mc(ApiClass* a) { return *self(a).getMainController(); }
    static ScriptEngineOwner* owner(ApiClass* a) { return self(a).getScriptProcessor(); }

    /** A new object of the owning processor; undefined once that processor is gone (an Engine
        object kept in a global outlives it). */
    template <class T, class... Args>
    static var make(ApiClass* a, Args&&... args)
    {
        // The owner is read once and tested before T is built, so constructors called from here
        // get a non-null processor. The new object goes straight into a var, whose reference count
        // then owns it.
        if (auto* o = owner(a))
            return var(new T(o, std::forward<Args>(args)...));

        return var::undefined();
    }
};

// Registered in this exact order: scripts and the code editor resolve the slots by it.
Engine::Engine(ScriptEngineOwner* owner, MainController* controller) : ConstScriptingObject(owner, 0), ControlledObject(controller)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Engine>());
    using W = Wrapper;
    using juce::String;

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
    addFunction0("getMemoryUsage", [](ApiClass* a) -> var { return W::self(a).getMemoryUsage(); });
    addFunction1("getTempoName", [](ApiClass*, var i) -> var { return mivo::getTempoName((int) i); });
    addFunction1("getMilliSecondsForTempo", [](ApiClass* a, var i) -> var {
        const auto tempo = (float) W::self(a).getHostBpm();
        // 60 / tempo is the length of a quarter in seconds, scaled by the factor of the tempo
        // index. At 120 bpm a factor of 1 gives 500 ms. The divisor cannot be 0, as getHostBpm
        // falls back to 120.
        return (double) (60.0f / tempo * getTempoFactor((int) i) * 1000.0f);
    });
    addFunction1("getSamplesForMilliSeconds", [](ApiClass* a, var ms) -> var { return (double) ms / 1000.0 * W::self(a).getSampleRate(); });
    addFunction1("getMilliSecondsForSamples", [](ApiClass* a, var s) -> var { return (double) s / W::self(a).getSampleRate() * 1000.0; });
    addFunction1("getQuarterBeatsForMilliSeconds", [](ApiClass* a, var ms) -> var {
        auto& e = W::self(a);
        // Goes from time to samples and then to quarters. At 44100 Hz and 120 bpm, 500 ms are
        // 22050 samples and a quarter is 22050 samples long, so the answer is 1.0. The quarter
        // length is a whole number of samples, which all the beat conversions here share, so that
        // they agree with each other.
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
        // The reverse path: quarters to samples, then to milliseconds. Two quarters at 120 bpm and
        // 44100 Hz are 44100 samples, hence 1000 ms.
        return (double) e.getSamplesPerQuarter(e.getHostBpm()) * (double) q / e.getSampleRate() * 1000.0;
    });
    addFunction2("getQuarterBeatsForMilliSecondsWithTempo", [](ApiClass* a, var ms, var bpm) -> var {
        auto& e = W::self(a);
        // The variants with a tempo argument hand it on as it is, without the fallback of
        // getHostBpm. A tempo of 0 is still read as 120 by getSamplesPerQuarter, while a negative
        // one gives a negative result.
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
        // -100 dB is treated as silence, so that value and everything below it give exactly 0.
        // Above it, the factor 0.05 is a division by 20: -20 dB gives 0.1 and 20 dB gives 10.
        return d > -100.0 ? std::pow(10.0, d * 0.05) : 0.0;
    });
    addFunction1("getDecibelsForGainFactor", [](ApiClass*, var g) -> var {
        const auto gain = (double) g;
        // Mirrors the silence limit of getGainFactorForDecibels. Zero and negative gains never
        // reach the logarithm, and tiny ones are held at the limit: 0.000001 would be -120 dB and
        // is reported as -100.
        return gain > 0.0 ? juce::jmax(-100.0, 20.0 * std::log10(gain)) : -100.0;
    });
    // Note 69 is the A at 440 Hz and twelve notes double the frequency, so 81 gives 880. The note
    // is read as an integer, which drops any fraction; dividing by 12.0 keeps the semitone steps
    // fractional.
    addFunction1("getFrequencyForMidiNoteNumber", [](ApiClass*, var n) -> var { return 440.0 * std::pow(2.0, ((int) n - 69) / 12.0); });
    addFunction1("getPitchRatioFromSemitones", [](ApiClass*, var st) -> var { return std::pow(2.0, (double) st / 12.0); });
    // 1200 per octave: scripts written against this function rely on the cent scale.
    addFunction1("getSemitonesFromPitchRatio", [](ApiClass*, var r) -> var { return 1200.0 * std::log2((double) r); });
    addFunction1("addModuleStateToUserPreset", [](ApiClass* a, var id) -> var { W::self(a).addModuleStateToUserPreset(id); return var::undefined(); });
    addFunction0("getSampleRate", [](ApiClass* a) -> var { return W::self(a).getSampleRate(); });
    addFunction0("getBufferSize", [](ApiClass* a) -> var {
        // Both pointers are tested before the block size is read. If either is null the script
        // gets 0, so scripts should not divide by this value unchecked.
        auto& e = W::self(a);
        return e.getScriptProcessor() != nullptr && e.ownerAsProcessor != nullptr ? e.ownerAsProcessor->getLargestBlockSize() : 0;
    });
    addFunction0("getNumPluginChannels", [](ApiClass*) -> var { return 2; });
    addFunction1("setMinimumSampleRate", [](ApiClass* a, var r) -> var { return W::self(a).setMinimumSampleRate((double) r); });
    addFunction1("setMaximumBlockSize", [](ApiClass* a, var n) -> var { W::self(a).setMaximumBlockSize((int) n); return var::undefined(); });
    addFunction1("getMidiNoteName", [](ApiClass*, var n) -> var { return getMidiNoteName((int) n); });
    addFunction1("getMidiNoteFromName", [](ApiClass*, var name) -> var { return getMidiNoteFromName(name.toString()); });
    addFunction1("getMacroName", [](ApiClass* a, var i) -> var { return W::self(a).getMacroName((int) i); });
    addFunction0("getWavetableList", [](ApiClass* a) -> var {
        // The search stops at the first wavetable synthesiser of the chain. If there are several,
        // the list describes that one alone.
        auto* synth = ProcessorHelpers::getFirstProcessorWithType<WavetableSynth>(W::mc(a).getMainSynthChain());

        if (synth == nullptr)
        {
            reportScriptError("You need at least one Wavetable synthesiser in your signal chain for this method");
            return var::undefined();
        }

        juce::Array<var> names;

        for (const auto& n : synth->getWavetableList())
            names.add(n);

        return names;
    });
    addFunction1("setFrontendMacros", [](ApiClass* a, var names) -> var { W::self(a).setFrontendMacros(names); return var::undefined(); });
    addFunction2("setKeyColour", [](ApiClass* a, var key, var colour) -> var {
        // An opaque colour may arrive as a negative integer. Going through int to unsigned keeps
        // its 32 bits: -1 becomes 0xffffffff, opaque white.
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
    addFunction1("setLowestKeyToDisplay", [](ApiClass* a, var key) -> var { W::mc(a).setStoredKeyNumber((int) key); return var::undefined(); });
    addFunction3("getComplexDataReference", [](ApiClass* a, var type, var id, var index) -> var {
        return W::self(a).getComplexDataReference(type.toString(), id.toString(), (int) index);
    });
    addFunction1("openWebsite", [](ApiClass* a, var url) -> var { W::self(a).openWebsite(url.toString()); return var::undefined(); });
    addFunction0("createUserPresetHandler", [](ApiClass* a) -> var { return W::self(a).createUserPresetHandler(); });
    // The factories built with make differ just in the type and the extra constructor arguments;
    // the owner is put in front of them by make itself. Calling one twice gives two separate
    // objects.
    addFunction0("createMidiAutomationHandler", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptedMidiAutomationHandler>(a, &W::mc(a)); });
    addFunction0("createMacroHandler", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptedMacroHandler>(a, &W::mc(a)); });
    addFunction1("loadNextUserPreset", [](ApiClass* a, var stay) -> var { W::self(a).loadNextUserPreset((bool) stay); return var::undefined(); });
    addFunction1("loadPreviousUserPreset", [](ApiClass* a, var stay) -> var { W::self(a).loadPreviousUserPreset((bool) stay); return var::undefined(); });
    // The argument is ignored: every preset is reported as writable.
    addFunction1("isUserPresetReadOnly", [](ApiClass*, var) -> var { return false; });
    addFunction0("getExpansionList", [](ApiClass* a) -> var { return W::self(a).getExpansionList(); });
    addFunction1("setCurrentExpansion", [](ApiClass* a, var name) -> var { return W::self(a).setCurrentExpansion(name.toString()); });
    addFunction1("setUserPresetTagList", [](ApiClass* a, var tags) -> var { W::self(a).setUserPresetTagList(tags); return var::undefined(); });
    addFunction0("getCurrentUserPresetName", [](ApiClass* a) -> var { return W::self(a).getCurrentUserPresetName(); });
    // The controller stores a frequency ratio while scripts work in semitones. A ratio of 2 reads
    // as 12 here, and setGlobalPitchFactor applies the inverse.
    addFunction0("getGlobalPitchFactor", [](ApiClass* a) -> var { return 12.0 * std::log2(W::mc(a).getGlobalPitchFactor()); });
    addFunction1("setGlobalPitchFactor", [](ApiClass* a, var st) -> var {
        // Limiting the semitones to one octave either way keeps the stored ratio between 0.5 and
        // 2.0, whatever the script passes. The logarithm in the getter therefore gets a positive
        // number for values set here.
        W::mc(a).setGlobalPitchFactor(std::pow(2.0, juce::jlimit(-12.0, 12.0, (double) st) / 12.0));
        return var::undefined();
    });
    addFunction1("saveUserPreset", [](ApiClass* a, var name) -> var { W::self(a).saveUserPreset(name); return var::undefined(); });
    addFunction1("loadUserPreset", [](ApiClass* a, var path) -> var { W::self(a).loadUserPreset(path); return var::undefined(); });
    addFunction0("getUserPresetList", [](ApiClass* a) -> var { return W::self(a).getUserPresetList(); });
    addFunction0("isMpeEnabled", [](ApiClass* a) -> var { return W::mc(a).getMidiControllerAutomationHandler().getMPEData().isEnabled(); });
    addFunction0("createMidiList", [](ApiClass* a) -> var { return W::make<ScriptingObjects::MidiList>(a); });
    addFunction0("createUnorderedStack", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptUnorderedStack>(a); });
    addFunction1("createBackgroundTask", [](ApiClass* a, var name) -> var { return W::make<ScriptingObjects::ScriptBackgroundTask>(a, name.toString()); });
    addFunction0("createFFT", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptFFT>(a); });
    addFunction1("createBroadcaster", [](ApiClass* a, var defaults) -> var { return W::make<ScriptingObjects::ScriptBroadcaster>(a, defaults); });
    addFunction0("getPlayHead", [](ApiClass* a) -> var { return W::self(a).getPlayHead(); });
    addFunction2("dumpAsJSON", [](ApiClass*, var object, var name) -> var { dumpAsJSON(object, name.toString()); return var::undefined(); });
    addFunction1("loadFromJSON", [](ApiClass*, var name) -> var { return loadFromJSON(name.toString()); });
    // Compilations here run without a progress display, so there is nothing to move.
    addFunction1("setCompileProgress", [](ApiClass*, var) -> var { return var::undefined(); });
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
        // Channel 0 is the left output; any other number, negative ones included, reads the right
        // one.
        return (double) ((int) channel == 0 ? values.outL : values.outR);
    });
    // The engine's own platform: scripts branch on it to pick paths and keys.
    addFunction0("getOS", [](ApiClass*) -> var { return "LINUX"; });
    addFunction0("getSystemStats", [](ApiClass*) -> var { return getSystemStats(); });
    addFunction0("getDeviceType", [](ApiClass*) -> var { return "Desktop"; });
    // In the order x, y, width, height, so scripts find the size at indexes 2 and 3. The values
    // are constants and do not follow the real screen.
    addFunction0("getDeviceResolution", [](ApiClass*) -> var { return juce::Array<var> { 0, 0, deviceWidth, deviceHeight }; });
    addFunction0("isPlugin", [](ApiClass*) -> var { return true; });
    addFunction0("getPreloadProgress", [](ApiClass* a) -> var { return W::mc(a).getSampleManager().getPreloadProgress(); });
    addFunction0("getPreloadMessage", [](ApiClass* a) -> var { return W::mc(a).getSampleManager().getCurrentPreloadMessage(); });
    // The older names of the Settings functions, with the same behaviour.
    addFunction0("getZoomLevel", [](ApiClass* a) -> var { return Settings::zoomLevelOf(&W::mc(a)); });
    addFunction1("setZoomLevel", [](ApiClass* a, var level) -> var { Settings::applyZoomLevel(&W::mc(a), (double) level); return var::undefined(); });
    addFunction1("setDiskMode", [](ApiClass* a, var mode) -> var { Settings::applyDiskMode(&W::mc(a), (int) mode); return var::undefined(); });
    addFunction0("getVersion", [](ApiClass*) -> var { return ProductInfo::getVersion(); });
    addFunction0("getName", [](ApiClass*) -> var { return ProductInfo::getProductName(); });
    addFunction0("getFilterModeList", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptingEffect::FilterModeObject>(a); });
    addFunction2("sortWithFunction", [](ApiClass* a, var array, var f) -> var { return W::self(a).sortWithFunction(array, f); });
    addFunction0("createGlobalScriptLookAndFeel", [](ApiClass* a) -> var { return W::self(a).createGlobalScriptLookAndFeel(); });
    addFunction1("setAllowDuplicateSamples", [](ApiClass* a, var allow) -> var { W::self(a).setAllowDuplicateSamples((bool) allow); return var::undefined(); });
    addFunction1("isControllerUsedByAutomation", [](ApiClass* a, var number) -> var {
        // Despite the yes-or-no name, the answer is the index of the first assignment that uses
        // the controller, or -1 for none. Scripts must compare with -1, as index 0 is a hit too.
        auto& handler = W::mc(a).getMidiControllerAutomationHandler();
        for (int i = 0; i < handler.getNumAssignments(); ++i)
            if (handler.getAssignment(i).controller == (int) number)
                return i;
        return -1;
    });
    // Does nothing but answer undefined. Like the other functions of this kind further down, it
    // must stay registered: taking it out would move every slot after it.
    addFunction0("getSettingsWindowObject", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("createTimerObject", [](ApiClass* a) -> var { return W::make<ScriptingObjects::TimerObject>(a); });
    addFunction0("createMessageHolder", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptingMessageHolder>(a); });
    addFunction1("createAndRegisterSliderPackData", [](ApiClass* a, var i) -> var { return W::self(a).createAndRegister<ScriptingObjects::ScriptSliderPackData>(snex::ExternalDataHolder::DataType::SliderPack, (int) i); });
    addFunction1("createAndRegisterTableData", [](ApiClass* a, var i) -> var { return W::self(a).createAndRegister<ScriptingObjects::ScriptTableData>(snex::ExternalDataHolder::DataType::Table, (int) i); });
    addFunction1("createAndRegisterAudioFile", [](ApiClass* a, var i) -> var { return W::self(a).createAndRegister<ScriptingObjects::ScriptAudioFile>(snex::ExternalDataHolder::DataType::AudioFile, (int) i); });
    addFunction1("createAndRegisterRingBuffer", [](ApiClass* a, var i) -> var { return W::self(a).createAndRegister<ScriptingObjects::ScriptRingBuffer>(snex::ExternalDataHolder::DataType::DisplayBuffer, (int) i); });
    addFunction0("getGlobalRoutingManager", [](ApiClass* a) -> var { return W::make<ScriptingObjects::GlobalRoutingManagerReference>(a, &W::mc(a)); });
    addFunction0("getLorisManager", [](ApiClass*) -> var { return var::undefined(); });
    addFunction1("loadFont", [](ApiClass*, var) -> var { return var::undefined(); });
    addFunction2("loadFontAs", [](ApiClass*, var, var) -> var { return var::undefined(); });
    addFunction1("loadAudioFileIntoBufferArray", [](ApiClass* a, var ref) -> var { return W::self(a).loadAudioFileIntoBufferArray(ref.toString()); });
    addFunction1("setGlobalFont", [](ApiClass* a, var name) -> var { W::mc(a).setGlobalFont(name.toString()); return var::undefined(); });
    addFunction1("extendTimeOut", [](ApiClass* a, var ms) -> var {
        ExecutionGuard::extendDeadline((int) ms);
        return var::undefined();
    });
    addFunction0("getControlRateDownsamplingFactor", [](ApiClass*) -> var { return 8.0; });
    addFunction1("createFixObjectFactory", [](ApiClass* a, var layout) -> var {
        // The owner is fetched once, because the factory needs both the pointer and its script
        // engine, and both must come from the same non-null processor.
        auto* owner = W::owner(a);
        return owner != nullptr ? var(new fixobj::Factory(owner, layout, owner->getScriptEngine())) : var::undefined();
    });
    addFunction0("quit", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("undo", [](ApiClass* a) -> var { W::self(a).undo(); return var::undefined(); });
    addFunction0("redo", [](ApiClass* a) -> var { W::self(a).redo(); return var::undefined(); });
    addFunction0("clearUndoHistory", [](ApiClass* a) -> var { W::self(a).clearUndoHistory(); return var::undefined(); });
    addFunction2("performUndoAction", [](ApiClass* a, var obj, var f) -> var { return W::self(a).performUndoAction(obj, f); });
    addFunction0("getExtraDefinitionsInBackend", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("loadAudioFilesIntoPool", [](ApiClass* a) -> var { return W::self(a).loadAudioFilesIntoPool(); });
    addFunction0("clearMidiFilePool", [](ApiClass*) -> var { return var::undefined(); });
    addFunction0("clearSampleMapPool", [](ApiClass*) -> var { return var::undefined(); });
    addFunction2("getSampleFilesFromDirectory", [](ApiClass*, var, var) -> var { return var::undefined(); });
    addFunction0("rebuildCachedPools", [](ApiClass*) -> var { return var::undefined(); });
    addFunction1("loadImageIntoPool", [](ApiClass*, var) -> var { return var::undefined(); });
    addFunction1("createDspNetwork", [](ApiClass* a, var id) -> var { return W::self(a).createDspNetwork(id.toString()); });
    addFunction0("createTransportHandler", [](ApiClass* a) -> var { return W::self(a).createTransportHandler(); });
    addFunction0("createErrorHandler", [](ApiClass* a) -> var { return W::make<ScriptingObjects::ScriptErrorHandler>(a, &W::mc(a)); });
    addFunction1("setLatencySamples", [](ApiClass* a, var n) -> var { W::self(a).setLatencySamples((int) n); return var::undefined(); });
    addFunction0("getLatencySamples", [](ApiClass* a) -> var { return W::self(a).getLatencySamples(); });
    // The module's id comes first and the network's id second. Both are strings, so a swap would
    // go unnoticed and simply find nothing.
    addFunction2("getDspNetworkReference", [](ApiClass* a, var processorId, var id) -> var {
        return W::self(a).getDspNetworkReference(processorId.toString(), id.toString());
    });
    addFunction0("createExpansionHandler", [](ApiClass* a) -> var { return W::self(a).createExpansionHandler(); });
    addFunction1("createModulationMatrix", [](ApiClass* a, var id) -> var { return W::make<ScriptingObjects::ScriptModulationMatrix>(a, id.toString()); });
    addFunction3("showYesNoWindow", [](ApiClass* a, var title, var text, var f) -> var {
        W::self(a).showYesNoWindow(title.toString(), text.toString(), f);
        return var::undefined();
    });
    addFunction3("showMessageBox", [](ApiClass* a, var title, var text, var type) -> var {
        W::self(a).showMessageBox(title.toString(), text.toString(), (int) type);
        return var::undefined();
    });
    addFunction1("getSystemTime", [](ApiClass*, var dividers) -> var { return juce::Time::getCurrentTime().toISO8601((bool) dividers); });
    addFunction0("getClipboardContent", [](ApiClass*) -> var { return ScriptDesktopAccess::get().getClipboardText(); });
    addFunction1("copyToClipboard", [](ApiClass*, var text) -> var { ScriptDesktopAccess::get().copyToClipboard(text.toString()); return var::undefined(); });
    addFunction0("isMIVO", [](ApiClass*) -> var { return false; });
    addFunction0("reloadAllSamples", [](ApiClass* a) -> var { W::self(a).reloadAllSamples(); return var::undefined(); });
    addFunction1("decodeBase64ValueTree", [](ApiClass*, var text) -> var { return decodeBase64ValueTree(text.toString()); });
    addFunction2("renderAudio", [](ApiClass* a, var events, var f) -> var { W::self(a).renderAudio(events, f); return var::undefined(); });
    addFunction3("playBuffer", [](ApiClass* a, var buffer, var f, var rate) -> var {
        W::self(a).playBuffer(buffer, f, (double) rate);
        return var::undefined();
    });
    addFunction1("compressJSON", [](ApiClass*, var object) -> var { return compressJSON(object); });
    addFunction1("uncompressJSON", [](ApiClass*, var text) -> var { return uncompressJSON(text.toString()); });
}

Engine::~Engine() = default;

// Conversions --------------------------------------------------------------------------------

double Engine::getHostBpm() const
{
    // Reads the controller's tempo on each call and caches nothing, so a change shows up in the
    // next conversion.
    return currentTempoOr120(getMainController()->getBpm());
}

double Engine::getSampleRate() const
{
    // The cast just reaches a getter that is not const; nothing is modified. Without a synth chain
    // the rate is 0.0, which getSamplesPerQuarter turns into a quarter length of 0.
    auto* chain = const_cast<Engine*>(this)->getMainController()->getMainSynthChain();
    return chain != nullptr ? chain->getSampleRate() : 0.0;
}

int Engine::getSamplesPerQuarter(double bpm) const
{
    // Only exactly 0 means "no tempo": a negative tempo gives negative lengths on purpose.
    if (bpm == 0.0)
        bpm = 120.0;

    // At 120 bpm and 44100 Hz this is 60 / 120 * 44100 = 22050. The calculation runs in single
    // precision, and the cast at the end drops the fraction of a sample.
    const auto samples = 60.0f / (float) bpm * 1.0f * (float) getSampleRate();
    // A tempo very close to 0 can overflow to infinity and a NaN tempo stays NaN. Neither can be
    // converted to an integer, so both give 0.
    if (! std::isfinite(samples))
        return 0;

    // 2147483520 is the largest float below 2^31. The usual integer maximum would round up to 2^31
    // as a float, and casting that to int is undefined.
    return (int) juce::jlimit(-2147483520.0f, 2147483520.0f, samples);
}

juce::String Engine::getMidiNoteName(int midiNumber)
{
    // Sharps instead of flats, octave number included, and middle C counted as octave 3: note 60
    // is "C3" and 61 is "C#3".
    return juce::MidiMessage::getMidiNoteName(midiNumber, true, true, 3);
}

int Engine::getMidiNoteFromName(const juce::String& name)
{
    // Compares with the names that getMidiNoteName makes, so both directions use the same octave
    // numbering. The match is exact: "C3" finds 60, while "Db3" or "c3" ends in -1.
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
    // The return value tells whether the oversampling factor changed, so the old one is kept for
    // comparison. False does not mean failure: the requested minimum may already be met by the
    // current factor.
    const auto before = mc->getOversamplingFactor();
    // The limits keep zero, negative and absurdly high requests away from the controller.
    mc->setMinimumProcessingSampleRate(juce::jlimit(1.0, 384000.0, minimumSampleRate));
    return mc->getOversamplingFactor() != before;
}

juce::String Engine::getMacroName(int index) const
{
    auto* chain = const_cast<Engine*>(this)->getMainController()->getMainSynthChain();

    // Scripts count macros from 1 and the chain counts from 0: index 1 reads slot 0 and index 8
    // reads slot 7. Index 0, index 9 or an absent macro falls through to "Undefined".
    if (chain != nullptr && index >= 1 && index <= 8)
        if (auto* m = chain->getMacroControlData(index - 1))
            return m->getMacroName();

    return "Undefined";
}

// Information --------------------------------------------------------------------------------

juce::var Engine::getProjectInfo()
{
    // The raw pointer is handed to the returned var, which owns the object by reference count.
    // Each call builds a new one, so a script may change its copy freely.
    auto* info = new juce::DynamicObject();
    info->setProperty("Company", ProductInfo::getCompanyName());
    info->setProperty("CompanyURL", ProductInfo::getCompanyWebsite());
    info->setProperty("CompanyCopyright", ProductInfo::getLegalNotice());
    info->setProperty("ProjectName", ProductInfo::getProductName());
    info->setProperty("ProjectVersion", ProductInfo::getVersion());
    info->setProperty("MIVOBuild", ProductInfo::getEngineVersion());
    // The flags ask for the date without the time of day.
    info->setProperty("BuildDate", juce::Time::getCompilationDate().toString(true, false, false, true));
    return var(info);
}

juce::var Engine::getSystemStats()
{
    using S = juce::SystemStats;
    // Handed over to a var at the end, as in getProjectInfo. The property names are what scripts
    // look up, so renaming one breaks them silently: a missing property just reads as undefined.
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

double Engine::getMemoryUsage() const
{
    auto* mc = const_cast<Engine*>(this)->getMainController();
    // Bytes to mebibytes: 52428800 becomes 50.0. The division is done in double, so small pools
    // still show as a fraction.
    return (double) ModulatorSamplerSoundPool::getMemoryUsageOfAllPools(*mc) / 1024.0 / 1024.0;
}

// Negative values are raised to 0. If no host processor belongs to the controller, the call has no
// effect and getLatencySamples answers 0.
void Engine::setLatencySamples(int numSamples)
{
    // The plug-in's processor is the controller itself; JUCE tells the host only of a change.
    if (auto processor = HostProcessor::find(getMainController()))
        processor->setLatencySamples(juce::jmax(0, numSamples));
}

int Engine::getLatencySamples() const
{
    if (auto processor = HostProcessor::find(const_cast<Engine*>(this)->getMainController()))
        return processor->getLatencySamples();

    return 0;
}

void Engine::setFrontendMacros(const juce::var& nameList)
{
    auto* mc = getMainController();
    auto* names = nameList.getArray();

    // Set before the names are looked at, and true for a non-empty array alone. An empty array or
    // a value that is no array switches the named state off.
    mc->getMacroManager().macrosNamed.store(names != nullptr && ! names->isEmpty());

    // A value that is no array leaves the existing names alone. An empty array goes on and blanks
    // them all.
    if (names == nullptr)
        return;

    // Every macro gets a name, not just those in the list: with two names given, the first two
    // slots take them and the remaining ones are cleared, so nothing from an earlier call
    // survives.
    if (auto* chain = mc->getMainSynthChain())
        for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
            if (auto* macro = chain->getMacroControlData(i))
                macro->setMacroName(i < names->size() ? names->getReference(i).toString() : juce::String());
}

// Messages and dialogs -------------------------------------------------------------------------

bool Engine::openWebsite(const juce::String& url)
{
    // Only a plain web address ever reaches the launcher: scripts pass on texts from servers and users.
    if (! EngineDialogs::isWebLink(url))
        return false;

    // The link opens after the delay, when this method has long returned, so the lambda holds its
    // own copy of the address. True therefore means that the opening was scheduled, not that a
    // browser appeared.
    new DelayedFunctionCaller([url] { EngineDialogs::get().openLink(url); }, websiteDelayMs);
    return true;
}

void Engine::showYesNoWindow(const juce::String& title, const juce::String& markdownMessage, const juce::var& callback)
{
    // Shared ownership carries the callback through two steps that both outlive this call: the
    // posted lambda and the answer of the dialog. The last of them to go releases it.
    auto holder = std::make_shared<WeakCallbackHolder>(getScriptProcessor(), this, callback, 1);
    // The script may pass an inline function that nothing else refers to. Without this the
    // function could be gone before the user has answered.
    holder->keepCallableAlive();

    // Dialogs belong to the message thread, while a script may call from another one. The script
    // goes on at once and gets the answer through its function, after a second check that the
    // function can still be called.
    juce::MessageManager::callAsync([title, markdownMessage, holder] {
        EngineDialogs::get().askOkCancel(title, markdownMessage, [holder](bool ok) {
            if (holder->canBeCalled())
                holder->callWithSingleArgument(ok);
        });
    });
}

void Engine::showMessageBox(const juce::String& title, const juce::String& markdownMessage, int type)
{
    // The texts are captured by value, since the arguments are gone by the time the dialog is
    // shown.
    juce::MessageManager::callAsync([title, markdownMessage, type] { EngineDialogs::get().showMessage(title, markdownMessage, type); });
}

// Objects, data references and audio -------------------------------------------------------------

int Engine::getComplexDataType(const juce::String& name)
{
    // The position in this list is used as the DataType value by getComplexDataReference, so the
    // order must follow that enumeration. An unknown name gives -1, and the comparison respects
    // upper and lower case.
    return juce::StringArray { "Table", "SliderPack", "AudioFile", "FilterCoefficients", "DisplayBuffer" }.indexOf(name);
}

// With one slot present and index 3 requested, the loop asks for slots 1, 2 and 3. It stops at the
// first that cannot be made, so no gap arises. An existing index, one outside the limit or an
// owner without dynamic data leaves everything as it is.
void Engine::makeOwnDataSlot(snex::ExternalDataHolder::DataType type, int index)
{
    // A slot made on request goes to the end of its list: the ones before it are made first.
    if (auto* holder = dynamic_cast<ProcessorWithDynamicExternalData*>(getScriptProcessor()))
        if (juce::isPositiveAndBelow(index, ProcessorWithDynamicExternalData::maxObjectsPerType))
            for (int i = holder->getNumDataObjects(type); i <= index; ++i)
                if (holder->getComplexDataObject(type, i) == nullptr)
                    break;
}

Processor* Engine::findModule(const juce::String& id) const
{
    auto* chain = const_cast<Engine*>(this)->getMainController()->getMainSynthChain();
    // An empty id names no module, so it skips the search and gives null.
    return id.isNotEmpty() ? ProcessorHelpers::findProcessorWithId(chain, id) : nullptr;
}

juce::var Engine::getComplexDataReference(const juce::String& dataType, const juce::String& moduleId, int index)
{
    using DT = snex::ExternalDataHolder::DataType;

    // An unknown id makes module null, and casting null yields null again. The check of the holder
    // below therefore covers both a missing module and one without external data.
    auto* module = findModule(moduleId);
    auto* holder = dynamic_cast<snex::ExternalDataHolder*>(module);
    const auto type = getComplexDataType(dataType);

    // Only slots that exist: holders that create slots on request must not grow here.
    if (holder == nullptr || type < 0 || type == (int) DT::FilterCoefficients || index < 0 || index >= holder->getNumDataObjects((DT) type))
        return var::undefined();

    // A slot can be counted and still hold no object of this type, so it is fetched once as a test
    // before a reference is built around it.
    if (ScriptingObjects::ScriptComplexDataReferenceBase::getObjectOfType(*holder, (DT) type, index) == nullptr)
        return var::undefined();

    return ScriptingObjects::createDataReference(getScriptProcessor(), module, type, index);
}

juce::var Engine::createDspNetwork(const juce::String& id)
{
    // Casting a null owner gives null, so this covers both a processor that is gone and one that
    // cannot hold networks.
    auto* holder = dynamic_cast<scriptnode::DspNetwork::Holder*>(getScriptProcessor());

    if (holder == nullptr || id.isEmpty())
        return var::undefined();

    // The network itself belongs to the holder; the script receives the face made for it and for
    // this processor.
    return var(scriptnode::ScriptNetwork::getFace(holder->getOrCreate(id), getScriptProcessor()).get());
}

juce::var Engine::getDspNetworkReference(const juce::String& processorId, const juce::String& id)
{
    if (getScriptProcessor() == nullptr)
        return var::undefined();

    // The snapshot is taken under the iterator lock; the walk runs without it.
    ProcessorIterator<Processor> it(getMainController()->getMainSynthChain());

    while (auto* p = it.getNextProcessor())
    {
        auto* holder = dynamic_cast<scriptnode::DspNetwork::Holder*>(p);

        // Three cheap tests come first: the module can hold networks, its id fits, and its list
        // names the network. A failing one moves on to the next module.
        if (holder == nullptr || p->getId() != processorId || ! holder->getIdList().contains(id))
            continue;

        // Looks among the networks that exist and creates none, unlike createDspNetwork. If the id
        // is listed but no network carries it yet, the walk goes on and may end in undefined.
        for (int i = 0; i < holder->getNumNetworks(); ++i)
            if (auto* n = holder->getNetwork(i); n != nullptr && n->getId() == id)
                return var(scriptnode::ScriptNetwork::getFace(n, getScriptProcessor()).get());
    }

    return var::undefined();
}

juce::var Engine::createGlobalScriptLookAndFeel()
{
    if (getScriptProcessor() == nullptr)
        return var::undefined();

    // Repeated calls go through the same getOrCreateGlobal, so scripts should expect to share one
    // look and feel instead of getting a private one.
    return var(ScriptingObjects::ScriptedLookAndFeel::getOrCreateGlobal(getScriptProcessor(), *getMainController()).get());
}

juce::var Engine::loadAudioFileIntoBufferArray(const juce::String& audioFileReference)
{
    auto* mc = getMainController();
    auto* product = mc->getProductPoolCollection();

    // The product's pool is required even for a file of an expansion, because the reference is
    // always created through it further down.
    if (audioFileReference.isEmpty() || product == nullptr || product->getAudioSampleBufferPool() == nullptr)
        return var::undefined();

    auto* pools = product;

    // Asks for the expansion handler just if there is one already, so loading a file does not
    // bring it into being. The product's pools remain in use when the reference matches no
    // expansion or that expansion has no pools.
    if (auto* expansions = mc->getExpansionHandlerIfCreated())
        if (auto* e = expansions->getExpansionForWildcardReference(audioFileReference); e != nullptr && e->getPoolCollection() != nullptr)
            pools = e->getPoolCollection();

    auto* pool = pools->getAudioSampleBufferPool();
    if (pool == nullptr)
        return var::undefined();

    // Held strongly by the pool, so the buffers below keep pointing at live samples.
    auto entry = pool->loadFromReference(product->getAudioSampleBufferPool()->createReference(audioFileReference, SubDirectoryType::AudioFiles),
                                         CacheStrong);
    auto* data = entry.getData();

    // A failed load and an empty file look the same to the script: both give undefined, so a
    // returned array holds at least one channel with samples.
    if (data == nullptr || data->getNumChannels() == 0 || data->getNumSamples() == 0)
        return var::undefined();

    juce::Array<var> channels;
    // One buffer per channel, wrapped around the pool's memory and not copied: a stereo file gives
    // an array of two. A script that writes into such a buffer changes the pooled samples for
    // every other user of that file.
    for (int c = 0; c < data->getNumChannels(); ++c)
        channels.add(var(new juce::VariantBuffer(data->getWritePointer(c), data->getNumSamples())));

    return channels;
}

juce::var Engine::loadAudioFilesIntoPool()
{
    juce::Array<var> references;

    if (auto* product = getMainController()->getProductPoolCollection())
        if (auto* pool = product->getAudioSampleBufferPool())
        {
            // Loading comes first, because the list below names what the pool holds at that
            // moment. It can therefore include files that were loaded earlier by other means.
            pool->loadAllFilesInFolder();

            for (const auto& r : pool->getLoadedReferenceStrings())
                references.add(r);
        }

    return references;
}

juce::var Engine::getPlayHead()
{
    auto* mc = getMainController();

    // The object is made on the first call and reused afterwards, so all references that a script
    // keeps point to the same one. Its values change just when this method is called again, not
    // while the transport moves.
    if (! playHead.isObject())
        playHead = new juce::DynamicObject();

    auto* o = playHead.getDynamicObject();
    o->setProperty("bpm", getHostBpm());
    o->setProperty("ppqPosition", mc->getLastPpqPosition());
    o->setProperty("isPlaying", mc->isPlaying());
    return playHead;
}

void Engine::renderAudio(const juce::var& eventList, const juce::var& finishCallback)
{
    if (getScriptProcessor() == nullptr)
        return;

    // The renderer member is passed along so that the render can live on after this call; the
    // result reaches the script through finishCallback.
    AudioRenderer::startRender(renderer, getScriptProcessor(), getMainController(), eventList, finishCallback);
}

void Engine::playBuffer(const juce::var& bufferData, const juce::var& callback, double fileSampleRate)
{
    if (getScriptProcessor() == nullptr)
        return;

    // Made on first use and kept, so later calls reach the same handler as the ones before.
    if (previewHandler == nullptr)
        previewHandler = std::make_unique<ScriptPreviewHandler>(getScriptProcessor(), getMainController());

    // A rate of 0 or below plays at the engine's rate.
    previewHandler->playBuffer(bufferData, callback, fileSampleRate);
}

void Engine::reloadAllSamples()
{
    // A missing sample shows its overlay before the maps load again.
    SampleMap::checkAllSampleReferences(*getMainController());

    // Each map loads again on its sampler's loading thread with the voices faded out; a map
    // that came as a tree rebuilds from a copy of it.
    ProcessorIterator<ModulatorSampler> it(getMainController()->getMainSynthChain());

    // A sampler counts when its map has a valid reference or it holds sounds. One with neither has
    // nothing to load and is skipped.
    while (auto* sampler = it.getNextProcessor())
        if (auto* map = sampler->getSampleMap(); map != nullptr && (map->getReference().isValid() || sampler->getNumSounds() > 0))
            sampler->reloadSampleMap(map->getReference());
}

void Engine::setAllowDuplicateSamples(bool shouldAllow)
{
    auto* product = getMainController()->getProductPoolCollection();

    if (product == nullptr)
        return;

    // Set before any sampler exists: the pool the samplers will take is made now and keeps it.
    if (product->getSamplePool() == nullptr && product->getParentHandler() != nullptr)
        product->setSamplePool(std::make_unique<ModulatorSamplerSoundPool>(product->getMainController(), product->getParentHandler()));

    // If there is still no sample pool, or one of another type, the cast gives null and the
    // setting is dropped.
    if (auto* samples = dynamic_cast<ModulatorSamplerSoundPool*>(product->getSamplePool()))
        samples->setAllowDuplicateSamples(shouldAllow);
}

// JSON, compression and text -------------------------------------------------------------------

juce::File Engine::getJSONFile(const juce::String& fileName)
{
    // The default File serves as the sign for "no file"; dumpAsJSON and loadFromJSON compare with
    // it before they touch the disk.
    if (fileName.isEmpty())
        return {};

    // An absolute path is taken as it stands. Anything else is resolved against the user preset
    // directory, so "state.json" lands directly in it.
    if (juce::File::isAbsolutePath(fileName))
        return juce::File(fileName);

    return FrontendHandler::getUserPresetDirectory().getChildFile(fileName);
}

void Engine::dumpAsJSON(const juce::var& object, const juce::String& fileName)
{
    // Just an object is written: numbers, strings and arrays return without creating or changing a
    // file.
    if (! object.isObject() || object.isArray())
        return;

    auto file = getJSONFile(fileName);
    // The folder must exist already; none is created here. The call reports nothing back, so a
    // script can tell success just by loading the file again.
    if (file == juce::File() || ! file.getParentDirectory().isDirectory())
        return;

    // Written over several lines with up to 8 decimals. Carriage returns are removed and the line
    // ending below is a plain "\n", so the file has the same line breaks everywhere.
    const auto text = juce::JSON::toString(object, false, 8).removeCharacters("\r");
    file.replaceWithText(text, false, false, "\n");
}

juce::var Engine::loadFromJSON(const juce::String& fileName)
{
    auto file = getJSONFile(fileName);
    if (file == juce::File() || ! file.existsAsFile())
        return var::undefined();

    var result;
    // A missing file and one with broken JSON both give undefined. The half-filled result of a
    // failed parse is never returned.
    if (CheckedText::parseJsonFile(file, result).failed())
        return var::undefined();

    return result;
}

juce::String Engine::compressJSON(const juce::var& object)
{
    juce::MemoryOutputStream text;
    text << juce::JSON::toString(object, true, 15);
    // The text is stored with a closing zero byte, which becomes part of the compressed data.
    // uncompressJSON reads up to that byte.
    text.writeByte(0);

    // A copy, since the compressor replaces the content of the block it is given.
    juce::MemoryBlock block(text.getData(), text.getDataSize());
    zstd::ZCompressor<> compressor;
    if (compressor.compressInplace(block).failed())
        return {};

    // This is the "count.chars" form that decodeMemoryBlock takes apart again. An empty string,
    // returned when compression fails, is refused there and so reads back as undefined.
    return block.toBase64Encoding();
}

juce::var Engine::uncompressJSON(const juce::String& b64)
{
    juce::MemoryBlock block;
    if (! decodeMemoryBlock(b64, block))
        return var::undefined();

    // The two steps undo compressJSON in reverse order: base 64 first, then the zstd frame. Each
    // has its own size check, one for the count in the text and one for the size declared in the
    // frame.
    if (! expandScriptFrame(block))
        return var::undefined();

    const auto* data = static_cast<const char*>(block.getData());
    // The search is bounded by the block, so data without a closing zero ends at its last byte
    // instead of being read beyond it. Anything after the first zero is ignored.
    const auto length = (size_t) (std::find(data, data + block.getSize(), '\0') - data);
    const auto text = juce::String::fromUTF8(data, (int) length);

    var result;
    if (text.isEmpty() || CheckedText::parseJson(text, result).failed())
        return var::undefined();

    return result;
}

bool Engine::matchesRegex(const juce::String& text, const juce::String& regex)
{
    // The helper takes the expression first and the text second, the reverse of the script
    // function. Both are strings, so the compiler would not notice a swap.
    return mivo::matchesRegex(regex, text);
}

juce::var Engine::getRegexMatches(const juce::String& text, const juce::String& regex)
{
    // Also ends the walk for an expression that matches the empty text.
    constexpr int maxMatches = 100000;

    juce::StringArray matches;
    // No match gives undefined and not an empty array, so scripts can test the result directly. A
    // returned array holds at least one text, and groups stand in it next to the whole matches.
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
    // Going through the unsigned type stops the sign from spreading into 64 bits: -1 gives
    // "ffffffff" and not sixteen digits. There are no leading zeros, so 10 is just "a".
    return juce::String::toHexString((juce::int64) (juce::uint32) value);
}

// Tries three encodings in turn and gives the first valid tree as XML text: the converter's own
// base-64 form, then the bytes of the text as a zstd frame, then JUCE's "count.chars" form. Text
// that fits none gives an empty string.
juce::String Engine::decodeBase64ValueTree(const juce::String& b64Data)
{
    // Outside bytes may hold doubles that are no numbers, which JUCE's text writer cannot take.
    auto asXml = [](const juce::ValueTree& tree)
    {
        const auto xml = tree.isValid() ? ValueTreeConverters::createFiniteXml(tree) : nullptr;
        return xml != nullptr ? xml->toString() : juce::String();
    };

    if (b64Data.isEmpty())
        return {};

    if (auto tree = ValueTreeConverters::convertBase64ToValueTree(b64Data); tree.isValid())
        return asXml(tree);

    {
        // The raw bytes of the text, including its closing zero, are treated as the frame here,
        // without any base-64 step. The block is local to this attempt, because expanding changes
        // it.
        juce::MemoryBlock block(b64Data.toRawUTF8(), b64Data.getNumBytesAsUTF8() + 1);
        juce::ValueTree tree;
        // Evaluated from left to right: the tree is read solely from a block that was expanded,
        // and returned solely if it is valid. Otherwise the next form gets its turn.
        if (expandScriptFrame(block) && zstd::ZCompressorBase::createFromMemory(block, tree) && tree.isValid())
            return asXml(tree);
    }

    juce::MemoryBlock block;
    // readFromData trusts the structure of its bytes, so the block is examined first and handed
    // over just when that test passes.
    if (decodeMemoryBlock(b64Data, block) && zstd::ZCompressorBase::isSafeValueTreeData(block.getData(), block.getSize()))
        return asXml(juce::ValueTree::readFromData(block.getData(), block.getSize()));

    return {};
}

bool Engine::sortWithFunction(const juce::var& arrayToSort, const juce::var& sortFunction)
{
    auto* array = arrayToSort.getArray();
    // False is returned before anything is moved, so a value that is no array or a function that
    // cannot be called leaves the input as it was.
    if (array == nullptr || ! WeakCallbackHolder::isCallable(sortFunction))
        return false;

    WeakCallbackHolder comparator(getScriptProcessor(), this, sortFunction, 2);
    if (! comparator.canBeCalled())
        return false;

    // Sorting works on a copy, because the comparison runs script code that could itself change
    // the array and so invalidate iterators into it. The script also sees the old order until the
    // sort is finished.
    std::vector<var> elements(array->begin(), array->end());
    // Stable, so elements that the function calls equal keep their order. A negative result puts a
    // before b; the result is cut to an integer, so -0.5 counts as 0 and thus as equal.
    std::stable_sort(elements.begin(), elements.end(), [&comparator](const var& a, const var& b) {
        const var args[2] = { a, b };
        var result;
        comparator.callSync(args, 2, &result);
        return (int) result < 0;
    });

    // Writes into the existing array instead of replacing it, so every reference that the script
    // holds shows the new order.
    for (size_t i = 0; i < elements.size(); ++i)
        array->set((int) i, elements[i]);

    return true;
}

// Undo ---------------------------------------------------------------------------------------

void Engine::undoOrRedo(bool isUndo)
{
    auto* um = getMainController()->getControlUndoManager();
    // The description of the step that would run next in this direction. With an empty history it
    // matches no script step, and the posted call then finds nothing to do.
    const auto name = isUndo ? um->getUndoDescription() : um->getRedoDescription();

    // Script steps run script code, which must happen now on this thread.
    if (name == scriptTransactionName)
    {
        // Returns after the step has run, so the next line of the calling script already sees its
        // effect.
        isUndo ? um->undo() : um->redo();
        return;
    }

    // The posted call can run after the script processor is gone. The weak reference turns null in
    // that case, and the step is not carried out.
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
    // A script step runs inside undo() or redo() and may call this itself. Clearing then would
    // delete the very action that is being carried out, so the request is ignored.
    if (! um->isPerformingUndoRedo())
        um->clearUndoHistory();
}

bool Engine::performUndoAction(const juce::var& thisObject, const juce::var& undoAction)
{
    auto* um = getMainController()->getControlUndoManager();
    // Opens a new transaction for each call, so every script action is an undo step of its own and
    // does not merge with the control changes before it.
    um->beginNewTransaction(scriptTransactionName);
    // The undo manager takes ownership of the action and performs it at once, so the function has
    // already been called with false when this returns. If that first run cannot call the
    // function, the answer is false and no step is recorded.
    return um->perform(new ScriptUndoableAction(getScriptProcessor(), this, thisObject, undoAction));
}
} // namespace mivo::ScriptingApi
