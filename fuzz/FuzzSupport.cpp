#include "FuzzSupport.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/compression/DictionaryProviders.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace juce
{
// JUCE's Linux message loop step, as the plug-in client's message thread calls it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// The product's dictionaries, linked with the engine as read-only data (mivo_product_blocks).
#define MIVO_DECLARE_BLOB(name) extern "C" const char name##_start[]; extern "C" const char name##_end[];
MIVO_DECLARE_BLOB(mivo_embedded_dictionary0)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary1)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary2)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary3)
#undef MIVO_DECLARE_BLOB

namespace mivo::fuzz
{
namespace
{
std::string makePrivateHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/mivo-fuzz-home-XXXXXX";

    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();

    const auto tmp = pattern + "/tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);

    // Headless whatever the environment names: without DISPLAY JUCE reaches for display 0, and an
    // X server that some other program runs there for a while takes the process with it when it
    // goes (Xlib exits on a lost connection, which libFuzzer reports as the target exiting). No
    // server can have this name.
    setenv("DISPLAY", ":none", 1);
    return pattern;
}

std::string privateHome;

/** The headless controller: its own settings owner and driver, as the plug-in's processor is. */
struct HeadlessController : public MainController, public AudioProcessorDriver
{
    HeadlessController() : root(this, "Root") { createSettingsData(this); }

    ~HeadlessController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    ModulatorSynthChain root;
};

void removePrivateHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(privateHome, ignored);
}

/** Made once and never destroyed by exit(): JUCE's shutdown needs its own statics, which exit()
    may have destroyed already. The replay program shuts it down in order instead. */
struct Process
{
    Process()
    {
        privateHome = makePrivateHome();
        std::atexit(removePrivateHome);
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<MainController> controller, product;
    juce::AudioFormatManager audioFormats;
};

Process* process = nullptr;

Process& getProcess()
{
    if (process == nullptr)
        process = new Process();

    return *process;
}
} // namespace

void initialiseOnce()
{
    getProcess();
}

void shutdown()
{
    if (process == nullptr)
        return;

    process->product.reset();
    dispatchPendingMessages();
    process->controller.reset();
    process->audioFormats.clearFormats();
    dispatchPendingMessages();
    process->initialiser.reset();
    delete process;
    process = nullptr;
}

juce::AudioFormatManager& getSharedAudioFormats()
{
    return getProcess().audioFormats;
}

ScopedRunFolder::ScopedRunFolder()
    : folder(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                 .getChildFile("runs")
                 .getNonexistentChildFile("run", "", false))
{
    folder.createDirectory();
}

ScopedRunFolder::~ScopedRunFolder()
{
    folder.deleteRecursively();
}

void installProductDictionaries()
{
    static const auto installed = [] {
        const std::pair<const char*, const char*> blobs[] = {
            { mivo_embedded_dictionary0_start, mivo_embedded_dictionary0_end },
            { mivo_embedded_dictionary1_start, mivo_embedded_dictionary1_end },
            { mivo_embedded_dictionary2_start, mivo_embedded_dictionary2_end },
            { mivo_embedded_dictionary3_start, mivo_embedded_dictionary3_end },
        };
        const CompressionDictionaryKind kinds[] = { CompressionDictionaryKind::preset, CompressionDictionaryKind::javascript,
                                                    CompressionDictionaryKind::sampleMap, CompressionDictionaryKind::userPreset };

        // Kept where they lie: the store makes no copy.
        for (int k = 0; k < 4; ++k)
        {
            const auto r = CompressionDictionaries::setInPlace(kinds[k], blobs[k].first, (size_t) (blobs[k].second - blobs[k].first));

            if (r.failed())
                return r;
        }

        return juce::Result::ok();
    }();

    juce::ignoreUnused(installed);
}

void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

MainController& getSharedController()
{
    auto& process = getProcess();

    if (process.controller == nullptr)
    {
        process.controller = std::make_unique<HeadlessController>();
        dispatchPendingMessages();
    }

    return *process.controller;
}

std::unique_ptr<MainController>& detail::productControllerSlot()
{
    return getProcess().product;
}

void waitForLoadingThread()
{
    if (process == nullptr)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    for (auto* mc : { process->product.get(), process->controller.get() })
    {
        if (mc == nullptr)
            continue;

        auto& samples = mc->getSampleManager();

        while ((samples.getNumPendingFunctions() > 0 || samples.isPreloading()) && juce::Time::getMillisecondCounter() < deadline)
        {
            dispatchPendingMessages();
            juce::Thread::sleep(1);
        }
    }

    dispatchPendingMessages();
}

ModeInput splitMode(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    return { data[0], data + 1, size - 1 };
}

juce::String toText(const uint8_t* data, size_t size)
{
    // A copy as a file's text is read: aligned (UTF-16 text after a mode byte or a split) and with
    // a zero after the end, which JUCE's reader looks at when the text is only a byte-order mark.
    juce::MemoryBlock copy(size + 1, true);
    copy.copyFrom(data, 0, size);
    return juce::String::createStringFromData(copy.getData(), (int) juce::jmin(size, (size_t) std::numeric_limits<int>::max()));
}

void writeFile(const juce::File& file, const uint8_t* data, size_t size)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (size > 0)
        out.write(data, size);
}
} // namespace mivo::fuzz
