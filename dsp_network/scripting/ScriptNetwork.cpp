/*
 * Gives scripts access to a DspNetwork through one shared face object. Calls arrive through the
 * functions registered in the constructor, pass through fromScriptValue where nodes are named, run
 * on the network, and return through toScriptValue, so scripts see faces and the network sees its
 * own nodes. The network is held weakly, so methods fetch it first and return a fallback when it
 * is gone. Methods that edit the graph also take a ScopedMessageThreadHold for the rest of the
 * call.
 */
#include "dsp_network/scripting/ScriptNetwork.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/scripting/ConnectionBase.h"
#include "dsp_network/scripting/ScriptFaceRegistry.h"
#include "dsp_network/scripting/ScriptNode.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <array>

namespace scriptnode
{
using NetworkFaces = ScriptFaceRegistry<DspNetwork, ScriptNetwork>;

// While a face of n lives, later calls return it and their owner argument has no effect; owner
// counts only when a new face is made.
ScriptNetwork::Ptr ScriptNetwork::getFace (DspNetwork* n, mivo::ScriptEngineOwner* owner)
{
    // Connections reach scripts only through faces: their script objects are made from here on.
    static const bool creatorSet = []
    {
        ConnectionSourceManager::setConnectionObjectCreator (&ConnectionBase::create);
        return true;
    }();
    // The variable exists only for its initialiser, which runs once, on the first call.
    juce::ignoreUnused (creatorSet);

    return NetworkFaces::getOrCreate (n, [n, owner] { return new ScriptNetwork (n, owner); });
}

// The raw pointer is kept beside the weak one because the destructor needs the registry key even
// after the network has died and the weak reference reads null.
ScriptNetwork::ScriptNetwork (DspNetwork* n, mivo::ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0), network (n), registeredAs (n)
{
    using Self = ScriptNetwork;
    using mivo::ApiClass;

    addFunction1 ("processBlock", [] (ApiClass* o, juce::var data) -> juce::var
    {
        static_cast<Self*> (o)->processBlock (data);
        return juce::var::undefined();
    });
    addFunction2 ("prepareToPlay", [] (ApiClass* o, juce::var sampleRate, juce::var blockSize) -> juce::var
    {
        static_cast<Self*> (o)->prepareToPlay ((double) sampleRate, (double) blockSize);
        return juce::var::undefined();
    });
    addFunction2 ("create", [] (ApiClass* o, juce::var path, juce::var id) -> juce::var
    {
        return static_cast<Self*> (o)->create (path.toString(), id.toString());
    });
    addFunction3 ("createAndAdd", [] (ApiClass* o, juce::var path, juce::var id, juce::var parent) -> juce::var
    {
        return static_cast<Self*> (o)->createAndAdd (path.toString(), id.toString(), parent);
    });
    addFunction1 ("get", [] (ApiClass* o, juce::var id) -> juce::var { return static_cast<Self*> (o)->get (id); });
    addFunction1 ("setForwardControlsToParameters", [] (ApiClass* o, juce::var shouldForward) -> juce::var
    {
        static_cast<Self*> (o)->setForwardControlsToParameters ((bool) shouldForward);
        return juce::var::undefined();
    });
    addFunction1 ("setParameterDataFromJSON", [] (ApiClass* o, juce::var data) -> juce::var
    {
        return static_cast<Self*> (o)->setParameterDataFromJSON (data);
    });
    addFunction1 ("createTest", [] (ApiClass*, juce::var) -> juce::var { return {}; });
    addFunction2 ("clear", [] (ApiClass* o, juce::var removeFromSignalChain, juce::var removeUnused) -> juce::var
    {
        static_cast<Self*> (o)->clear ((bool) removeFromSignalChain, (bool) removeUnused);
        return juce::var::undefined();
    });
    addFunction2 ("createFromJSON", [] (ApiClass* o, juce::var data, juce::var parent) -> juce::var
    {
        return static_cast<Self*> (o)->createFromJSON (data, parent);
    });
    addFunction0 ("undo", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->undo(); });

    // The timer belongs to the message thread: a face made elsewhere (a script thread) leaves
    // closing undo steps to the editor.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startTimer (undoTransactionIntervalMs);
}

