#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

// Identifiers of the settings files and of their keys. Types, defaults, choices and checks
// of each key are in controller/settings/SettingsKeyTable.h.
//
// Inline variables: one instance for the whole process, made before any static object of a
// unit that includes this header. Keys of equal text in different groups ("Description" of the
// project and of an expansion) are the same pooled identifier and compare equal.
#define MIVO_IDENTIFIER(name) inline const juce::Identifier name = ::mivo::IdentifierTable::get(#name);

namespace mivo
{
/** Identifiers of the settings files, in declaration order. */
namespace SettingFileIds
{
MIVO_IDENTIFIER (ProjectSettings)
MIVO_IDENTIFIER (UserSettings)
MIVO_IDENTIFIER (CompilerSettings)
MIVO_IDENTIFIER (GeneralSettings)
MIVO_IDENTIFIER (ExpansionSettings)
MIVO_IDENTIFIER (AudioSettings)
MIVO_IDENTIFIER (MidiSettings)
MIVO_IDENTIFIER (ScriptingSettings)
MIVO_IDENTIFIER (OtherSettings)
MIVO_IDENTIFIER (DocSettings)
MIVO_IDENTIFIER (SnexWorkbenchSettings)
} // namespace SettingFileIds

/** Keys of "ProjectSettings" (declaration order; the file order is the key table's). */
namespace ProjectSettingIds
{
MIVO_IDENTIFIER (Name)
MIVO_IDENTIFIER (Version)
MIVO_IDENTIFIER (Description)
MIVO_IDENTIFIER (BundleIdentifier)
MIVO_IDENTIFIER (PluginCode)
MIVO_IDENTIFIER (EmbedAudioFiles)
MIVO_IDENTIFIER (EmbedImageFiles)
MIVO_IDENTIFIER (SupportFullDynamicsMLAC)
MIVO_IDENTIFIER (AdditionalDspLibraries)
MIVO_IDENTIFIER (OSXStaticLibs)
MIVO_IDENTIFIER (WindowsStaticLibFolder)
MIVO_IDENTIFIER (ExtraDefinitionsWindows)
MIVO_IDENTIFIER (ExtraDefinitionsOSX)
MIVO_IDENTIFIER (ExtraDefinitionsIOS)
MIVO_IDENTIFIER (ExtraDefinitionsLinux)
MIVO_IDENTIFIER (AppGroupID)
MIVO_IDENTIFIER (RedirectSampleFolder)
MIVO_IDENTIFIER (AAXCategoryFX)
MIVO_IDENTIFIER (VST3Category)
MIVO_IDENTIFIER (SupportMonoFX)
MIVO_IDENTIFIER (EnableSoundGeneratorsFX)
MIVO_IDENTIFIER (EnableMidiInputFX)
MIVO_IDENTIFIER (EnableMidiOut)
MIVO_IDENTIFIER (EnableGlobalPreprocessor)
MIVO_IDENTIFIER (UseRawFrontend)
MIVO_IDENTIFIER (VST3Support)
MIVO_IDENTIFIER (ExpansionType)
MIVO_IDENTIFIER (LinkExpansionsToProject)
MIVO_IDENTIFIER (ReadOnlyFactoryPresets)
MIVO_IDENTIFIER (ForceStereoOutput)
MIVO_IDENTIFIER (AdminPermissions)
MIVO_IDENTIFIER (EmbedUserPresets)
MIVO_IDENTIFIER (OverwriteOldUserPresets)
MIVO_IDENTIFIER (UseGlobalAppDataFolderWindows)
MIVO_IDENTIFIER (UseGlobalAppDataFolderMacOS)
MIVO_IDENTIFIER (DefaultUserPreset)
} // namespace ProjectSettingIds

/** Keys of "CompilerSettings". */
namespace CompilerSettingIds
{
MIVO_IDENTIFIER (MivoPath)
MIVO_IDENTIFIER (VisualStudioVersion)
MIVO_IDENTIFIER (UseIPP)
MIVO_IDENTIFIER (LegacyCPUSupport)
MIVO_IDENTIFIER (RebuildPoolFiles)
MIVO_IDENTIFIER (Support32BitMacOS)
MIVO_IDENTIFIER (CustomNodePath)
MIVO_IDENTIFIER (FaustPath)
MIVO_IDENTIFIER (FaustExternalEditor)
MIVO_IDENTIFIER (EnableLoris)
} // namespace CompilerSettingIds

/** Identity keys of "ExpansionSettings". */
namespace ExpansionSettingIds
{
MIVO_IDENTIFIER (UUID)
MIVO_IDENTIFIER (Tags)
MIVO_IDENTIFIER (Description)
} // namespace ExpansionSettingIds

/** Keys of "UserSettings" (the developer's company data). */
namespace UserSettingIds
{
MIVO_IDENTIFIER (Company)
MIVO_IDENTIFIER (CompanyCode)
MIVO_IDENTIFIER (CompanyURL)
MIVO_IDENTIFIER (CompanyCopyright)
MIVO_IDENTIFIER (TeamDevelopmentID)
} // namespace UserSettingIds

/** Keys of "ScriptingSettings" (declaration order). */
namespace ScriptingSettingIds
{
MIVO_IDENTIFIER (EnableCallstack)
MIVO_IDENTIFIER (GlobalScriptPath)
MIVO_IDENTIFIER (CompileTimeout)
MIVO_IDENTIFIER (CodeFontSize)
MIVO_IDENTIFIER (EnableOptimizations)
MIVO_IDENTIFIER (EnableDebugMode)
MIVO_IDENTIFIER (SaveConnectedFilesOnCompile)
MIVO_IDENTIFIER (EnableMousePositioning)
} // namespace ScriptingSettingIds

/** Keys of "OtherSettings" (declaration order). */
namespace OtherSettingIds
{
MIVO_IDENTIFIER (GlobalSamplePath)
MIVO_IDENTIFIER (UseOpenGL)
MIVO_IDENTIFIER (EnableShaderLineNumbers)
MIVO_IDENTIFIER (EnableAutosave)
MIVO_IDENTIFIER (AutosaveInterval)
MIVO_IDENTIFIER (AudioThreadGuardEnabled)
MIVO_IDENTIFIER (ExternalEditorPath)
MIVO_IDENTIFIER (AutoShowWorkspace)
} // namespace OtherSettingIds

/** Keys of "DocSettings". */
namespace DocumentationSettingIds
{
MIVO_IDENTIFIER (DocRepository)
MIVO_IDENTIFIER (RefreshOnStartup)
} // namespace DocumentationSettingIds

/** Keys of "AudioSettings"; their values come from the audio driver. */
namespace AudioSettingIds
{
MIVO_IDENTIFIER (Driver)
MIVO_IDENTIFIER (Device)
MIVO_IDENTIFIER (Output)
MIVO_IDENTIFIER (Samplerate)
MIVO_IDENTIFIER (BufferSize)
} // namespace AudioSettingIds

/** Keys of "MidiSettings"; their values come from the audio driver. */
namespace MidiSettingIds
{
MIVO_IDENTIFIER (MidiInput)
MIVO_IDENTIFIER (MidiChannels)
} // namespace MidiSettingIds

/** Keys of "SnexWorkbenchSettings". */
namespace SnexWorkbenchSettingIds
{
MIVO_IDENTIFIER (PlayOnRecompile)
MIVO_IDENTIFIER (AddFade)
} // namespace SnexWorkbenchSettingIds

/** The kinds of expansions a project uses: the choices of "ExpansionType", in this order. */
namespace ExpansionTypeNames
{
inline const juce::String disabled { "Disabled" };
inline const juce::String filesOnly { "FilesOnly" };
inline const juce::String full { "Full" };
inline const juce::String custom { "Custom" };

inline juce::StringArray getAll()
{
    return { disabled, filesOnly, full, custom };
}
} // namespace ExpansionTypeNames

} // namespace mivo

#undef MIVO_IDENTIFIER
