#pragma once

#include "controller/files/FileHandlerBase.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

/** A property the target checks: says which one failed before the abort the fuzzer reports. */
#define MIVO_FUZZ_CHECK(condition)                                                                                       \
    do                                                                                                                   \
    {                                                                                                                    \
        if (! (condition))                                                                                               \
        {                                                                                                                \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                                     \
            std::abort();                                                                                                \
        }                                                                                                                \
    } while (false)

namespace mivo
{
class MainController;
}

/** What every fuzz target shares: one private HOME per process, JUCE started once with the
    fuzzing thread as message thread, a folder per input and one headless controller that loaders
    needing a controller reuse. Used under libFuzzer and by the replay program alike. It needs the
    engine alone; the plug-in instance is in FuzzProductSupport.h. */
namespace mivo::fuzz
{
/** Starts JUCE and points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder, with no display; safe
    to call per input. */
void initialiseOnce();

/** Destroys the shared controllers and shuts JUCE down; for programs that end by returning from main. */
void shutdown();

/** A folder below the private HOME for one input, removed with everything in it when this dies. */
struct ScopedRunFolder
{
    ScopedRunFolder();
    ~ScopedRunFolder();

    juce::File folder;
};

/** A file handler whose root is a folder of the run (no controller), for pools and link files. */
struct RunFileHandler : public FileHandlerBase
{
    explicit RunFileHandler(const juce::File& rootFolder) : FileHandlerBase(nullptr), root(rootFolder) {}
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

/** Installs the product's compression dictionaries once, as the plug-in does at start. */
void installProductDictionaries();

/** Delivers the messages posted so far (async updates of the loaders), so none pile up between inputs. */
void dispatchPendingMessages();

/** A controller without product data, made on first use and kept: a bare root chain "Root", its
    own settings owner and audio driver (without a device manager), message boxes only logged. */
MainController& getSharedController();

/** Delivers messages until the loading threads of the shared controllers have run every call
    queued so far (10 s at most): no job of an input runs on into the next one, or into exit(),
    whose destroyed statics it would still use. */
void waitForLoadingThread();

/** An audio format manager of the process, empty until a target registers its formats; shut
    down with the shared controllers, before JUCE's leak counters of the formats are destroyed. */
juce::AudioFormatManager& getSharedAudioFormats();

/** An input whose first byte picks what the target does with the rest (0 for an empty input). */
struct ModeInput
{
    int mode = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

ModeInput splitMode(const uint8_t* data, size_t size);

/** The bytes as text, the way a text file is read (BOMs handled, UTF-8 otherwise). */
juce::String toText(const uint8_t* data, size_t size);

/** Writes the bytes into the file, replacing it. */
void writeFile(const juce::File& file, const uint8_t* data, size_t size);

namespace detail
{
/** Where the product support keeps its plug-in instance, so that shutdown() and
    waitForLoadingThread() reach it too (it is destroyed before the headless controller). */
std::unique_ptr<MainController>& productControllerSlot();
} // namespace detail
} // namespace mivo::fuzz