ScriptNetwork::~ScriptNetwork()
{
    // Stopped first, so no new callback starts on a face being torn down. The registry then drops
    // its entry only if it still points to this face, leaving a replacement in place.
    stopTimer();
    NetworkFaces::remove (registeredAs, this);
}

//==============================================================================
juce::var ScriptNetwork::toScriptValue (const juce::var& nodeValue)
{
    if (! nodeValue.isObject())
        return nodeValue;

    if (auto* n = dynamic_cast<NodeBase*> (nodeValue.getObject()))
        return juce::var (ScriptNode::getFace (n).get());

    return nodeValue;
}

// Reverses toScriptValue for nodes and also accepts a network face, which stands for the network's
// root node. A script can therefore pass the network itself as a parent. Plain values such as id
// strings pass through unchanged.
juce::var ScriptNetwork::fromScriptValue (const juce::var& scriptValue)
{
    if (auto* nodeFace = dynamic_cast<ScriptNode*> (scriptValue.getObject()))
        return DspNetwork::toVar (nodeFace->getNode());

    if (auto* networkFace = dynamic_cast<ScriptNetwork*> (scriptValue.getObject()))
    {
        if (auto* n = networkFace->getNetwork())
            return DspNetwork::toVar (n->getRootNode());

        return {};
    }

    return scriptValue;
}

//==============================================================================
void ScriptNetwork::processBlock (const juce::var& data)
{
    auto* n = network.get();
    auto* list = data.getArray();

    if (n == nullptr || list == nullptr)
        return;

    // Checked before any pointer is taken: a refused call processes nothing.
    int numChannels = 0, numSamples = -1;

    // Elements that are not buffers are skipped, not refused: two buffers of 512 samples with a
    // number between them give numChannels 2 and numSamples 512.
    for (const auto& element : *list)
    {
        if (auto* b = mivo::VariantBufferHelpers::getBuffer (element))
        {
            // Counting before comparing admits exactly maxBuffers buffers, which keeps the second
            // pass inside the fixed array.
            if (++numChannels > maxBuffers)
                throw juce::String ("Too many channels");

            // The start value -1 means no buffer seen yet. Starting at 0 would let an empty first
            // buffer take on the next one's length; as it is, lengths 0 and 512 are a mismatch.
            if (numSamples < 0)
                numSamples = b->getSize();
            else if (b->getSize() != numSamples)
                throw juce::String ("Buffer mismatch");
        }
    }

    if (numChannels == 0 || numSamples <= 0)
        return;

    // Holds pointers into the scripts' own buffers, without a copy, so what the network writes
    // through them lands there directly. The loop must skip the same elements as the first pass,
    // or the count and the pointers would disagree.
    std::array<float*, maxBuffers> channels {};
    int c = 0;

    for (const auto& element : *list)
        if (auto* b = mivo::VariantBufferHelpers::getBuffer (element))
            channels[(size_t) c++] = b->getWritePointer();

    ProcessDataDyn d (channels.data(), numSamples, numChannels);
    n->process (d);
}

void ScriptNetwork::prepareToPlay (double sampleRate, double blockSize)
{
    if (auto* n = network.get())
        n->prepareToPlay (sampleRate, blockSize);
}

juce::var ScriptNetwork::create (const juce::String& path, const juce::String& id)
{
    auto* n = network.get();

    if (n == nullptr)
        return DspNetwork::toVar (nullptr);

    ScopedMessageThreadHold hold;
    return toScriptValue (DspNetwork::toVar (n->create (path, id)));
}

juce::var ScriptNetwork::createAndAdd (const juce::String& path, const juce::String& id, const juce::var& parent)
{
    auto* n = network.get();

    if (n == nullptr)
        return DspNetwork::toVar (nullptr);

    // Taken before the parent is translated and held until the result has its face, so the whole
    // edit runs under it.
    ScopedMessageThreadHold hold;
    return toScriptValue (n->createAndAdd (path, id, fromScriptValue (parent)));
}

juce::var ScriptNetwork::get (const juce::var& idOrNode) const
{
    auto* n = network.get();

    if (n == nullptr)
        return {};

    // Translating first lets a script pass an id, a node face or the network face; strings come
    // through unchanged and skip the ownership check below.
    auto arg = fromScriptValue (idOrNode);

    // A node of another network is not this network's to hand out.
    if (auto* node = dynamic_cast<NodeBase*> (arg.getObject()); node != nullptr && node->getRootNetwork() != n)
        return {};

    return toScriptValue (n->getNodeFromVar (arg));
}

