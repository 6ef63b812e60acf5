/*
 * Runs a library's DSP module on behalf of scripts: it creates the module, exposes its functions
 * and constants as script members, and guards the audio that passes through. initialise comes
 * first, then prepareToPlay, and after that processBlock, which throws while nothing is prepared.
 * Each block goes either to process, for steady running, or to crossfade, while a bypass change is
 * pending. Setters, preparation and blocks share one spin lock, and the fade depends on the dry
 * buffer and the two bypass flags. Published constants keep their own numbering, which is mapped
 * back to the module's indexes.
 */
#include "scripting/interpreter/wrappers/DspModuleGlue.h"

#include "controller/MainController.h"
#include "controller/logging/DebugLogger.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "toolkit/FloatSanitizers.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <cmath>

namespace mivo
{
namespace
{
/** Module texts longer than this are cut: the module reports their length itself. */
constexpr size_t maxStringParameterBytes = 1 << 16;

// Throws the juce::String by value, so a handler has to catch that type and not std::exception.
// Being noreturn, it lets the lines after a failed check rely on the condition. Scoped locks held
// by the caller are released as the stack unwinds.
[[noreturn]] void throwError(const juce::String& message)
{
    throw message;
}
} // namespace

// The header only forward declares DebugLogger and so repeats these locations as plain numbers.
// The asserts stop the build when the two sets drift apart.
static_assert(DspInstance::preLocation == DebugLogger::DspInstanceRendering);
static_assert(DspInstance::postLocation == DebugLogger::DspInstanceRenderingPost);
static_assert(DspInstance::channelCountLocation == DebugLogger::ScriptFXRendering);

// Adapters between the script engine's calling form (ApiClass pointer plus var arguments) and the
// typed methods. Functions without a result return an empty var, and anything thrown by the method
// passes straight through.
struct DspInstance::Wrapper
{
    // The cast is unchecked: it holds because initialise registers these functions on a
    // DspInstance alone.
    static DspInstance& self(ApiClass* o) { return *static_cast<DspInstance*>(o); }

    static juce::var processBlock(ApiClass* o, juce::var data)
    {
        self(o).processBlock(data);
        return {};
    }

    static juce::var prepareToPlay(ApiClass* o, juce::var sampleRate, juce::var blockSize)
    {
        self(o).prepareToPlay((double) sampleRate, (int) blockSize);
        return {};
    }

    static juce::var setParameter(ApiClass* o, juce::var index, juce::var value)
    {
        self(o).setParameter((int) index, (double) value);
        return {};
    }

    static juce::var getParameter(ApiClass* o, juce::var index) { return self(o).getParameter((int) index); }

    static juce::var setStringParameter(ApiClass* o, juce::var index, juce::var text)
    {
        self(o).setStringParameter((int) index, ScriptValueHelpers::toText(text));
        return {};
    }

    static juce::var getStringParameter(ApiClass* o, juce::var index) { return self(o).getStringParameter((int) index); }
    static juce::var isBypassed(ApiClass* o) { return self(o).isBypassed(); }

    static juce::var setBypassed(ApiClass* o, juce::var shouldBeBypassed)
    {
        self(o).setBypassed((bool) shouldBeBypassed);
        return {};
    }

