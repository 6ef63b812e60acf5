/*
 * Looks up, names and creates modules of a tree, reads and writes their parameters, and turns
 * module states into text and back. The functions keep no state of their own: they work on the
 * module passed in, and go to the main controller's synth chain when naming or connecting needs
 * the whole tree. Walks run depth first with a module before its children. Unique names depend on
 * that order, because their number counts the modules of the same base name up to the one being
 * named. A restore checks the text and the type it holds before it touches the module.
 */
#include "modules/core/ProcessorHelpers.h"
#include "modules/core/IdText.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"
#include "toolkit/valuetree/ValueTreeBase64.h"

#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "toolkit/mixins/ExternalDataHolder.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
namespace
{
// Strips the number at the end of a name, so "Osc12" gives "Osc"; a name without final digits
// comes back unchanged. getUniqueName treats modules with equal results as one family and numbers
// them together.
juce::String getBaseName(const juce::String& name)
{
    int numTrailingDigits = 0;

    for (int i = name.length(); --i >= 0;)
    {
        if (! juce::CharacterFunctions::isDigit(name[i]))
            break;

        ++numTrailingDigits;
    }

    if (numTrailingDigits == 0)
        return name;

    // Cut before the last occurrence of the number as written in decimal (so "Osc012" keeps "Osc0").
    const auto number = juce::String(name.getTrailingIntValue());
    const int cut = name.lastIndexOf(number);
    // cut is negative when the number's text does not occur in the name, as can happen with more
    // digits than an int can hold. The name then stays whole.
    return cut >= 0 ? name.substring(0, cut) : name;
}

// Tests a module before its children and returns the first match. It takes no lock itself:
// findProcessorWithId holds the iterator lock around the call whenever the root has a main
// controller.
Processor* findInSubtree(Processor* p, const juce::String& id)
{
    if (p == nullptr)
        return nullptr;

    if (isSameText(p->getId(), id))
        return p;

    // Either a null list or a null id at an index means that the child exists and is searched in
    // the usual way.
    const auto* unmade = p->getUnmadeChildren();

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
    {
        // An unmade child has no children: made only when it is the one.
        if (const auto* unmadeId = unmade != nullptr ? unmade->getUnmadeId(i) : nullptr)
        {
            if (isSameText(*unmadeId, id))
                return p->getChildProcessor(i);

            continue;
        }

        if (auto found = findInSubtree(p->getChildProcessor(i), id))
            return found;
    }

    return nullptr;
}
} // namespace

Processor* Processor::findProcessorWithId(Processor* root, const juce::String& id)
{
    return ProcessorHelpers::findProcessorWithId(root, id);
}

juce::String Processor::getUniqueName(Processor* p, const juce::String& wantedName)
{
    return ProcessorHelpers::getUniqueName(p, wantedName);
}

void Processor::renameWithUniqueIds(Processor* p)
{
    ProcessorHelpers::renameWithUniqueIds(p);
}

Processor* Processor::getParentSynth(Processor* p)
{
    return ProcessorHelpers::getParentSynth(p);
}

// Only the part of the tree at and below parent is searched for the id. A module found there ends
// the call even when it is no modulator, in which case the cast gives null and nothing is created.
Modulator* ProcessorHelpers::getOrCreateModulator(Processor* parent, int chainIndex, const juce::String& id, const juce::Identifier& type)
{
    if (parent == nullptr)
        return nullptr;

    if (auto* existing = findProcessorWithId(parent, id))
        return dynamic_cast<Modulator*>(existing);

    auto* chain = dynamic_cast<Chain*>(chainIndex == -1 ? parent : parent->getChildProcessor(chainIndex));
    auto* factory = chain != nullptr ? chain->getFactoryType() : nullptr;

    // This also covers a chainIndex whose child is missing or is no chain, since factory is then
    // null too.
    if (factory == nullptr || ! factory->allowType(type))
        return nullptr;

    const int typeIndex = factory->getProcessorTypeIndex(type);
    auto* created = typeIndex >= 0 ? factory->createProcessor(typeIndex, id) : nullptr;
    auto* modulator = dynamic_cast<Modulator*>(created);

    // The new module still belongs to this function, so a rejected one has to be deleted here.
    // created is null when the factory has no such type, and deleting null does nothing.
    if (modulator == nullptr || created->getType() != type)
    {
        delete created;
        return nullptr;
    }

    created->setId(id);
    // The id is set before the module joins the chain, so it is never in the tree under another
    // name.
    chain->getHandler()->add(created, nullptr);
    return modulator;
}