void ScriptNetwork::setForwardControlsToParameters (bool shouldForward)
{
    if (auto* n = network.get())
        n->setForwardControlsToParameters (shouldForward);
}

bool ScriptNetwork::isForwardingControlsToParameters() const
{
    if (auto* n = network.get())
        return n->isForwardingControlsToParameters();

    return false;
}

// Keys have the form "NodeId.ParameterId": {"Osc.Freq": 440} sets parameter Freq of node Osc to
// 440. The result is true even when nothing was applied, so it does not tell a caller whether a
// key matched.
bool ScriptNetwork::setParameterDataFromJSON (const juce::var& data)
{
    auto* n = network.get();
    auto* object = data.getDynamicObject();

    if (n == nullptr || object == nullptr)
        return true;

    ScopedMessageThreadHold hold;

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        const auto nodeId = name.upToFirstOccurrenceOf (".", false, false);
        const auto parameterId = name.fromFirstOccurrenceOf (".", false, false);

        // A key without a dot has an empty parameter part and is skipped; the remaining keys are
        // still applied.
        if (nodeId.isEmpty() || parameterId.isEmpty())
            continue;

        if (auto* node = n->getNodeWithId (nodeId))
        {
            if (auto* p = node->getParameterFromName (parameterId))
            {
                // The cast turns text that is not a number into 0.
                p->setValueSync ((double) property.value);

                // Setting a parameter again must not list it twice; getListOfProbedParameters
                // copies this list without looking for duplicates.
                if (! probedParameters.contains (p))
                    probedParameters.add (p);
            }
        }
    }

    return true;
}

juce::Array<Parameter*> ScriptNetwork::getListOfProbedParameters() const
{
    juce::Array<Parameter*> list;

    if (auto* n = network.get())
    {
        // The signal path is tested at each query and the stored list is left as it is, so a
        // parameter whose node leaves the path drops out of the result and reappears once the node
        // is back. Entries whose parameter is gone read null and are passed over.
        for (auto& p : probedParameters)
            if (auto* parameter = p.get(); parameter != nullptr && n->isInSignalPath (parameter->getParentNode()))
                list.add (parameter);
    }

    return list;
}

void ScriptNetwork::clear (bool removeNodesFromSignalChain, bool removeUnusedNodes)
{
    if (auto* n = network.get())
    {
        ScopedMessageThreadHold hold;
        n->clear (removeNodesFromSignalChain, removeUnusedNodes);
    }
}

juce::var ScriptNetwork::createFromJSON (const juce::var& data, const juce::var& parent)
{
    auto* n = network.get();

    if (n == nullptr)
        return {};

    ScopedMessageThreadHold hold;
    return toScriptValue (n->createFromJSON (data, fromScriptValue (parent)));
}

bool ScriptNetwork::undo()
{
    auto* n = network.get();

    if (n == nullptr || ! n->isUndoEnabled())
        return false;

    ScopedMessageThreadHold hold;

    // The result is the undo manager's own, so it is false when there is nothing left to undo.
    if (auto* um = n->getUndoManager())
        return um->undo();

    return false;
}

//==============================================================================
juce::String ScriptNetwork::getValueText() const
{
    if (auto* n = network.get())
        return n->getId();

    return {};
}

juce::var ScriptNetwork::getAssignedValue (int index) const
{
    if (auto* n = network.get())
        return toScriptValue (n->getAssignedValue (index));

    return DspNetwork::toVar (nullptr);
}

int ScriptNetwork::getCachedIndex (const juce::var& indexExpression) const
{
    if (auto* n = network.get())
        return n->getCachedIndex (indexExpression);

    return -1;
}

// Closes the current undo step, so edits made within one timer interval are undone together and
// later ones separately. Ticks without edits add no empty steps, because the manager opens the new
// transaction only with the next action.
void ScriptNetwork::timerCallback()
{
    if (auto* n = network.get())
        if (auto* um = n->getUndoManager())
            um->beginNewTransaction();
}
} // namespace scriptnode
