#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <functional>

namespace mivo
{
class MainController;

namespace ScriptingObjects
{
/** Lets a script build and tear down parts of the module tree from its onInit: modules are
    created by type name in a chain of a parent, found, given attributes in bulk, connected to
    script files and removed. Modules are addressed by build index, a position in the builder's
    own list that only grows (entry 0 is the root chain); entries of deleted modules read empty.
*/
class ScriptBuilder : public ConstScriptingObject
{
public:
    /** Makes the script handle of one interface type ("Effect", "ChildSynth", ...) for a module
        that passed the type's test; the handle classes register theirs. */
    using HandleFactory = std::function<juce::var(ScriptEngineOwner* owner, Processor* module)>;

    static void registerHandleFactory(const juce::String& interfaceType, HandleFactory f);
    static void unregisterHandleFactory(const juce::String& interfaceType);

    /** The interface type names that get accepts, in the order they are tested. */
    static juce::StringArray getInterfaceTypes();

    ScriptBuilder(ScriptEngineOwner* owner, MainController* mc);

    juce::Identifier getObjectName() const override { return "Builder"; }
    bool objectExists() const override { return true; }

    /** -1 after onInit, for a bad parent or a type the chain does not know. An id that exists
        below the parent gives a new index of that module and creates nothing. */
    int create(const juce::String& type, const juce::String& id, int parentIndex, int chainIndex);

    /** The handle, or undefined for an unknown type name, a failed type test or an empty entry. */
    juce::var get(int buildIndex, const juce::String& interfaceType) const;

    /** Appends the module with the id (an empty entry when there is none) and answers its index. */
    int getExisting(const juce::String& id);

    /** Sets the named attributes without change messages, in order, until a name the module
        does not have; then posts one interface update of the module. */
    void setAttributes(int buildIndex, const juce::var& values);

    void clearChildren(int buildIndex, int chainIndex);
    void connectToScript(int buildIndex, const juce::String& reference);

    /** Removes everything below the root except the script processor that owns the builder
        (and a generator that holds it). */
    void clear();

    /** Tells the views that the tree changed (both notices are asynchronous). */
    void flush();

    Processor* getModule(int buildIndex) const;
    int getNumEntries() const { return buildList.size(); }

private:
    struct Wrapper;

    bool isInitialising() const;
    Processor* getChain(Processor* parent, int chainIndex) const;
    void removeModule(Processor* p);

    MainController* const mc;
    juce::Array<juce::WeakReference<Processor>> buildList;
    bool flushed = false;
};
} // namespace ScriptingObjects
} // namespace mivo