juce::Array<juce::WeakReference<Processor>> ProcessorHelpers::getAllProcessorsAsWeakReferences(Processor* root)
{
    juce::Array<juce::WeakReference<Processor>> list;
    ProcessorIterator<Processor> it(root);

    while (auto* p = it.getNextProcessor())
        list.add(p);

    return list;
}

Processor* ProcessorHelpers::findProcessorWithId(Processor* root, const juce::String& id)
{
    if (root == nullptr)
        return nullptr;

    // The root is compared before the lock is taken, so asking for the root's own id needs neither
    // a lock nor a walk.
    if (isSameText(root->getId(), id))
        return root;

    // The iterator's order (each module before its children), stopping at the first match. A
    // generator's index answers without a walk.
    auto* synth = castRemembered<ModulatorSynth>(root);

    if (auto mc = root->getMainController())
    {
        ScopedEngineLock sl(*mc, LockHelpers::IteratorLock);
        return synth != nullptr ? synth->getModuleIdIndex().findFirst(root, id) : findInSubtree(root, id);
    }

    return synth != nullptr ? synth->getModuleIdIndex().findFirst(root, id) : findInSubtree(root, id);
}

// The three special names are tested before the null check, so they resolve without a module. They
// also win over a parameter of the same name that the module itself declares.
int ProcessorHelpers::getParameterIndexForName(const Processor* p, const juce::Identifier& name)
{
    if (name == MIVO_STATIC_ID("Intensity"))
        return IntensityIndex;
    if (name == MIVO_STATIC_ID("Bypass"))
        return BypassIndex;
    if (name == MIVO_STATIC_ID("Enabled"))
        return EnabledIndex;

    if (p == nullptr || p->getNumParameters() == 0)
        return NoParameter;

    for (int i = 0; i < p->getNumParameters(); ++i)
        if (p->getIdentifierForParameterIndex(i) == name)
            return i;

    return NoParameter;
}

// Positions in this list are not parameter indices. Parameter 0 stands at position 2, or at
// position 3 when the module has an intensity; getParameterIndexForName turns a name back into its
// index.
juce::StringArray ProcessorHelpers::getParameterNameList(const Processor* p)
{
    juce::StringArray names { "Bypass", "Enabled" };

    if (p == nullptr)
        return names;

    if (dynamic_cast<const ModulationSeam*>(p) != nullptr)
        names.add("Intensity");

    for (int i = 0; i < p->getNumParameters(); ++i)
        names.add(p->getIdentifierForParameterIndex(i).toString());

    return names;
}

juce::String ProcessorHelpers::getParameterDisplayName(const Processor* p, int parameterIndex)
{
    if (p == nullptr)
        return {};

    return p->getIdentifierForParameterIndex(parameterIndex).toString();
}

// Bypass and Enabled are two views of one flag with opposite meaning: 1.0 on Bypass and 0.0 on
// Enabled both bypass the module. Exactly 0.5 leaves it running through either index, as both
// comparisons are strict.
void ProcessorHelpers::setAttributeForIndex(Processor* p, int parameterIndex, float value)
{
    if (p == nullptr)
        return;

    switch (parameterIndex)
    {
        case IntensityIndex:
            if (auto m = dynamic_cast<ModulationSeam*>(p))
                m->setIntensity(value);
            break;
        case BypassIndex: p->setBypassed(value > 0.5f, juce::sendNotification); break;
        case EnabledIndex: p->setBypassed(value < 0.5f, juce::sendNotification); break;
        case NoParameter: break;
        default:
            p->setInternalAttribute(parameterIndex, value);
            // Runs after the value is stored, and only for ordinary parameters; the special
            // indices above do not reach it.
            p->postUpdate();
            break;
    }
}

