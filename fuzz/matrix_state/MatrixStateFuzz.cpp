// Input: the state text of a script's modulation matrix, as scripts exchange it (toBase64 /
// fromBase64) and undo steps keep it. It is given to a matrix over a small container, with a
// parameter target and a modulator target declared; what was restored must write a text that
// restores the same connections, and a text that is not a state must leave the connections.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "modules/modulators/Modulators.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptModulationMatrix.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <cstdlib>
#include <optional>

namespace
{
using mivo::ScriptingObjects::ScriptModulationMatrix;

void check(bool condition)
{
    if (! condition)
        std::abort();
}

/** An interface script whose onInit gets the matrix as "mm". */
class MatrixScriptProcessor : public mivo::JavascriptMidiProcessor
{
public:
    using JavascriptMidiProcessor::JavascriptMidiProcessor;

    void registerApiClasses() override
    {
        JavascriptMidiProcessor::registerApiClasses();
        matrix = juce::var(new ScriptModulationMatrix(this, "FuzzMatrixGMC"));
        engine->setRootProperty("mm", matrix);
    }

    ScriptModulationMatrix* getMatrix() const { return dynamic_cast<ScriptModulationMatrix*>(matrix.getObject()); }

private:
    juce::var matrix;
};

/** Built once in the shared controller: a container with a voice-start and an envelope source, a
    generator as modulator target and the script with its two targets. */
MatrixScriptProcessor& getRig()
{
    static MatrixScriptProcessor* processor = [] {
        using namespace mivo;
        auto& mc = fuzz::getSharedController();
        auto* root = mc.getMainSynthChain();

        auto* gmc = new GlobalModulatorContainer(&mc, "FuzzMatrixGMC", 8);
        root->getHandler()->add(gmc, nullptr);
        gmc->getGainChain()->getHandler()->add(new ConstantModulator(&mc, "FuzzConstant", 8, Modulation::GainMode), nullptr);
        gmc->getGainChain()->getHandler()->add(new SimpleEnvelope(&mc, "FuzzEnvelope", 8, Modulation::GainMode), nullptr);
        root->getHandler()->add(new ModulatorSynthChain(&mc, "FuzzMatrixSynth", 8), nullptr);

        auto* p = new MatrixScriptProcessor(&mc, "FuzzMatrixScript");
        root->getMidiChain()->getHandler()->add(p, nullptr);

        p->splitScriptIntoSnippets(
            "const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\n"
            "mm.setNumModulationSlots([1, 1, 1]);\n"
            "mm.addParameterTarget({ \"ID\": \"P1\", \"Target\": \"FuzzEnvelope\", \"Parameter\": \"Attack\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" });\n"
            "mm.addModulatorTarget({ \"ID\": \"T1\", \"Target\": \"FuzzMatrixSynth\", \"Chain\": mm.Gain, \"Component\": \"Knob1\" });\n"
            "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\nfunction onControl(n, v) {}\n");

        std::optional<bool> compiled;
        p->compileScript([&compiled](const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });

        for (int i = 0; i < 1000 && ! compiled.has_value(); ++i)
        {
            fuzz::dispatchPendingMessages();
            juce::Thread::sleep(5);
        }

        check(compiled.value_or(false) && p->getMatrix() != nullptr && p->getMatrix()->getNumTargets() == 2);
        return p;
    }();

    return *processor;
}

juce::String connections(ScriptModulationMatrix& m)
{
    return juce::JSON::toString(m.getConnectionData({}), true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    auto& matrix = *getRig().getMatrix();
    const auto text = fuzz::toText(data, size);

    // A known state first, so a refused text has something to leave alone.
    matrix.removeAllConnections();
    matrix.applyConnection("FuzzConstant", "P1", true);
    const auto before = connections(matrix);

    juce::ValueTree state;
    const bool valid = text.isEmpty() || ScriptModulationMatrix::decodeState(text, state);

    {
        ScopedScriptErrorCollector errors;
        matrix.fromBase64(text);
    }

    if (! valid)
    {
        check(connections(matrix) == before);
        fuzz::dispatchPendingMessages();
        return 0;
    }

    // What was restored writes a text that restores the same connections.
    const auto restored = connections(matrix);
    const auto written = matrix.toBase64();
    check(ScriptModulationMatrix::decodeState(written, state));

    {
        ScopedScriptErrorCollector errors;
        matrix.fromBase64(written);
    }

    check(connections(matrix) == restored);
    fuzz::dispatchPendingMessages();
    return 0;
}
