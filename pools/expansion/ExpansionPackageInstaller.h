#pragma once

#include "codec/MlacArchiver.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace mivo
{
/** Installs one expansion package (see ExpansionPackage) into an expansion folder and a sample
    folder. Packages come from downloads: the whole archive is extracted into a hidden folder beside
    the expansion first, and only a complete extraction is moved into place, so a broken or cut
    package leaves nothing behind. No entry lands outside the two target folders.

    install() runs on one worker thread; the progress getters may be called from any thread.
*/
class ExpansionPackageInstaller : private mlac::MlacArchiver::Listener
{
public:
    struct Request
    {
        juce::File package;
        /** The expansion's folder: a new folder, or the folder of the expansion to update. */
        juce::File expansionRoot;
        /** Where the samples go; empty: the expansion's own samples folder (or where it redirects). */
        juce::File sampleFolder;
        /** Extract 24-bit packages with normalised chunks, which keeps their full dynamics. */
        bool fullDynamics = false;
    };

    /** The thread whose exit request stops the installation; may be null. */
    explicit ExpansionPackageInstaller(juce::Thread* threadToPoll = nullptr);
    ~ExpansionPackageInstaller() override;

    /** Extracts, checks and moves the package into place; the failure carries the reason. */
    juce::Result install(const Request& request);

    /** The "ExpansionInfo" tree of a package's header: XML (the element itself or one below the root)
        or a binary value tree with such a child, as the sample export reads an info file. An invalid
        tree when there is none; a failure when the header cannot be read. */
    static juce::Result readInfo(const juce::File& header, juce::ValueTree& info);

    /** The folder the samples of a request go to. */
    static juce::File getSampleTarget(const Request& request);

    /** Progress of the current sample (0 to 1) and of the whole package. */
    double getProgress() const noexcept { return progress.load(); }
    double getTotalProgress() const noexcept { return totalProgress.load(); }

    /** The last status line of the extraction. */
    juce::String getStatusMessage() const;

private:
    void logStatusMessage(const juce::String& message) override;
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String& message) override;

    juce::Result placeFiles(const juce::File& staging, const Request& request, const juce::ValueTree& info);
    void setStatus(const juce::String& message);

    juce::Thread* const thread;
    std::atomic<double> progress { 0.0 }, totalProgress { 0.0 };
    double partProgressValue = 0.0, totalProgressValue = 0.0;
    juce::String criticalError;

    mutable juce::CriticalSection statusLock;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE(ExpansionPackageInstaller)
};
} // namespace mivo