// Reads what setAttributeForIndex writes. A 0.0 can also mean a null module, NoParameter, or an
// intensity asked of a module that has none.
float ProcessorHelpers::getAttributeForIndex(const Processor* p, int parameterIndex)
{
    if (p == nullptr)
        return 0.0f;

    switch (parameterIndex)
    {
        case IntensityIndex:
            if (auto m = dynamic_cast<const ModulationSeam*>(p))
                return m->getIntensity();
            return 0.0f;
        case BypassIndex: return p->isBypassed() ? 1.0f : 0.0f;
        case EnabledIndex: return p->isBypassed() ? 0.0f : 1.0f;
        case NoParameter: return 0.0f;
        default: return p->getAttribute(parameterIndex);
    }
}

// The walk starts at the main synth chain and not at p, so the list covers the whole tree. p
// itself is left out, as a module is not offered as its own target.
juce::StringArray ProcessorHelpers::getConnectableProcessorIds(Processor* p)
{
    juce::StringArray ids { " " };

    if (p == nullptr || p->getMainController() == nullptr)
        return ids;

    ProcessorIterator<Processor> iter(p->getMainController()->getMainSynthChain());

    while (auto m = iter.getNextProcessor())
    {
        if (m == p)
            continue;

        if (dynamic_cast<Chain*>(m) != nullptr && dynamic_cast<SoundGeneratorSeam*>(m) == nullptr)
            continue;

        ids.add(m->getId());
    }

    return ids;
}

juce::StringArray ProcessorHelpers::getIdsOfProcessorsWithData(Processor* root, int dataType)
{
    juce::StringArray ids;

    // The range is checked before the cast below, so only real data types reach the modules.
    if (! juce::isPositiveAndBelow(dataType, (int) snex::ExternalDataHolder::DataType::numDataTypes))
        return ids;

    ProcessorIterator<Processor> iter(root);

    while (auto p = iter.getNextProcessor())
        if (auto h = dynamic_cast<snex::ExternalDataHolder*>(p))
            if (h->getNumDataObjects(snex::ExternalDataHolder::DataType(dataType)) > 0)
                ids.add(p->getId());

    return ids;
}

// Returns the base name plus a count of the modules with that base, from the root up to and
// including p. If p is the third "Osc" module in tree order, the count is 3 and the result "Osc3".
// Modules after p do not count. Without a main controller there is nothing to count and the number
// is 0.
juce::String ProcessorHelpers::getUniqueName(Processor* p, juce::String wantedName)
{
    if (p == nullptr)
        return wantedName;

    auto mc = p->getMainController();
    Processor* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    // The main synth chain keeps its id, whatever name was wanted.
    if (p == root)
        return p->getId();

    if (wantedName.isEmpty())
        wantedName = p->getId();

    const auto baseName = getBaseName(wantedName);
    int count = 0;

    if (root != nullptr)
    {
        ProcessorIterator<Processor> iter(root);

        while (auto m = iter.getNextProcessor())
        {
            // This compares p's present id, not wantedName. A module called "Env" that wants "Lfo"
            // with two Lfo modules before it gets "Lfo2".
            if (getBaseName(m->getId()) == baseName)
                ++count;

            if (m == p)
                break;
        }
    }

    return baseName + juce::String(count);
}