    static juce::var getInfo(ApiClass* o) { return self(o).getInfo(); }
    static juce::var getNumParameters(ApiClass* o) { return self(o).getNumParameters(); }
    static juce::var getNumConstants(ApiClass* o) { return self(o).getNumModuleConstants(); }
    static juce::var getConstant(ApiClass* o, juce::var index) { return self(o).getConstantValue((int) index); }
    static juce::var getConstantId(ApiClass* o, juce::var index) { return self(o).getConstantId((int) index); }
};

// Creates no module yet, so a null library is accepted here and reported by initialise. Until then
// the methods see a null module and mostly return empty values.
DspInstance::DspInstance(DspFactory* f, const juce::String& name)
    : ConstScriptingObject(nullptr, numConstantSlots), moduleName(name), library(f)
{
}

DspInstance::~DspInstance()
{
    // Buffer constants look at the module's memory: let go of it before the module goes.
    for (int i = 0; i < numPublished; ++i)
        if (auto* b = VariantBufferHelpers::getBuffer(getConstantByIndex(i)))
            b->referToData(nullptr, 0);

    // Waits for a block that is still running before the module is destroyed.
    const juce::SpinLock::ScopedLockType sl(lock);

    if (module != nullptr && library != nullptr)
    {
        // The factory that made the module also has to destroy it, so the library reference is
        // dropped last. moduleDestroyed balances the moduleCreated call in initialise; when
        // creation failed, module is null and neither is called.
        library->destroyDspBaseObject(module);
        library->moduleDestroyed();
    }

    module = nullptr;
    library = nullptr;
}

void DspInstance::setProcessor(Processor* p)
{
    processor = p;
}

void DspInstance::setLogName(const juce::String& name)
{
    // One character outside the set discards the whole name: "synth_1" is kept, while "synth 1"
    // gives an empty name because of the space. A rejected name also replaces an earlier valid
    // one.
    static const juce::String allowed("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
    logName = name.isNotEmpty() && name.containsOnly(allowed) ? name : juce::String();
}

void DspInstance::initialise()
{
    const juce::SpinLock::ScopedLockType sl(lock);

    if (module != nullptr)
        return;

    if (library == nullptr)
        throwError("The module " + moduleName + " wasn't found in the Library.");

    // Needs the null check above, and runs before creation so that a load failure is reported as
    // such and not as a missing module.
    if (const int code = library->getErrorCode(); code != 0)
        throwError("Library is not correctly loaded. Error code: " + juce::String(code));

    module = library->createDspBaseObject(moduleName);

    if (module == nullptr)
        throwError("The module " + moduleName + " wasn't found in the Library.");

    // Counted only once creation has succeeded, so that the destructor's moduleDestroyed matches
    // it one to one.
    library->moduleCreated();

    // The digit in each addFunction name is the number of script arguments and must match the
    // wrapper's var parameters. Registration follows creation, so a failed initialise leaves no
    // script functions behind.
    addFunction1("processBlock", Wrapper::processBlock);
    addFunction2("prepareToPlay", Wrapper::prepareToPlay);
    addFunction2("setParameter", Wrapper::setParameter);
    addFunction1("getParameter", Wrapper::getParameter);
    addFunction2("setStringParameter", Wrapper::setStringParameter);
    addFunction1("getStringParameter", Wrapper::getStringParameter);
    addFunction0("isBypassed", Wrapper::isBypassed);
    addFunction1("setBypassed", Wrapper::setBypassed);
    addFunction0("getInfo", Wrapper::getInfo);
    addFunction0("getNumParameters", Wrapper::getNumParameters);
    addFunction0("getNumConstants", Wrapper::getNumConstants);
    addFunction1("getConstant", Wrapper::getConstant);
    addFunction1("getConstantId", Wrapper::getConstantId);

    publishConstants();
}

// Tries the types in a fixed order, int, float, text, buffer, and takes the first one the module
// accepts. An empty var means that none matched. The caller must make sure the module exists.
juce::var DspInstance::readConstant(int i)
{
    // The module writes into buffers of the contract's sizes; they are larger here, and the
    // reported lengths are clamped to the contract, so a module that overstates them is cut.
    if (int value = 0; module->getConstant(i, value))
        return value;

    // Widened to double because a juce::var stores floating point numbers that way.
    if (float value = 0.0f; module->getConstant(i, value))
        return (double) value;

    char text[DspBaseObject::maxConstantTextBytes * 2] = {};

    if (size_t size = 0; module->getConstant(i, text, size))
        return readForeignText(text, juce::jmin(size, (size_t) DspBaseObject::maxConstantTextBytes));

    float* data = nullptr;

    // A null pointer or a negative size becomes a buffer of length 0, so the wrapper never claims
    // samples that are not there.
    if (int size = 0; module->getConstant(i, &data, size))
        return juce::var(new juce::VariantBuffer(data, data != nullptr ? juce::jmax(0, size) : 0));

    return {};
}

void DspInstance::publishConstants()
{
    // Bounds the loop at 65536 passes, whatever count the module reports. The number of script
    // slots, 60, is a separate limit in the loop condition.
    const int numModuleConstants = juce::jmin(module->getNumConstants(), 1 << 16);

    for (int i = 0; i < numModuleConstants && numPublished < numConstantSlots; ++i)
    {
        char name[DspBaseObject::maxConstantNameBytes * 2] = {};
        int size = 0;
        module->getIdForConstant(i, name, size);
        const auto id = readForeignText(name, (size_t) juce::jlimit(0, (int) DspBaseObject::maxConstantNameBytes, size));

        // A constant without a name cannot be addressed by a script.
        if (id.isEmpty())
            continue;

        addConstant(id, readConstant(i));
        // Skipped constants make the two numberings differ. With module constants "A", unnamed,
        // "B", position 0 maps to 0 and position 1 maps to 2. The entry must be added together
        // with addConstant, since getConstantByIndex uses the same positions.
        moduleConstantIndexes[numPublished++] = i;
    }
}

//==============================================================================
void DspInstance::prepareToPlay(double sampleRate, int blockSize)
{
    // Written as a negated comparison so that a NaN sample rate is refused too; sampleRate <= 0.0
    // would let it through.
    if (module == nullptr || blockSize <= 0 || !(sampleRate > 0.0))
        return;

    const juce::SpinLock::ScopedLockType sl(lock);

    module->prepareToPlay(sampleRate, blockSize);

    // Sized for all 16 channels whatever the script uses, so only a new block size reallocates.
    // After preparing for 512 samples, a fade over 256 fits and one over 1024 throws.
    if (bypassBuffer.getNumSamples() != blockSize || bypassBuffer.getNumChannels() != maxChannels)
        bypassBuffer.setSize(maxChannels, blockSize);

    // The module may have moved the memory of its buffer constants.
    for (int i = 0; i < numPublished; ++i)
    {
        if (auto* b = VariantBufferHelpers::getBuffer(getConstantByIndex(i)))
        {
            float* data = nullptr;
            int size = 0;

            if (module->getConstant(moduleConstantIndexes[i], &data, size))
                b->referToData(data, data != nullptr ? juce::jmax(0, size) : 0);
        }
    }

    // Set last and never reset, so a true value implies that a module existed and was prepared
    // with a valid block size at least once.
    prepared = true;
}

// Null when the processor is gone, has no main controller or logging is off. It is asked anew each
// time because logging can be switched while audio runs.
DebugLogger* DspInstance::getActiveLogger() const
{
    if (auto* p = processor.get())
        if (auto* mc = p->getMainController())
            if (mc->getDebugLogger().isLogging())
                return &mc->getDebugLogger();

    return nullptr;
}

// Checks at most the first two channels; the flag passed along is true for channel 0.
void DspInstance::report(int location, float** channels, int numChannels, int numSamples)
{
    if (auto* logger = getActiveLogger())
        for (int c = 0; c < juce::jmin(2, numChannels); ++c)
            logger->checkSampleData(processor.get(), location, c == 0, channels[c], numSamples, logName);
}

// The order matters to the logger: it sees the input before cleaning and the module's raw output
// before cleaning, so bad values are reported and not hidden. Callers hold the lock and pass at
// least one sample.
void DspInstance::process(float** channels, int numChannels, int numSamples)
{
    report(preLocation, channels, numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        FloatSanitizers::sanitizeArray(channels[c], numSamples);

    module->processBlock(channels, numChannels, numSamples);
    report(postLocation, channels, numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        FloatSanitizers::sanitizeArray(channels[c], numSamples);
}

void DspInstance::crossfade(float** channels, int numChannels, int numSamples)
{
    // The dry copy lives in the buffer sized by prepareToPlay; a longer block would not fit.
    if (numSamples > bypassBuffer.getNumSamples() || numChannels > bypassBuffer.getNumChannels())
        throwError("Buffer size mismatch");

    report(preLocation, channels, numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        FloatSanitizers::sanitizeArray(channels[c], numSamples);
        // Copied after sanitising and before the module overwrites the channels in place. A NaN in
        // the dry copy would survive the gain ramps.
        bypassBuffer.copyFrom(c, 0, channels[c], numSamples);
    }

    module->processBlock(channels, numChannels, numSamples);

    // Fading in (bypass off) the dry signal goes from 1 to 0, fading out from 0 to 1.
    const float dryStart = bypassed ? 0.0f : 1.0f;
    // The two gains add up to 1 at every sample. Switching bypass off over 4 samples gives the dry
    // signal 1, 0.75, 0.5, 0.25 and the processed one 0, 0.25, 0.5, 0.75.
    const float dryEnd = 1.0f - dryStart;

    for (int c = 0; c < numChannels; ++c)
    {
        FloatSanitizers::sanitizeArray(channels[c], numSamples);
        bypassBuffer.applyGainRamp(c, 0, numSamples, dryStart, dryEnd);
        bypassBuffer.addFromWithRamp(c, 0, channels[c], numSamples, dryEnd, dryStart);
        juce::FloatVectorOperations::copy(channels[c], bypassBuffer.getReadPointer(c), numSamples);
    }

    report(postLocation, channels, numChannels, numSamples);
    // Reached only after a complete fade; a size mismatch thrown above leaves the change pending.
    bypassChangePending = false;
}

void DspInstance::processBlock(const juce::var& data)
{
    if (!prepared)
        throwError(moduleName + ": prepareToPlay must be called before processing buffers.");

    // The probe has to come before the scoped lock below, as it would otherwise find the lock held
    // by this very call.
    if (auto* logger = getActiveLogger())
    {
        // A held lock here means a parameter change or a preparation keeps the audio thread waiting.
        const bool wasFree = lock.tryEnter();

        // juce::SpinLock is not re-entrant: keeping it here would make the scoped lock below spin
        // forever.
        if (wasFree)
            lock.exit();

        logger->checkAssertion(processor.get(), DebugLogger::DspInstanceRendering, wasFree, 0.0);
    }

    const juce::SpinLock::ScopedLockType sl(lock);

    // A settled bypass leaves the buffers untouched, which passes the dry signal on. While a
    // change is pending the module still runs, because the fade needs its output.
    if (module == nullptr || (bypassed && !bypassChangePending))
        return;

    if (auto* array = data.getArray())
    {
        if (auto* logger = getActiveLogger())
            logger->checkAssertion(processor.get(), channelCountLocation, array->size() == 2, 165.0);

        // Must precede the loop, which fills a stack array of exactly maxChannels pointers without
        // further checks.
        if (array->size() > maxChannels)
            throwError("processBlock can't process more than " + juce::String(maxChannels) + " channels");

        float* channels[maxChannels] = {};
        int numChannels = 0;
        int numSamples = 0;

        for (const auto& element : *array)
        {
            auto* b = VariantBufferHelpers::getBuffer(element);

            if (b == nullptr)
                throwError("processBlock must be called on array of buffers");

            // The first buffer sets the length: sizes 512, 512, 256 throw at the third. All
            // elements are checked before the module runs, so a refused array keeps its samples.
            if (numChannels > 0 && b->getSize() != numSamples)
                throwError("Buffer size mismatch");

            numSamples = b->getSize();
            channels[numChannels++] = b->getWritePointer();
        }

        if (bypassChangePending)
        {
            if (numChannels < 2)
                throwError("Array wasn't initialized correctly");

            // With empty buffers the change stays pending, and the fade happens on the next block
            // that has samples.
            if (numSamples > 0)
                crossfade(channels, numChannels, numSamples);

            return;
        }

        // An empty array or empty buffers give the module nothing to do.
        if (numChannels > 0 && numSamples > 0)
            process(channels, numChannels, numSamples);

        return;
    }

    if (auto* b = VariantBufferHelpers::getBuffer(data))
    {
        // A one-element pointer array lets a single buffer take the same path as an array of
        // channels.
        float* channels[1] = { b->getWritePointer() };

        if (b->getSize() > 0)
            process(channels, 1, b->getSize());

        return;
    }

    throwError("Data Buffer is not valid");
}

//==============================================================================
void DspInstance::setParameter(int index, double value)
{
    // Bad indexes and non-finite values are dropped silently. Script assignments by index arrive
    // here as well, through assign.
    if (module == nullptr || !juce::isPositiveAndBelow(index, module->getNumParameters()) || !std::isfinite(value))
        return;

    const juce::SpinLock::ScopedLockType sl(lock);
    module->setParameter(index, (float) value);
}

juce::var DspInstance::getParameter(int index) const
{
    if (module == nullptr || !juce::isPositiveAndBelow(index, module->getNumParameters()))
        return {};

    return (double) module->getParameter(index);
}

void DspInstance::setStringParameter(int index, const juce::String& text)
{
    if (module == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl(lock);
    // The length is in UTF-8 bytes without the terminator, so "é" counts as 2. The pointer belongs
    // to text and is valid only as long as that string lives.
    module->setStringParameter(index, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String DspInstance::getStringParameter(int index) const
{
    if (module == nullptr)
        return {};

    size_t length = 0;
    const char* text = module->getStringParameter(index, length);
    // The reported length is capped before reading: 70000 bytes are cut to 65536. A null pointer
    // gives an empty string, whatever the length says.
    return text != nullptr ? readForeignText(text, juce::jmin(length, maxStringParameterBytes)) : juce::String();
}

void DspInstance::setBypassed(bool shouldBeBypassed)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    // Both flags change under one lock, so a block cannot see the new state without the pending
    // fade.
    bypassed = shouldBeBypassed;
    bypassChangePending = true;
}

int DspInstance::getNumParameters() const
{
    return module != nullptr ? module->getNumParameters() : 0;
}

int DspInstance::getNumModuleConstants() const
{
    // The module's own count, which can exceed the published one: 70 named constants give 70 here
    // but fill only 60 slots.
    return module != nullptr ? module->getNumConstants() : 0;
}

juce::var DspInstance::getConstantValue(int index) const
{
    if (module == nullptr)
        return 0;

    return juce::isPositiveAndBelow(index, numPublished) ? getConstantByIndex(index) : juce::var();
}

juce::String DspInstance::getConstantId(int index) const
{
    if (module == nullptr || !juce::isPositiveAndBelow(index, numPublished))
        return {};

    return getConstantName(index).toString();
}

// Treats the expression as the position of a published constant and returns that constant's value
// as the parameter index. If constant 3 holds 7, the expression 3 gives 7; a float, text or buffer
// constant gives -1.
int DspInstance::getCachedIndex(const juce::var& indexExpression) const
{
    const auto c = getConstantValue((int) indexExpression);
    return c.isInt() || c.isInt64() ? (int) c : -1;
}

juce::String DspInstance::getInfo() const
{
    if (module == nullptr)
        return "No module loaded";

    juce::String s;
    s << "Name: " << moduleName << "\n";
    s << "Parameters: " << module->getNumParameters() << "\n";

    for (int i = 0; i < module->getNumParameters(); ++i)
        s << "Parameter #" << i << ": current value: " << juce::String(module->getParameter(i)) << "\n";

    s << "\n";
    s << "Constants: " << numPublished << "\n";

    // Numbers are published positions, the ones getConstant and getConstantId accept, not the
    // module's indexes.
    for (int i = 0; i < numPublished; ++i)
        s << "Constant #" << i << ": " << getConstantName(i).toString() << " = " << ScriptValueHelpers::toText(getConstantByIndex(i)) << "\n";

    return s;
}
} // namespace mivo
