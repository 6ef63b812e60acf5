// The names the module makes identifiers of while a host loads it and creates an instance, pooled
// before any other static initialiser of the module runs. Compiled into the VST3 module only.

#include "toolkit/identifiers/PooledIdentifiers.h"

#ifndef MIVO_PLUGIN_IDENTIFIERS_FILE
 #error "the build names the list of identifiers (cmake/Plugin.cmake)"
#endif

// The list as it is in the source tree, with a closing zero byte, in read-only data.
asm(".pushsection .rodata.mivo_plugin_identifiers, \"a\"\n"
    ".globl mivoPluginIdentifierNames\n"
    ".hidden mivoPluginIdentifierNames\n"
    ".globl mivoPluginIdentifierNamesEnd\n"
    ".hidden mivoPluginIdentifierNamesEnd\n"
    "mivoPluginIdentifierNames:\n"
    ".incbin \"" MIVO_PLUGIN_IDENTIFIERS_FILE "\"\n"
    "mivoPluginIdentifierNamesEnd:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" __attribute__((visibility("hidden"))) const char mivoPluginIdentifierNames[];
extern "C" __attribute__((visibility("hidden"))) const char mivoPluginIdentifierNamesEnd[];

namespace
{
// The lowest priority a program may use runs first: every other static identifier of the module
// (the unity files' name tables, JUCE's own) finds its name already pooled.
__attribute__((init_priority(101))) const mivo::PooledIdentifiers pluginIdentifiers {
    mivoPluginIdentifierNames, (size_t) (mivoPluginIdentifierNamesEnd - mivoPluginIdentifierNames)
};
} // namespace