// Renames p first and then the modules below it in order. Numbers already given do not disturb
// later ones, because getBaseName removes them again: two modules called "Osc" become "Osc1" and
// then "Osc2".
void ProcessorHelpers::renameWithUniqueIds(Processor* p)
{
    if (p == nullptr)
        return;

    p->setId(getUniqueName(p));

    auto mc = p->getMainController();
    const bool isSynthChain = (mc != nullptr && static_cast<Processor*>(mc->getMainSynthChain()) == p)
                              || (dynamic_cast<SoundGeneratorSeam*>(p) != nullptr && dynamic_cast<Chain*>(p) != nullptr);

    if (isSynthChain)
    {
        // A synth chain passes the call on to each module in its handler, so nested synths are
        // renamed all the way down.
        if (auto h = dynamic_cast<Chain*>(p) != nullptr ? dynamic_cast<Chain*>(p)->getHandler() : nullptr)
            for (int i = 0; i < h->getNumProcessors(); ++i)
                renameWithUniqueIds(h->getProcessor(i));

        return;
    }

    // For other modules the internal chains keep their ids, and just the modules directly inside
    // them are renamed, without going deeper.
    for (int i = 0; i < p->getNumChildProcessors(); ++i)
    {
        if (auto c = dynamic_cast<Chain*>(p->getChildProcessor(i)))
        {
            auto h = c->getHandler();

            for (int j = 0; h != nullptr && j < h->getNumProcessors(); ++j)
                if (auto m = h->getProcessor(j))
                    m->setId(getUniqueName(m));
        }
    }
}

// Device types 2 and 4 need the exact length, the others only enough room. A buffer of 512 samples
// asked for 256 stays as it is for type 0, but shrinks to 256 for type 2. The contents are cleared
// only when the size changes.
void ProcessorHelpers::resizeBufferForBlock(juce::AudioSampleBuffer& b, int numSamples, int deviceType)
{
    if (numSamples <= 0 || b.getNumSamples() == numSamples)
        return;

    const bool exact = deviceType == 2 || deviceType == 4;

    if (exact || b.getNumSamples() < numSamples)
    {
        b.setSize(b.getNumChannels(), numSamples, true, true, false);
        b.clear();
    }
}

// Text form ------------------------------------------------------------------------------------

juce::String ProcessorHelpers::valueTreeToBase64(const juce::ValueTree& v)
{
    return ValueTreeBase64::encode(v);
}

juce::ValueTree ProcessorHelpers::createValueTreeFromBase64(const juce::String& state)
{
    static_assert(maxStateBytes == ValueTreeBase64::maxStateBytes, "module states and script trees share one limit");
    return ValueTreeBase64::decode(state, maxStateBytes);
}

juce::String ProcessorHelpers::exportStateAsBase64(Processor* p, bool scriptControlsOnly)
{
    if (p == nullptr || scriptControlsOnly)
        return {}; // script controls belong to modules with a scripted interface

    return valueTreeToBase64(p->exportAsValueTree());
}

juce::Result ProcessorHelpers::restoreStateFromBase64(Processor* p, const juce::String& state, bool scriptControlsOnly)
{
    if (p == nullptr)
        return juce::Result::fail("No module to restore");

    // This returns before the text is decoded, so the call succeeds whatever state holds.
    if (scriptControlsOnly)
        return juce::Result::ok(); // nothing to do for a module without a scripted interface

    const auto tree = createValueTreeFromBase64(state);

    if (! tree.isValid())
        return juce::Result::fail("The state text of " + p->getId() + " is not a valid module state");

    if (tree.getType() != MIVO_STATIC_ID("Processor"))
        return juce::Result::fail("The state text of " + p->getId() + " holds no module state");

    const auto storedType = tree["Type"].toString();

    if (storedType != p->getType().toString())
        return juce::Result::fail("The state is of type " + storedType + ", not " + p->getType().toString());

    // The module carries the stored id while the tree is read and gets its own back straight
    // afterwards, before the error is looked at, so a failed restore keeps the id too.
    const auto storedId = tree["ID"].toString();
    const auto ownId = p->getId();

    if (storedId.isNotEmpty())
        p->setId(storedId);

    // Restoring reports problems through this shared error text and not through a return value.
    // Without the reset, a message from an earlier restore would make this one fail.
    Processor::clearLastRestoreError();
    p->restoreFromValueTree(tree);
    p->setId(ownId);

    const auto error = Processor::getLastRestoreError();

    if (error.isNotEmpty())
        return juce::Result::fail(error);

    return juce::Result::ok();
}
} // namespace mivo
