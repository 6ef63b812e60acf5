#include "tests/scripting/dsp/DspModuleRig.h"

#include "controller/logging/DebugLogger.h"
#include "scripting/dsp/DspLibraryLoader.h"
#include "scripting/dsp/DynamicDspFactory.h"
#include "scripting/dsp/MivoCoreDspFactory.h"
#include "scripting/processor/ScriptProcessorRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::StringArray coreModules { "delay", "smoother", "smoothed_gainer", "stereo", "sine", "noise",
                                      "allpass", "ms_encoder", "peak_meter", "additive_synth", "glitch_creator", "biquad" };

juce::StringArray toStrings(const juce::var& list)
{
    juce::StringArray s;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            s.add(v.toString());

    return s;
}

/** A script processor whose onInit is the given code. */
struct LibraryScript
{
    explicit LibraryScript(const juce::String& onInit) { result = rig.compile(scriptText(onInit)); }

    juce::String error() const { return withoutPosition(result.r); }
    juce::var get(const char* name) const { return rig.get(name); }

    ScriptRig rig;
    JavascriptProcessor::SnippetResult result { juce::Result::ok(), 0 };
};
} // namespace

/** The product's "dll" folder, empty before and removed after each test; nothing else holds the
    library registry meanwhile, so every test starts with a fresh one. */
struct DspLibraryFolder : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(DspFactoryRegistry::exists()) << "a registry outlived its test";
        folder.deleteRecursively();
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Puts a copy of a built test library into the folder under name. */
    void install(const juce::String& name, const char* builtLibrary = MIVO_TEST_DSP_LIBRARY)
    {
        folder.createDirectory();
        ASSERT_TRUE(juce::File(builtLibrary).copyFileTo(folder.getChildFile(name + ".so")));
    }

    DynamicDspFactory* load(DspFactoryRegistry& registry, const juce::String& name, const juce::String& args = {})
    {
        return dynamic_cast<DynamicDspFactory*>(registry->getFactory(name, args));
    }

    const juce::File folder = DspFactory::Handler::getLibraryFolder();
};

