#pragma once

#include "dsp_network/core/OpaqueNode.h"

#include <functional>
#include <vector>

namespace scriptnode::dll
{
/** Lists compiled nodes (whole networks turned into node types) by index and id and turns an opaque
    node into one of them. Only the in-process factory exists: compiled networks are part of the
    module, and no project library is ever loaded at run time. */
class FactoryBase
{
public:
    virtual ~FactoryBase() = default;

    virtual int getNumNodes() const = 0;
    /** The id at the index; empty outside the list. */
    virtual juce::String getNodeId(int index) const = 0;
    virtual bool initOpaqueNode(OpaqueNode* n, int index, bool polyphonicIfPossible) = 0;
    virtual int getNumDataObjects(int index, int dataType) const = 0;
    /** True when the network at the index has a modulation output. */
    virtual bool isModulationNode(int index) const = 0;
    virtual int getNodeTag(int /*index*/) const { return -1; }
    virtual Error getError() const { return {}; }
    virtual void clearError() {}
    virtual bool isExternalNode(int /*index*/) const { return false; }
    /** Releases what the factory attached to a node before its owner deletes it. */
    virtual void deInitOpaqueNode(OpaqueNode*) {}
};

/** The factory of the compiled networks that ship inside the module, offered in registration order. */
class StaticLibraryHostFactory : public FactoryBase
{
public:
    using Creator = std::function<void(OpaqueNode&)>;

    struct Entry
    {
        /** A serialised network tree, for networks offered as data; empty for compiled ones. */
        juce::String networkData;
        juce::String id;
        bool isModNode = false;
        Creator createMono;
        Creator createPoly;
        std::array<int, OpaqueNode::NumDataTypes> numDataObjects {};
    };

    ~StaticLibraryHostFactory() override = default;

    void registerEntry(Entry e) { entries.push_back(std::move(e)); }

    /** Registers a node type with one voice and optionally a 256-voice type (void for none). */
    template <typename MonoT, typename PolyT = void>
    void registerNode(const juce::String& id, bool flag = false,
                      std::array<int, OpaqueNode::NumDataTypes> numDataObjects = {})
    {
        Entry e;
        e.id = id;
        e.isModNode = flag;
        e.createMono = [](OpaqueNode& n) { n.create<MonoT>(); };

        if constexpr (! std::is_void_v<PolyT>)
            e.createPoly = [](OpaqueNode& n) { n.create<PolyT>(); };

        e.numDataObjects = numDataObjects;
        registerEntry(std::move(e));
    }

    /** A copy of the entry, or an empty entry for an index outside the list. */
    Entry getEntryCopy(int index) const;

    int getNumNodes() const override { return (int) entries.size(); }
    juce::String getNodeId(int index) const override { return getEntryCopy(index).id; }
    bool initOpaqueNode(OpaqueNode* n, int index, bool polyphonicIfPossible) override;
    int getNumDataObjects(int index, int dataType) const override;
    bool isModulationNode(int index) const override { return getEntryCopy(index).isModNode; }

private:
    std::vector<Entry> entries;
};
} // namespace scriptnode::dll
