/*
 * Runs the whole way from a library file to a processed block. A prebuilt library is copied into
 * the product's dll folder, loaded as a ProjectDll and wrapped in a DynamicLibraryHostFactory,
 * which fills OpaqueNodes; these are prepared, process a block and give their objects back at the
 * end of their scope. The error record of the library doubles as a counter of its live objects,
 * which shows whether they were released. Libraries that cannot be used go through the same
 * factory and have to answer with defaults.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/core/ProjectDll.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::dll;

namespace
{
juce::File builtLibrary (const juce::String& variant)
{
    return juce::File (MIVO_TEST_PROJECT_LIBRARIES).getChildFile ("project_" + variant + ".so");
}

/** Copies a library built for the tests into the product's "dll" folder. */
juce::File install (const juce::String& variant, const juce::String& asName = {})
{
    auto folder = ProjectDll::getProductLibraryFolder();
    folder.createDirectory();
    auto target = folder.getChildFile ((asName.isEmpty() ? "project_" + variant : asName) + ".so");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE (builtLibrary (variant).copyFileTo (target));
    return target;
}

/** A node nobody initialised: every factory that refuses must leave it like this. */
void expectUntouched (const OpaqueNode& n)
{
    EXPECT_FALSE (n.hasObject());
    EXPECT_FALSE (n.canBePolyphonic);

    for (int t = 0; t < OpaqueNode::NumDataTypes; ++t)
        EXPECT_EQ (n.getNumDataObjects (t), 0);
}
} // namespace

TEST (ProjectLibrary, ALibraryInTheProductFolderListsAndInitialisesItsNodes)
{
    install ("complete");
    auto dll = ProjectDll::loadFromProductFolder ("project_complete");
    // Stops here with the reason from the loader, since every later check would only see the
    // defaults of an unusable library.
    ASSERT_TRUE (dll->isUsable()) << dll->getErrorMessage();

    DynamicLibraryHostFactory f (dll);
    EXPECT_EQ (f.getNumNodes(), 2);
    EXPECT_EQ (f.getNodeId (0), "gain_half");
    EXPECT_EQ (f.getNodeId (1), "invert");
    EXPECT_EQ (f.getNodeId (2), "");
    EXPECT_FALSE (f.isModulationNode (0));
    EXPECT_TRUE (f.isModulationNode (1));
    EXPECT_EQ (f.getNodeTag (1), 101);
    EXPECT_EQ (f.getNumDataObjects (1, 0), 1);
    EXPECT_TRUE (f.isExternalNode (0));

    {
        // The nodes live in an inner scope that ends before the count is read again. The factory
        // and the library are declared outside it, so the library is still loaded when the objects
        // are destroyed.
        OpaqueNode half, invert;
        ASSERT_TRUE (f.initOpaqueNode (&half, 0, true));
        // Polyphony is requested for both nodes, but the library offers it only for the first, and
        // that answer decides.
        ASSERT_TRUE (f.initOpaqueNode (&invert, 1, true));
        EXPECT_TRUE (half.canBePolyphonic);
        EXPECT_FALSE (invert.canBePolyphonic);
        EXPECT_EQ (invert.getNumDataObjects (0), 1);

        // Only the node that can be polyphonic is registered as such.
        EXPECT_TRUE (NodeFlagRegistry::hasFlag ("gain_half", NodeFlagRegistry::Flags::IsPolyphonic));
        EXPECT_FALSE (NodeFlagRegistry::hasFlag ("invert", NodeFlagRegistry::Flags::IsPolyphonic));
        EXPECT_EQ (f.getError().actual, 2) << "two live objects in the library";

        PrepareSpecs ps;
        ps.sampleRate = 48000.0;
        ps.blockSize = 8;
        ps.numChannels = 1;
        half.prepare (ps);
        invert.prepare (ps);

        float samples[8] = { 1, 2, 3, 4, -1, -2, -3, -4 };
        float* channels[1] = { samples };
        ProcessDataDyn d (channels, 8, 1);

        {
            mivo::test::RealtimeGuard guard;
            // Both nodes work in place on the same block, so the second one gets the output of the
            // first.
            half.process (d);
            invert.process (d);
            EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
        }

        // 1 is halved to 0.5 and flipped to -0.5; -4 becomes -2 and then 2.
        EXPECT_FLOAT_EQ (samples[0], -0.5f);
        EXPECT_FLOAT_EQ (samples[7], 2.0f);

        // An index the library does not have touches nothing.
        OpaqueNode other;
        EXPECT_FALSE (f.initOpaqueNode (&other, 2, false));
        expectUntouched (other);
    }

    // The nodes gave their objects back to the library.
    EXPECT_EQ (f.getError().actual, 0);
    EXPECT_EQ (f.getError().error, 3u);
}