TEST_F(DspLibraryFolder, TheCoreLibraryListsItsTwelveModules)
{
    LibraryScript s("var core = Libraries.load(\"core\", \"\");"
                    "var names = core.getModuleList();"
                    "var code = core.getErrorCode();"
                    "var same = Libraries.load(\"core\", \"x\");"
                    "var gainer = core.createModule(\"smoothed_gainer\");"
                    "var text = Libraries.list();");
    ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();

    EXPECT_EQ(toStrings(s.get("names")), coreModules);
    EXPECT_EQ((int) s.get("code"), 0);
    EXPECT_EQ(s.get("same").getObject(), s.get("core").getObject());
    EXPECT_EQ(dynamic_cast<DspFactory*>(s.get("core").getObject())->getProcessor(), s.rig.processor);
    EXPECT_NE(dynamic_cast<DspInstance*>(s.get("gainer").getObject()), nullptr);
    EXPECT_EQ(s.get("text").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \n");

    // Every module of the list is created, and answers for its own name.
    for (const auto& name : coreModules)
    {
        ModuleRig rig(name);
        ASSERT_NE(rig.instance, nullptr) << name;
        EXPECT_EQ(rig.instance->moduleName, name);
        EXPECT_TRUE(rig.instance->getInfo().startsWith("Name: " + name + "\n"));
    }

    LibraryScript nope("Libraries.load(\"core\", \"\").createModule(\"nope\");");
    EXPECT_EQ(nope.error(), "The module nope wasn't found in the Library.");
}

TEST_F(DspLibraryFolder, AMissingLibraryKeepsErrorCodeTwoAndIsListed)
{
    LibraryScript s("var foo = Libraries.load(\"foo\", \"\");"
                    "var code = foo.getErrorCode();"
                    "var names = foo.getModuleList();"
                    "var again = Libraries.load(\"foo\", \"\");"
                    "var text = Libraries.list();"
                    "var missing = foo.MissingLibrary;");
    ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();
    EXPECT_EQ((int) s.get("code"), 2);
    EXPECT_EQ((int) s.get("missing"), 2);
    EXPECT_TRUE(s.get("names").isVoid());
    EXPECT_EQ(s.get("again").getObject(), s.get("foo").getObject());
    EXPECT_EQ(s.get("text").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \nfoo");

    auto* foo = dynamic_cast<DspFactory*>(s.get("foo").getObject());
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(thrownBy([&] { foo->createModule("gain"); }), "Library is not correctly loaded. Error code: 2");

    // The file appearing later changes nothing: a failed library is not tried again.
    install("foo");
    EXPECT_EQ(s.rig.processor->getScriptEngine()->execute("var code2 = Libraries.load(\"foo\", \"\").getErrorCode();", true).getErrorMessage(), "");
    EXPECT_EQ((int) s.get("code2"), 2);
}

TEST_F(DspLibraryFolder, ErrorCodesOfLoadingAndOfInitialise)
{
    struct Case
    {
        const char* name;
        const char* args;
        const char* install; // built library to install, "text" for a file that is none, null for nothing
        int code;
    };

    const Case cases[] = {
        { "good", "", MIVO_TEST_DSP_LIBRARY, 0 },
        { "uninitialised", "code:1", MIVO_TEST_DSP_LIBRARY, 1 },
        { "versioned", "code:4", MIVO_TEST_DSP_LIBRARY, 4 },
        { "own_code", "code:17", MIVO_TEST_DSP_LIBRARY, 17 },
        { "missing", "", nullptr, 2 },
        { "garbage", "", "text", 3 },
        { "no-initialise", "", MIVO_TEST_DSP_LIBRARY_WITHOUT_INITIALISE, 3 },
    };

    {
        // No folder at all.
        DspFactoryRegistry registry;
        EXPECT_EQ(load(registry, "good")->getErrorCode(), 2);
        EXPECT_TRUE(load(registry, "good")->getModuleList().isVoid());
    }

    folder.createDirectory();

    for (const auto& c : cases)
    {
        if (c.install != nullptr && juce::String(c.install) == "text")
            folder.getChildFile(juce::String(c.name) + ".so").replaceWithText("no library");
        else if (c.install != nullptr)
            install(c.name, c.install);
    }

    DspFactoryRegistry registry;

    for (const auto& c : cases)
    {
        auto* lib = load(registry, c.name, c.args);
        ASSERT_NE(lib, nullptr) << c.name;
        EXPECT_EQ(lib->getErrorCode(), c.code) << c.name;
        EXPECT_EQ(lib->getId().toString(), c.name);

        const auto created = thrownBy([&] { lib->createModule("gain"); });
        EXPECT_EQ(created, c.code == 0 ? juce::String() : "Library is not correctly loaded. Error code: " + juce::String(c.code)) << c.name;
    }

    EXPECT_EQ(toStrings(load(registry, "good")->getModuleList()), juce::StringArray({ "gain", "constants" }));
    EXPECT_EQ(thrownBy([&] { load(registry, "garbage")->getModuleList(); }), "getModuleList not implemented in Dynamic Library garbage");
}

TEST_F(DspLibraryFolder, OnlyPlainNamesReachTheFolder)
{
    // A working library outside the folder, one level up and behind a link inside it.
    folder.createDirectory();
    const auto outside = folder.getParentDirectory().getChildFile("outside.so");
    ASSERT_TRUE(juce::File(MIVO_TEST_DSP_LIBRARY).copyFileTo(outside));
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("linked.so"), true));

    DspFactoryRegistry registry;

    for (const char* name : { "../outside", "dll/../outside", "/tmp/outside", "a.b", "with space", "", "linked", "..", "~" })
        EXPECT_EQ(load(registry, name)->getErrorCode(), 2) << name;

    for (const char* name : { "Good_1", "good-2", "A" })
        EXPECT_TRUE(DynamicDspFactory::isValidLibraryName(name)) << name;

    EXPECT_EQ(DynamicDspFactory::getLibraryFile(folder, "Good_1"), folder.getChildFile("Good_1.so"));
    EXPECT_EQ(DynamicDspFactory::getLibraryFile(folder, "../outside"), juce::File());
    EXPECT_EQ(DynamicDspFactory::getLibraryFile(folder, "linked"), juce::File());
    outside.deleteFile();
}

