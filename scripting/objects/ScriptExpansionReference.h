#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
class Expansion;
class MainController;

namespace ScriptingObjects
{
/** One expansion pack as scripts see it ("Expansion"): its file lists, its properties, JSON
    data files inside its "AdditionalSourceCode" folder, wildcard references into it and its
    sample folder.

    The expansion is held weakly: once it is gone the lists report "Expansion was deleted" and
    every function answers its fallback. Data files and sample folders from scripts never lead
    outside the expansion: a path that leaves the data folder reads and writes nothing.
*/
class ScriptExpansionReference : public ConstScriptingObject
{
public:
    ScriptExpansionReference(ScriptEngineOwner* owner, MainController* mc, Expansion* expansion);
    ~ScriptExpansionReference() override;

    juce::Identifier getObjectName() const override { return "Expansion"; }
    bool objectExists() const override { return expansion != nullptr; }
    bool objectDeleted() const override { return wasSet && expansion == nullptr; }

    Expansion* getExpansion() const { return expansion.get(); }

    juce::var getSampleMapList() const;
    juce::var getImageList() const;
    juce::var getAudioFileList() const;
    juce::var getMidiFileList() const;
    juce::var getDataFileList() const;
    juce::var getUserPresetList() const;
    juce::var getProperties() const;

    juce::var loadDataFile(const juce::String& relativePath) const;
    bool writeDataFile(const juce::String& relativePath, const juce::var& data) const;

    juce::var getRootFolder() const;
    int getExpansionType() const;
    juce::String getWildcardReference(const juce::String& relativePath) const;

    /** Redirects the samples through a link file; false when nothing changes (the folder is the
        current one or does not exist). */
    bool setSampleFolder(const juce::var& folder) const;
    juce::var getSampleFolder() const;
    bool rebuildUserPresets() const;
    void setAllowDuplicateSamples(bool shouldAllow) const;
    void unloadExpansion() const;

    /** The data file a script path names inside the expansion, or an empty file when it leaves
        the data folder (or the expansion is gone). */
    juce::File getDataFile(const juce::String& relativePath) const;

private:
    struct Wrapper;

    /** The expansion, or null after reporting that it was deleted. */
    Expansion* getOrReport() const;
    juce::var listPool(int subDirectoryType, bool refresh) const;

    MainController* const mc;
    juce::WeakReference<Expansion> expansion;
    const bool wasSet;
};
} // namespace ScriptingObjects
} // namespace mivo
