#pragma once

#include "pools/PoolReference.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace mivo
{
class MainController;
class FileHandlerBase;

/** The type-independent part of a pool: its file handler, its type and its embedded-data provider.
    The typed pools implement the entry operations. */
class PoolBase
{
public:
    class DataProvider;

    PoolBase(MainController* mc, FileHandlerBase* handler);
    virtual ~PoolBase();

    virtual int getNumLoadedFiles() const = 0;

    /** An empty reference when the index is out of range. */
    virtual PoolReference getReference(int index) const = 0;

    virtual void clearData() = 0;

    /** The metadata object of the entry with that reference. */
    virtual juce::var getAdditionalData(PoolReference reference) const = 0;

    virtual juce::StringArray getTextDataForId(int index) const = 0;

    /** Encodes one entry through the data provider's compressor. */
    virtual void writeItemToOutput(juce::OutputStream& output, PoolReference reference) = 0;

    virtual juce::Identifier getFileTypeName() const = 0;

    DataProvider* getDataProvider() const noexcept { return dataProvider.get(); }

    /** Takes ownership; the previous provider goes unless it is the same object. */
    void setDataProvider(DataProvider* newProvider);

    SubDirectoryType getFileType() const noexcept { return fileType; }
    void setUseSharedCache() noexcept { useSharedCache = true; }
    bool isUsingSharedCache() const noexcept { return useSharedCache; }

    FileHandlerBase* getFileHandler() const noexcept { return fileHandler; }
    MainController* getMainController() const noexcept { return mainController; }

protected:
    SubDirectoryType fileType = SubDirectoryType::NoSubDirectory;
    bool useSharedCache = false;

private:
    MainController* const mainController;
    FileHandlerBase* const fileHandler;
    std::unique_ptr<DataProvider> dataProvider;

    JUCE_DECLARE_NON_COPYABLE(PoolBase)
};
} // namespace mivo