TEST_F(DspLibraryFolder, ExternalModulesProcessAndPublishTheirConstantsWithinBounds)
{
    install("external");
    LibraryScript s("var lib = Libraries.load(\"external\", \"\");"
                    "var gain = lib.createModule(\"gain\");"
                    "var c = lib.createModule(\"constants\");");
    ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();

    auto* engine = s.rig.processor->getScriptEngine();
    engine->getRootObject()->setProperty("b", makeBuffer(constant(8, 1.0f)));
    const auto r = engine->execute("gain.prepareToPlay(44100.0, 8);"
                                   "gain.setParameter(gain.Gain, 0.5);"
                                   "gain.processBlock(b);"
                                   "gain.setParameter(-1, 3.0);"
                                   "gain.setParameter(1, 3.0);"
                                   "var outside = gain.getParameter(-1);"
                                   "var calls = gain.getStringParameter(0);",
                                   true);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

    expectSamples(samplesOf(s.get("b")), constant(8, 0.5f), "external gain");
    EXPECT_TRUE(s.get("outside").isVoid());
    EXPECT_EQ(s.get("calls").toString(), "calls:0") << "no index outside the module's reached it";

    auto* gain = dynamic_cast<DspInstance*>(s.get("gain").getObject());
    const auto left = makeBuffer(constant(8, 1.0f)), right = makeBuffer(constant(8, -1.0f));
    const juce::var stereo(juce::Array<juce::var> { left, right });
    expectRealtimeSafe([&] { gain->processBlock(stereo); });
    expectSamples(samplesOf(right), constant(8, -0.5f), "external gain, right");

    // Names and texts are cut at 64 and 512 bytes, whatever length the module claims.
    auto* c = dynamic_cast<DspInstance*>(s.get("c").getObject());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getNumPublishedConstants(), 5);
    EXPECT_EQ(c->getConstantId(0), "Index");
    EXPECT_EQ(c->getConstantId(1), juce::String::repeatedString("N", 64));
    EXPECT_EQ((int) c->getConstantValue(1), 7);
    EXPECT_EQ(c->getConstantValue(2).toString(), juce::String::repeatedString("T", 512));
    EXPECT_EQ((double) c->getConstantValue(4), 0.25);

    // A buffer constant refers to the module's table, also after the module moved it.
    auto table = c->getConstantValue(3);
    expectSamples(samplesOf(table), constant(8, 0.125f), "table");
    c->prepareToPlay(44100.0, 16);
    expectSamples(samplesOf(table), constant(16, 0.5f), "moved table");

    // The instance gone, the constant no longer looks at the module's memory.
    ASSERT_TRUE(s.rig.processor->getScriptEngine()->execute("c = 0;", true).wasOk());
    EXPECT_EQ(samplesOf(table).size(), 0u);
}

TEST_F(DspLibraryFolder, UnloadingWaitsForTheModulesAndReloadingLoadsAgain)
{
    install("recompiled");
    DspFactoryRegistry registry;
    auto* lib = load(registry, "recompiled");
    ASSERT_EQ(lib->getErrorCode(), 0);

    auto module = lib->createModule("gain");
    EXPECT_EQ(lib->getNumLiveModules(), 1);
    EXPECT_EQ(thrownBy([&] { lib->unloadToRecompile(); }), "Can't unload the library recompiled while 1 of its modules is alive");
    EXPECT_FALSE(lib->isUnloaded());

    // The module still has its code.
    auto* instance = dynamic_cast<DspInstance*>(module.getObject());
    instance->prepareToPlay(44100.0, 4);
    instance->setParameter(0, 2.0);
    const auto b = makeBuffer(constant(4, 1.0f));
    instance->processBlock(b);
    expectSamples(samplesOf(b), constant(4, 2.0f), "module of a library that stayed loaded");

    module = juce::var();
    EXPECT_EQ(lib->getNumLiveModules(), 0);
    EXPECT_EQ(thrownBy([&] { lib->unloadToRecompile(); }), "");
    EXPECT_TRUE(lib->isUnloaded());
    EXPECT_EQ(thrownBy([&] { lib->createModule("gain"); }), "Can't load modules for \"unloaded for recompile\" Libraries");

    lib->reloadAfterRecompile();
    EXPECT_FALSE(lib->isUnloaded());
    EXPECT_EQ(lib->getErrorCode(), 0);
    EXPECT_EQ(thrownBy([&] { lib->createModule("gain"); }), "");

    // Through the script methods.
    LibraryScript s("var lib = Libraries.load(\"recompiled\", \"\");"
                    "var m = lib.createModule(\"gain\");"
                    "m = 0;"
                    "lib.unloadToRecompile();"
                    "var unloadedCode = lib.getErrorCode();");
    ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();
    EXPECT_EQ(withoutPosition(s.rig.processor->getScriptEngine()->execute("lib.createModule(\"gain\");", true)),
              "Can't load modules for \"unloaded for recompile\" Libraries");
}

