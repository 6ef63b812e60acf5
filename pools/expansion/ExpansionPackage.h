#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** An expansion as one install package: a sample archive (".mr1" and its parts) whose header file
    is the expansion's info file (".mxi", an "Expansion" element around its "ExpansionInfo"), whose
    additional files are the expansion's files under their paths below its root ("SampleMaps/Kit.xml")
    and the plain files of its sample folder, and whose monolith entries are its samples. The
    metadata names the expansion ("Expansion", as the sample export writes it).

    Writing packs what an expansion folder holds; reading only looks at the metadata. Installing is
    ExpansionPackageInstaller's work.
*/
struct ExpansionPackage
{
    /** The name the extractor gives the header file in its target folder. */
    static constexpr const char* headerFileName = "header.dat";

    /** The expansion a package's metadata names ("Expansion", else "MxiName"); empty when the
        file is no package or names none. Reads only the metadata at the start of the file. */
    static juce::String getExpansionName(const juce::File& package);

    /** The same from metadata already read. */
    static juce::String getExpansionName(const juce::var& metadata);

    /** The sub-folders of an expansion a package carries as files below its root: every folder
        of the expansion but the samples folder, each with its trailing slash ("SampleMaps/"). */
    static juce::StringArray getPackedFolderNames();

    /** True for a file name with a monolith extension (".ch1" ... ".ch9"). */
    static bool isMonolithFile(const juce::File& f);

    /** Packs the expansion folder into the archive (and its parts beside it). The metadata object's
        keys are kept; "Expansion" and "MxiName" are set to the expansion's name. Fails with the
        reason, leaving no archive, when the folder is no expansion or a file cannot be packed. */
    static juce::Result write(const juce::File& expansionRoot, const juce::File& archive, const juce::var& metadata = {},
                              juce::int64 partSize = 1048576000);
};
} // namespace mivo
