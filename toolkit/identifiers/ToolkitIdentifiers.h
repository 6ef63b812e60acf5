#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

// Fixed keys under which the toolkit's users store and look up named values.
//
// They are inline variables: one instance for the whole process, made during static
// initialisation before any static object of a unit that includes this header, so other
// static initialisers may use them safely. JUCE pools identifier texts, so a constant also
// equals any identifier made later from the same text.
#define MIVO_IDENTIFIER(name) inline const juce::Identifier name = ::mivo::IdentifierTable::get(#name);

namespace mivo
{
/** Keys of the markdown style record. The last one makes the style use its own bold font
    instead of the bold variant of its text font.
*/
namespace MarkdownStyleIds
{
MIVO_IDENTIFIER (Font)
MIVO_IDENTIFIER (BoldFont)
MIVO_IDENTIFIER (FontSize)
MIVO_IDENTIFIER (bgColour)
MIVO_IDENTIFIER (codeBgColour)
MIVO_IDENTIFIER (linkBgColour)
MIVO_IDENTIFIER (textColour)
MIVO_IDENTIFIER (codeColour)
MIVO_IDENTIFIER (linkColour)
MIVO_IDENTIFIER (headlineColour)
MIVO_IDENTIFIER (tableBgColour)
MIVO_IDENTIFIER (tableHeaderBgColour)
MIVO_IDENTIFIER (tableLineColour)
MIVO_IDENTIFIER (UseSpecialBoldFont)
} // namespace MarkdownStyleIds

/** Property keys of the entries of the markdown documentation database. */
namespace MarkdownLinkIds
{
MIVO_IDENTIFIER (URL)
MIVO_IDENTIFIER (LinkType)
MIVO_IDENTIFIER (Content)
MIVO_IDENTIFIER (Data)
MIVO_IDENTIFIER (FilePath)
} // namespace MarkdownLinkIds

/** Keys of the code editor's settings object. "FixWeirdTab" is read by no code. */
namespace CodeEditorSettingIds
{
MIVO_IDENTIFIER (MapWidth)
MIVO_IDENTIFIER (EnableMap)
MIVO_IDENTIFIER (LineBreaks)
MIVO_IDENTIFIER (EnableHover)
MIVO_IDENTIFIER (AutoAutocomplete)
MIVO_IDENTIFIER (FixWeirdTab)
} // namespace CodeEditorSettingIds

/** Command identifiers of the code editor's keyboard shortcuts. */
namespace CodeEditorShortcutIds
{
MIVO_IDENTIFIER (show_fold_map)
MIVO_IDENTIFIER (show_autocomplete)
MIVO_IDENTIFIER (goto_definition)
MIVO_IDENTIFIER (goto_file)
MIVO_IDENTIFIER (show_search)
MIVO_IDENTIFIER (show_full_search)
MIVO_IDENTIFIER (breakpoint_resume)
MIVO_IDENTIFIER (show_search_replace)
MIVO_IDENTIFIER (add_autocomplete_template)
MIVO_IDENTIFIER (clear_autocomplete_templates)
MIVO_IDENTIFIER (select_token)
MIVO_IDENTIFIER (comment_line)
MIVO_IDENTIFIER (goto_undo)
MIVO_IDENTIFIER (goto_redo)
} // namespace CodeEditorShortcutIds

/** Property keys of the ring-buffer display objects. "Active" is read by no code. */
namespace RingBufferPropertyIds
{
MIVO_IDENTIFIER (BufferLength)
MIVO_IDENTIFIER (NumChannels)
MIVO_IDENTIFIER (Active)
} // namespace RingBufferPropertyIds
} // namespace mivo

#undef MIVO_IDENTIFIER
