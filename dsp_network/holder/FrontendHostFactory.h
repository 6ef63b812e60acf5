#pragma once

#include "dsp_network/core/CompiledNodeFactory.h"
#include "dsp_network/network/NodeFactory.h"

#include <functional>
#include <memory>

namespace mivo
{
/** The node factory of the namespace "project": every network compiled into the plug-in is a
    node type "project.<id>". A network of a holder adds it last among its factories and also
    finds its own compiled replacement through it.

    The compiled networks come from the creator that the product registers at start-up (its
    static factory of compiled networks); without one the namespace is empty.
*/
class FrontendHostFactory : public scriptnode::NodeFactory
{
public:
    using StaticFactoryCreator = std::function<std::unique_ptr<scriptnode::dll::StaticLibraryHostFactory>()>;

    explicit FrontendHostFactory (scriptnode::DspNetwork* network);
    ~FrontendHostFactory() override;

    juce::Identifier getId() const override;

    /** The process-wide source of the compiled networks (replaces the previous one). */
    static void setStaticFactoryCreator (StaticFactoryCreator c);
    static bool hasStaticFactoryCreator();

    scriptnode::dll::StaticLibraryHostFactory* getCompiledFactory() const noexcept { return compiledFactory.get(); }

    /** The index of the compiled network with that id, or -1. */
    int getIndexOf (const juce::String& networkId) const;

    /** Turns the network's replacement into the compiled network of the same id and switches it on;
        false when the plug-in has no compiled network with that id. */
    bool initCompiledReplacement (scriptnode::DspNetwork& network);

private:
    scriptnode::NodeBase* createNodeForIndex (scriptnode::DspNetwork* n, juce::ValueTree d, int index) const;

    std::unique_ptr<scriptnode::dll::StaticLibraryHostFactory> compiledFactory;

    // The node list of the base class keeps plain function pointers; each of its entries finds
    // the factory it belongs to through the network and asks it for its index.
    friend struct ProjectNodeCreator;
};
} // namespace mivo
