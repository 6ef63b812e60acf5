#include "scripting/objects/ScriptExpansionReference.h"

#include "controller/MainController.h"
#include "pools/PoolCollection.h"
#include "toolkit/SafePaths.h"
#include "pools/expansion/ExpansionHandler.h"
#include "presets/UserPresetIO.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/objects/ScriptFile.h"
#include "toolkit/text/CheckedText.h"

namespace mivo::ScriptingObjects
{
namespace
{
constexpr const char* deletedMessage = "Expansion was deleted";
} // namespace

struct ScriptExpansionReference::Wrapper
{
    static ScriptExpansionReference& self(ApiClass* o) { return *static_cast<ScriptExpansionReference*>(o); }
};

ScriptExpansionReference::ScriptExpansionReference(ScriptEngineOwner* owner, MainController* controller, Expansion* e)
    : ConstScriptingObject(owner, 0), mc(controller), expansion(e), wasSet(e != nullptr)
{
    using W = Wrapper;
    using juce::var;

    addFunction0("getSampleMapList", [](ApiClass* a) -> var { return W::self(a).getSampleMapList(); });
    addFunction0("getImageList", [](ApiClass* a) -> var { return W::self(a).getImageList(); });
    addFunction0("getAudioFileList", [](ApiClass* a) -> var { return W::self(a).getAudioFileList(); });
    addFunction0("getMidiFileList", [](ApiClass* a) -> var { return W::self(a).getMidiFileList(); });
    addFunction0("getDataFileList", [](ApiClass* a) -> var { return W::self(a).getDataFileList(); });
    addFunction0("getUserPresetList", [](ApiClass* a) -> var { return W::self(a).getUserPresetList(); });
    addFunction0("getProperties", [](ApiClass* a) -> var { return W::self(a).getProperties(); });
    addFunction1("loadDataFile", [](ApiClass* a, var path) -> var { return W::self(a).loadDataFile(path.toString()); });
    addFunction2("writeDataFile", [](ApiClass* a, var path, var data) -> var { return W::self(a).writeDataFile(path.toString(), data); });
    addFunction0("getRootFolder", [](ApiClass* a) -> var { return W::self(a).getRootFolder(); });
    addFunction0("getExpansionType", [](ApiClass* a) -> var { return W::self(a).getExpansionType(); });
    addFunction1("getWildcardReference", [](ApiClass* a, var path) -> var { return W::self(a).getWildcardReference(path.toString()); });
    addFunction1("setSampleFolder", [](ApiClass* a, var folder) -> var { return W::self(a).setSampleFolder(folder); });
    addFunction0("getSampleFolder", [](ApiClass* a) -> var { return W::self(a).getSampleFolder(); });
    addFunction0("rebuildUserPresets", [](ApiClass* a) -> var { return W::self(a).rebuildUserPresets(); });
    addFunction1("setAllowDuplicateSamples", [](ApiClass* a, var flag) -> var {
        W::self(a).setAllowDuplicateSamples((bool) flag);
        return var::undefined();
    });
    addFunction0("unloadExpansion", [](ApiClass* a) -> var {
        W::self(a).unloadExpansion();
        return var::undefined();
    });
}

ScriptExpansionReference::~ScriptExpansionReference() = default;

Expansion* ScriptExpansionReference::getOrReport() const
{
    auto* e = expansion.get();

    if (e == nullptr)
        reportScriptError(deletedMessage);

    return e;
}

juce::var ScriptExpansionReference::listPool(int type, bool refresh) const
{
    auto* e = getOrReport();

    if (e == nullptr)
        return juce::var::undefined();

    juce::Array<juce::var> list;
    auto* pools = e->getPoolCollection();
    auto* pool = pools != nullptr ? pools->getPool(toSubDirectoryType(type)) : nullptr;

    if (pool == nullptr)
        return list;

    if (refresh)
    {
        if (type == FileHandlerBase::Images)
            pools->getImagePool()->loadAllFilesInFolder();
        else if (type == FileHandlerBase::AudioFiles)
            pools->getAudioSampleBufferPool()->loadAllFilesInFolder();
    }

    for (int i = 0; i < pool->getNumLoadedFiles(); ++i)
    {
        auto text = pool->getReference(i).getReferenceString();

        if (type == FileHandlerBase::SampleMaps)
            text = text.upToFirstOccurrenceOf(".xml", false, false);

        list.add(text);
    }

    return list;
}

juce::var ScriptExpansionReference::getSampleMapList() const { return listPool(FileHandlerBase::SampleMaps, false); }
juce::var ScriptExpansionReference::getImageList() const { return listPool(FileHandlerBase::Images, true); }
juce::var ScriptExpansionReference::getAudioFileList() const { return listPool(FileHandlerBase::AudioFiles, true); }
juce::var ScriptExpansionReference::getMidiFileList() const { return listPool(FileHandlerBase::MidiFiles, false); }
juce::var ScriptExpansionReference::getDataFileList() const { return listPool(FileHandlerBase::AdditionalSourceCode, false); }

juce::var ScriptExpansionReference::getUserPresetList() const
{
    auto* e = getOrReport();

    if (e == nullptr)
        return juce::var::undefined();

    juce::Array<juce::var> list;

    for (const auto& path : UserPresetIO::getRelativePresetPaths(e->getSubDirectory(FileHandlerBase::UserPresets)))
        list.add(path);

    return list;
}

juce::var ScriptExpansionReference::getProperties() const
{
    if (auto* e = expansion.get())
        return e->getPropertiesAsObject();

    return juce::var::undefined();
}

juce::File ScriptExpansionReference::getDataFile(const juce::String& relativePath) const
{
    auto* e = expansion.get();

    if (e == nullptr || relativePath.isEmpty())
        return {};

    return SafePaths::getChildFileInside(e->getSubDirectory(FileHandlerBase::AdditionalSourceCode), relativePath);
}

juce::var ScriptExpansionReference::loadDataFile(const juce::String& relativePath) const
{
    const auto file = getDataFile(relativePath);

    if (! file.existsAsFile())
        return juce::var::undefined();

    // Any JSON value, as writeDataFile writes any value; a file with no value in it (empty or
    // blank) holds none.
    juce::String text;
    juce::var result;

    if (CheckedText::readTextFile(file, text).failed() || CheckedText::parseJsonValue(text, result).failed())
        return juce::var::undefined();

    return result;
}

bool ScriptExpansionReference::writeDataFile(const juce::String& relativePath, const juce::var& data) const
{
    const auto file = getDataFile(relativePath);

    // Missing folders are not made for a script.
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;

    return FileHandlerBase::replaceTextFile(file, juce::JSON::toString(data, false, 15));
}

juce::var ScriptExpansionReference::getRootFolder() const
{
    if (auto* e = getOrReport())
        return juce::var(new ScriptFile(getScriptProcessor(), e->getRootFolder()));

    return juce::var::undefined();
}

int ScriptExpansionReference::getExpansionType() const
{
    if (auto* e = expansion.get())
        return e->getExpansionType();

    return -1;
}

juce::String ScriptExpansionReference::getWildcardReference(const juce::String& relativePath) const
{
    if (auto* e = expansion.get())
        return e->getWildcard() + relativePath;

    return {};
}

bool ScriptExpansionReference::setSampleFolder(const juce::var& folder) const
{
    auto* e = expansion.get();
    auto* f = ScriptFile::fromVar(folder);

    if (e == nullptr || f == nullptr)
        return false;

    const auto target = f->file;

    // Nothing can be redirected to a folder that is not there.
    if (! target.isDirectory())
    {
        reportScriptError(target.getFullPathName() + " is not an existing directory");
        return false;
    }

    if (target == e->getSubDirectory(FileHandlerBase::Samples))
        return false;

    FileHandlerBase::createLinkFile(e->getRootFolder().getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples)), target);
    e->checkSubDirectories();
    return true;
}

juce::var ScriptExpansionReference::getSampleFolder() const
{
    if (auto* e = getOrReport())
        return juce::var(new ScriptFile(getScriptProcessor(), e->getSubDirectory(FileHandlerBase::Samples)));

    return juce::var::undefined();
}

bool ScriptExpansionReference::rebuildUserPresets() const
{
    // A folder expansion keeps its presets as files: there is nothing packed to rebuild.
    return false;
}

void ScriptExpansionReference::setAllowDuplicateSamples(bool shouldAllow) const
{
    auto* e = expansion.get();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return;

    // The samplers take the pool that is there; one made now keeps the flag for them.
    if (pools->getSamplePool() == nullptr)
        pools->setSamplePool(std::make_unique<ModulatorSamplerSoundPool>(mc, e));

    if (auto* pool = dynamic_cast<ModulatorSamplerSoundPool*>(pools->getSamplePool()))
        pool->setAllowDuplicateSamples(shouldAllow);
}

void ScriptExpansionReference::unloadExpansion() const
{
    auto* e = expansion.get();
    auto* handler = mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr;

    if (e != nullptr && handler != nullptr)
        handler->unloadExpansion(e);
}
} // namespace mivo::ScriptingObjects