TEST (ProjectLibrary, LibrariesThatCannotBeUsedAnswerWithDefaults)
{
    install ("missing_entry");
    install ("wrong_version");
    // This library is complete and usable, so a refusal can only be due to where it lies.
    auto outside = builtLibrary ("complete");

    // A link in the folder that points outside it.
    auto folder = ProjectDll::getProductLibraryFolder();
    folder.createDirectory();
    auto link = folder.getChildFile ("linked.so");
    // The name "linked" is a plain one, so the loader has to look at where the link leads. The
    // second argument replaces a link left by an earlier run.
    outside.createSymbolicLink (link, true);

    // Pairs a loaded library with a part of the message it should give, so each case is refused
    // for its own reason and not for just any.
    struct Case
    {
        ProjectDll::Ptr dll;
        const char* errorPart;
    };

    const Case cases[] = {
        { ProjectDll::loadFromProductFolder ("project_missing_entry"), "mivo_setHook" },
        { ProjectDll::loadFromProductFolder ("project_wrong_version"), "version 7" },
        { ProjectDll::loadFromProductFolder ("nothing_here"), "does not exist" },
        { ProjectDll::loadFromProductFolder (outside.getFullPathName()), "only from the dll folder" },
        { ProjectDll::loadFromProductFolder ("../project_complete"), "only from the dll folder" },
        { ProjectDll::loadFromProductFolder ("linked"), "only from the dll folder" },
        { ProjectDll::loadFromProductFolder (""), "only from the dll folder" },
        { new ProjectDll (outside.getParentDirectory(), "project_complete"), "" },
    };

    // Only the first seven cases are refused; the eighth is usable and is checked after the loop.
    for (int i = 0; i < 7; ++i)
    {
        const auto& c = cases[i];
        EXPECT_FALSE (c.dll->isUsable()) << i;
        EXPECT_TRUE (c.dll->getErrorMessage().contains (c.errorPart)) << i << ": " << c.dll->getErrorMessage();

        DynamicLibraryHostFactory f (c.dll);
        EXPECT_EQ (f.getNumNodes(), 0);
        EXPECT_EQ (f.getNodeId (0), "");
        EXPECT_EQ (f.getNumDataObjects (0, 0), 0);
        EXPECT_FALSE (f.isModulationNode (0));
        // The default tag is -1, since 0 could be a real tag.
        EXPECT_EQ (f.getNodeTag (0), -1);
        EXPECT_EQ (f.getError(), Error {});
        EXPECT_FALSE (f.isExternalNode (0));
        // These two have no result to check: they only have to return although there is no library
        // function to call.
        f.clearError();
        f.setHook (3);

        OpaqueNode n;
        EXPECT_FALSE (f.initOpaqueNode (&n, 0, true));
        expectUntouched (n);
    }

    // The class itself loads from any folder it is given; the product's loader gives only its own.
    EXPECT_TRUE (cases[7].dll->isUsable()) << cases[7].dll->getErrorMessage();
    // A factory without a library behaves like one whose library is unusable, so callers need no
    // null check of their own.
    DynamicLibraryHostFactory none (nullptr);
    EXPECT_EQ (none.getNumNodes(), 0);
}