TEST_F(DspLibraryFolder, AScriptHoldsTheRegistryFromItsFirstLibraryCallUntilItGoes)
{
    {
        LibraryScript s("var x = 1;");
        ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();
        EXPECT_FALSE(DspFactoryRegistry::exists()) << "no library asked for yet";

        auto* engine = s.rig.processor->getScriptEngine();
        ASSERT_TRUE(engine->execute("var text = Libraries.list();", true).wasOk());
        EXPECT_TRUE(DspFactoryRegistry::exists());
        EXPECT_EQ(s.get("text").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \n");

        ASSERT_TRUE(engine->execute("var core = Libraries.load(\"core\", \"\");", true).wasOk());
        EXPECT_NE(dynamic_cast<DspFactory*>(s.get("core").getObject()), nullptr);
    }

    EXPECT_FALSE(DspFactoryRegistry::exists());
}

TEST(DspLibraryRegistry, OneRegistryWhileAnyHolderLives)
{
    ASSERT_FALSE(DspFactoryRegistry::exists());
    DspFactory* firstCore = nullptr;

    {
        DspFactoryRegistry a;
        DspFactoryRegistry b;
        EXPECT_EQ(&a.get(), &b.get());
        EXPECT_EQ(a->getStaticLibraryNames(), juce::StringArray({ "core" }));
        firstCore = a->getFactory("core", "");
        EXPECT_EQ(b->getFactory("core", ""), firstCore);

        a->getFactory("left_behind", "");
        EXPECT_EQ(b->getDynamicLibraryNames(), juce::StringArray({ "left_behind" }));
    }

    EXPECT_FALSE(DspFactoryRegistry::exists());

    DspFactoryRegistry c;
    EXPECT_TRUE(DspFactoryRegistry::exists());
    EXPECT_TRUE(c->getDynamicLibraryNames().isEmpty()) << "a fresh registry";
    EXPECT_EQ(toStrings(c->getFactory("core", "")->getModuleList()), coreModules);

    // A loader without a processor offers no methods.
    DspFactory::LibraryLoader loader(nullptr);
    EXPECT_FALSE(loader.hasMethod("load"));
    EXPECT_FALSE(loader.hasMethod("list"));
}

TEST(DspLibraryRegistry, TheProductsStaticLibrariesAreTheRegisteredListOrTheCoreLibraryAlone)
{
    struct Renamed : MivoCoreDspFactory
    {
        juce::Identifier getId() const override { return "product"; }
    };

    ASSERT_FALSE(DspFactoryRegistry::exists());
    DspFactory::Handler::setStaticFactoryLister([](juce::ReferenceCountedArray<DspFactory>& list) {
        list.add(new Renamed());
        list.add(new MivoCoreDspFactory());
    });

    {
        DspFactoryRegistry r;
        EXPECT_EQ(r->getStaticLibraryNames(), juce::StringArray({ "product", "core" }));
        EXPECT_EQ(toStrings(r->getFactory("product", "")->getModuleList()), coreModules);
    }

    // Nothing registered (the engine alone): the built-in library, as the product lists it.
    DspFactory::Handler::setStaticFactoryLister(nullptr);
    DspFactoryRegistry r;
    EXPECT_EQ(r->getStaticLibraryNames(), juce::StringArray({ "core" }));
    EXPECT_TRUE(r->getDynamicLibraryNames().isEmpty());
}

TEST_F(DspLibraryFolder, InstancesReportToTheEngineDebugLogWhileItRecords)
{
    LibraryScript s("var g = Libraries.load(\"core\", \"\").createModule(\"smoothed_gainer\");"
                    "g.prepareToPlay(44100.0, 8);");
    ASSERT_TRUE(s.result.r.wasOk()) << s.result.r.getErrorMessage();

    auto& logger = s.rig.mc.getDebugLogger();
    logger.startLogging();

    auto* engine = s.rig.processor->getScriptEngine();
    Samples loud = constant(8, 0.5f);
    loud[3] = 40.0f;
    engine->getRootObject()->setProperty("a", makeBuffer(loud));
    engine->getRootObject()->setProperty("b", makeBuffer(constant(8, 0.5f)));
    engine->getRootObject()->setProperty("c", makeBuffer(constant(8, 0.5f)));
    ASSERT_TRUE(engine->execute("g.processBlock([a, b, c]);", true).wasOk());

    logger.flush();
    const auto text = logger.getLogFile().loadFileAsString();
    logger.stopLogging();

    EXPECT_TRUE(text.contains("smoothed_gainer::DspInstanceRendering`")) << text;
    EXPECT_TRUE(text.contains("ScriptFXRendering`")) << "three channels where two are expected\n" << text;
}
