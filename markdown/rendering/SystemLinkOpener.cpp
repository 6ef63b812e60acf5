#include "markdown/parser/MarkdownParser.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"

namespace mivo
{
namespace
{
// Web links of pages open in the desktop's browser: the process launcher is above the parser.
const bool systemOpenerInstalled = []
{
    MarkdownParser::DefaultLinkResolver::systemOpener = [](const juce::String& url) { return ProcessLauncher::openWithXdgOpen(url); };
    return true;
}();
} // namespace
} // namespace mivo
