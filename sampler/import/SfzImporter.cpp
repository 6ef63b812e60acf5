/*
 * Reads an SFZ text into a tree of control, global, group and region sections and turns it into a
 * sample map. importSfzFile runs the three stages in order: parsing line by line, copying outer
 * opcodes down into the regions, then converting the regions of the first global. During parsing,
 * currentTarget is the section that receives opcodes and root the top of its tree; together with
 * the parents' child lists they keep the sections alive. Errors leave as an SfzParsingError
 * exception, so there is no partial map to return.
 */
#include "sampler/import/SfzImporter.h"

#include "sampler/SamplePropertyIds.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/text/RegexHelpers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace mivo
{
namespace
{
// In the order of the Opcode enumeration.
const char* const opcodeNames[SfzImporter::numOpcodes] = {
    "sample", "lokey", "hikey", "lovel", "hivel", "offset", "end", "loop_mode",
    "loop_start", "loop_end", "tune", "pitch_keycenter", "volume", "group_volume", "pan",
    "group_label", "key", "default_path", "lorand", "hirand", "seq_length", "seq_position",
};

// The identifiers are made once and shared by the opcode sets of the sections. The index is not
// checked here, so callers pass one from 0 to numOpcodes - 1.
const juce::Identifier& opcodeId (int index)
{
    static const juce::Array<juce::Identifier> ids = [] {
        juce::Array<juce::Identifier> a;
        for (auto* n : opcodeNames)
            a.add (juce::Identifier (n));
        return a;
    }();

    return ids.getReference (index);
}

bool isLeadingWhitespace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

juce::String trimLeadingWhitespace (const juce::String& s)
{
    auto p = s.getCharPointer();

    while (! p.isEmpty() && isLeadingWhitespace (*p))
        ++p;

    return juce::String (p);
}

/** Lines split at LF, CR and CRLF; a text ending with a break gets one more, empty, line. */
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
        {
            lines.add (juce::String (lineStart, p));
            break;
        }

        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, p));
            ++p;

            // CR and LF together count as one break, so the line numbers in error messages match
            // those of a text editor.
            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
            continue;
        }

        ++p;
    }

    return lines;
}

juce::String toForwardSlashes (const juce::String& s)
{
    return s.replace ("\\", "/");
}

/** The bytes of an SFZ file as text: UTF-8 when they are, otherwise Latin-1, which older
    editors write; never a failure, so sample names with accents still load. */
juce::String bytesToText (const juce::MemoryBlock& data)
{
    auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    // A UTF-8 byte order mark would otherwise stay in front of the first header, and the
    // startsWith test in handleLine would miss it.
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (CheckedText::isValidUTF8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    juce::String result;
    // A Latin-1 character takes at most two bytes in JUCE's UTF-8 strings, so the buffer need not
    // grow.
    result.preallocateBytes (size * 2);

    // Latin-1 byte values equal their Unicode code points: 0xe9 becomes U+00E9. The cast to uint8
    // comes first because a plain char above 0x7f may be negative.
    for (size_t i = 0; i < size; ++i)
        result << juce::String::charToString ((juce::juce_wchar) (juce::uint8) bytes[i]);

    return result;
}
} // namespace

//==============================================================================
SfzImporter::SfzOpcodeTarget::SfzOpcodeTarget (Kind k, SfzOpcodeTarget* p) : kind (k), parent (p)
{
    // The parent's list holds a reference to the section, so a section with a parent lives as long
    // as the parent keeps it.
    if (p != nullptr)
        p->children.add (this);
}

SfzImporter::SfzOpcodeTarget::~SfzOpcodeTarget()
{
    masterReference.clear();
}

// Looks at the section's own opcodes only. A void result means not set, which callers tell apart
// from a stored 0; outer values show up in a region once applyInheritance has copied them.
juce::var SfzImporter::SfzOpcodeTarget::getOpcode (Opcode index) const
{
    if (index < 0 || index >= numOpcodes)
        return {};

    if (auto* v = opcodes.getVarPointer (opcodeId (index)))
        return *v;

    return {};
}

// The search starts with the section itself, so a group asked for its parent group returns itself.
// handleHeader relies on this to find the right parent from whichever section is current.
SfzImporter::SfzOpcodeTarget* SfzImporter::SfzOpcodeTarget::findParentOfKind (Kind k)
{
    // The depth is at most four (control, global, group, region).
    for (auto* s = this; s != nullptr; s = s->getParent())
        if (s->kind == k)
            return s;

    return nullptr;
}

SfzImporter::SfzOpcodeTarget* SfzImporter::SfzOpcodeTarget::findParentControl() { return findParentOfKind (Kind::Control); }
SfzImporter::SfzOpcodeTarget* SfzImporter::SfzOpcodeTarget::findParentGlobal() { return findParentOfKind (Kind::Global); }
SfzImporter::SfzOpcodeTarget* SfzImporter::SfzOpcodeTarget::findParentGroup() { return findParentOfKind (Kind::Group); }

// Depth first, in file order: from a control root this gives the first global below it, from a
// global root the root itself.
SfzImporter::SfzOpcodeTarget* SfzImporter::SfzOpcodeTarget::findFirstGlobal()
{
    if (kind == Kind::Global)
        return this;

    for (auto* c : children)
        if (auto* g = c->findFirstGlobal())
            return g;

    return nullptr;
}

// Example: default_path "Samples\Piano" and sample "C4.wav" give "Samples/Piano/C4.wav". With no
// default_path the added "/" is cut off again at the end, leaving "C4.wav", so the result can be
// taken relative to the SFZ file's folder.
juce::String SfzImporter::SfzOpcodeTarget::getSamplePath() const
{
    auto p = toForwardSlashes (getOpcode (default_path).toString());

    if (p.isEmpty() || ! p.endsWithChar ('/'))
        p << "/";

    auto s = toForwardSlashes (getOpcode (sample).toString());

    if (s.startsWithChar ('/'))
        s = s.substring (1);

    p << s;

    if (p.startsWithChar ('/'))
        p = p.substring (1);

    return p;
}

// A random range wins over a sequence. lorand 0.25 and hirand 0.5 span a quarter, so 0.25 * 4 + 1
// gives group 2; seq_length 4 with seq_position 3 gives group 3. The result 0 means that the
// region has no group of its own.
int SfzImporter::SfzOpcodeTarget::getRRGroup() const
{
    const double lo = getOpcode (lorand).isVoid() ? 0.0 : (double) getOpcode (lorand);
    const double hi = getOpcode (hirand).isVoid() ? 0.0 : (double) getOpcode (hirand);

    double group = 0.0;

    if (lo < hi)
        group = std::nearbyint (lo * (1.0 / (hi - lo))) + 1.0;
    else if ((int) getOpcode (seq_length) != 0)
        group = (double) (int) getOpcode (seq_position);

    // Groups count from 1: zero, negative or non-finite groups fall back to the SFZ group's
    // position, and the count stays within what the sampler keeps per-group state for.
    if (! std::isfinite (group) || group < 1.0)
        return 0;

    return (int) juce::jmin (group, (double) maxRoundRobinGroups);
}

//==============================================================================
SfzImporter::SfzImporter (const juce::File& sfzFile) : file (sfzFile) {}

SfzImporter::~SfzImporter()
{
    currentTarget = nullptr;
    root = nullptr;
}

juce::String SfzImporter::getOpcodeName (int index)
{
    return juce::isPositiveAndBelow (index, (int) numOpcodes) ? juce::String (opcodeNames[index]) : juce::String();
}

int SfzImporter::getOpcodeIndex (const juce::String& name)
{
    for (int i = 0; i < numOpcodes; ++i)
        if (name == opcodeNames[i])
            return i;

    return -1;
}

// Throws, so callers need no return after it. The line number is that of the line last read, or 0
// before the first.
void SfzImporter::fail (const juce::String& message) const
{
    throw SfzParsingError { lineNumber, message };
}

// Reads as far as it can and does not fail: " 12.7" gives 12, "-6dB" gives -6, and "abc" or an
// empty text gives 0.
int SfzImporter::parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && isLeadingWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 v = 0;

    while (*p >= '0' && *p <= '9')
    {
        // Saturate instead of overflowing; the exact value no longer matters past 32 bits.
        if (v <= (juce::int64) std::numeric_limits<int>::max() + 1)
            v = v * 10 + (int) (*p - '0');

        ++p;
    }

    // The sign comes before the clamping, so "-2147483648" is kept exactly, while "99999999999"
    // ends at 2147483647.
    if (negative)
        v = -v;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), v);
}

double SfzImporter::parseLeadingDouble (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && isLeadingWhitespace (*p))
        ++p;

    // Only the plain decimal form: sign, digits, one point, an exponent; no "inf", "nan" or hex.
    auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto start = p;
    int numDigits = 0;

    if (*p == '-' || *p == '+')
        ++p;

    for (; isDigit (*p); ++p)
        ++numDigits;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++numDigits;

    if (numDigits == 0)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        // q looks ahead, and p follows only when the exponent has a digit: "1e3" gives 1000, while
        // "1e" and "1e+x" give 1.
        auto q = p + 1;

        if (*q == '-' || *q == '+')
            ++q;

        if (isDigit (*q))
        {
            while (isDigit (*q))
                ++q;

            p = q;
        }
    }

    // JUCE reads it in the C locale whatever the host set.
    const auto v = juce::String (start, p).getDoubleValue();
    // A text such as "1e999" overflows to infinity and counts as 0, which keeps non-finite values
    // out of the opcodes.
    return std::isfinite (v) ? v : 0.0;
}

// Takes a number or a note name. The names start with C-2 at 0, so "C3" is 60 and "c#3" is 61. A
// name that is not in the table, such as "E#3", gives -1.
int SfzImporter::getNoteNumber (const juce::String& text)
{
    if (! matchesRegex ("[A-Ga-g]#?-?[0-9]", text))
        return parseLeadingInteger (text);

    static const juce::StringArray noteNames = [] {
        const char* const pitchClasses[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        juce::StringArray names;

        // 127 names: note 127 (G8) has none.
        for (int note = 0; note < 127; ++note)
            names.add (juce::String (pitchClasses[note % 12]) + juce::String (note / 12 - 2));

        return names;
    }();

    const auto upper = text.toUpperCase();

    for (int note = 0; note < noteNames.size(); ++note)
        if (upper.contains (noteNames[note]))
            return note;

    return -1;
}

// The type of the result follows the opcode: paths and labels are text, lorand and hirand doubles,
// the other opcodes integers. convertToSampleMap relies on the volumes being integers when it adds
// them.
juce::var SfzImporter::parseOpcodeValue (Opcode index, const juce::String& text)
{
    switch (index)
    {
        case sample:
        case default_path:
            return toForwardSlashes (text);

        case group_label:
            return text;

        case lokey:
        case hikey:
        case pitch_keycenter:
        case key:
            return getNoteNumber (text);

        case loop_mode:
            return text == "loop_continuous" ? 1 : 0;

        case lorand:
        case hirand:
            return parseLeadingDouble (text);

        case lovel:
        case hivel:
        case offset:
        case end:
        case loop_start:
        case loop_end:
        case tune:
        case volume:
        case group_volume:
        case pan:
        case seq_length:
        case seq_position:
            return parseLeadingInteger (text);

        case numOpcodes:
        default:
            break;
    }

    return {};
}

//==============================================================================
void SfzImporter::parseSfzFile()
{
    lineNumber = 0;

    if (! file.existsAsFile())
        fail ("SFZ file not found: " + file.getFullPathName());

    // Checked before anything is allocated for the content.
    if (file.getSize() > maxFileSize)
        fail ("SFZ file too large (" + juce::String (file.getSize()) + " bytes, at most " + juce::String (maxFileSize) + ")");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        fail ("Can't read the SFZ file " + file.getFullPathName());

    // The file may have grown between the size query and the read, so the loaded size is tested
    // too.
    if ((juce::int64) data.getSize() > maxFileSize)
        fail ("SFZ file too large");

    parseSfzText (bytesToText (data));
}

void SfzImporter::parseSfzText (const juce::String& text)
{
    lineNumber = 0;
    numSections = 0;
    currentTarget = nullptr;
    root = nullptr;

    const auto lines = splitLines (text);

    for (int i = 0; i < lines.size(); ++i)
        handleLine (lines[i], i, lines.size());
}

void SfzImporter::handleLine (const juce::String& rawLine, int lineIndex, int numLines)
{
    auto line = trimLeadingWhitespace (rawLine);
    const auto commentStart = line.indexOf ("//");

    if (commentStart >= 0)
        line = line.substring (0, commentStart);

    ++lineNumber;

    if (line.trim().isEmpty())
        return;

    static const std::pair<const char*, SfzOpcodeTarget::Kind> headers[] = {
        { "<control>", SfzOpcodeTarget::Kind::Control },
        { "<global>", SfzOpcodeTarget::Kind::Global },
        { "<group>", SfzOpcodeTarget::Kind::Group },
        { "<region>", SfzOpcodeTarget::Kind::Region },
    };

    for (auto& h : headers)
    {
        if (line.startsWith (h.first))
        {
            handleHeader (h.second, lineIndex, numLines);
            break;
        }
    }

    // Runs for header lines as well, since opcodes may follow the header on the same line; the
    // section they belong to must exist by then.
    handleOpcodes (line);
}

// A section without a parent is the top of a tree and becomes the root. Replacing the root also
// gives up its hold on the former tree.
void SfzImporter::setCurrent (SfzOpcodeTarget* newCurrent)
{
    currentTarget = newCurrent;

    if (currentTarget != nullptr && currentTarget->getParent() == nullptr)
        root = currentTarget;
}

SfzImporter::SfzOpcodeTarget* SfzImporter::createSection (SfzOpcodeTarget::Kind kind, SfzOpcodeTarget* parent)
{
    // Counted before the allocation, so a file with a huge number of headers stops at the limit
    // instead of using up memory.
    if (++numSections > maxNumSections)
        fail ("Too many sections (at most " + juce::String (maxNumSections) + ")");

    SfzOpcodeTarget::Ptr s;

    switch (kind)
    {
        case SfzOpcodeTarget::Kind::Control: s = new Control (parent); break;
        case SfzOpcodeTarget::Kind::Global:  s = new Global (parent); break;
        case SfzOpcodeTarget::Kind::Group:   s = new Group (parent); break;
        case SfzOpcodeTarget::Kind::Region:  s = new Region (parent); break;
    }

    // A parentless section is kept alive by becoming current (and the root) right away.
    auto* raw = s.get();
    setCurrent (raw);
    return raw;
}

void SfzImporter::handleHeader (SfzOpcodeTarget::Kind kind, int lineIndex, int numLines)
{
    using Kind = SfzOpcodeTarget::Kind;

    switch (kind)
    {
        case Kind::Control:
            // A control section starts a new tree; the globals that follow hang below it.
            createSection (Kind::Control, nullptr);
            break;

        case Kind::Global:
        {
            SfzOpcodeTarget* parent = nullptr;

            if (currentTarget != nullptr)
                parent = currentTarget->findParentControl();

            createSection (Kind::Global, parent);
            break;
        }

        case Kind::Group:
        {
            // A group needs a global above it, so a missing one is made without opcodes.
            // createSection makes it current, which is how the search below finds it.
            if (currentTarget == nullptr)
                createSection (Kind::Global, nullptr);
            else if (currentTarget->getKind() == Kind::Control)
                createSection (Kind::Global, currentTarget.get()); // "<control>" then "<group>": the control stays above

            auto* global = currentTarget->findParentGlobal();

            if (global == nullptr)
                fail ("no valid parent for group");

            currentTarget = global;

            // Judged by position alone: a group header on the last line is refused. A final line
            // break is enough to pass, as splitLines then adds an empty line.
            if (lineIndex >= numLines - 1)
                fail ("Empty Group");

            auto* group = static_cast<Group*> (createSection (Kind::Group, global));
            // The constructor has already added the group to the list, so the first one reads
            // "Group 1". A group_label opcode can replace this text.
            group->label = "Group " + juce::String (global->children.size());
            break;
        }

        case Kind::Region:
        {
            // A text may start with a region: its header alone builds a global, "Group 1" and the
            // region. Later regions then find that group through findParentGroup.
            if (currentTarget == nullptr || currentTarget->getKind() == Kind::Control)
            {
                auto* parentControl = currentTarget != nullptr ? currentTarget.get() : nullptr;
                auto* global = createSection (Kind::Global, parentControl);
                auto* group = static_cast<Group*> (createSection (Kind::Group, global));
                group->label = "Group 1";
            }

            auto* group = currentTarget->findParentGroup();

            if (group == nullptr)
                fail ("No Group for region");

            currentTarget = group;
            createSection (Kind::Region, group);
            break;
        }
    }
}

void SfzImporter::handleOpcodes (const juce::String& line)
{
    const auto closing = line.indexOfChar ('>');
    const auto text = closing >= 0 ? line.substring (closing + 1) : line;

    // Only the space separates; joining tokens without "=" lets sample names contain spaces. The
    // pieces are joined once at the end, so a line of many pieces costs linear time.
    std::vector<juce::StringArray> pieces;

    // Example: "sample=Grand Piano.wav key=60" splits into three tokens and joins to "sample=Grand
    // Piano.wav" and "key=60". Blank tokens are skipped, so runs of spaces shrink to one.
    for (auto& t : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (t.trim().isEmpty())
            continue;

        if (! t.containsChar ('='))
        {
            if (pieces.empty())
                fail ("Invalid token!");

            pieces.back().add (t);
            continue;
        }

        pieces.emplace_back();
        pieces.back().add (t);
    }

    juce::StringArray tokens;

    for (auto& p : pieces)
        tokens.add (p.joinIntoString (" "));

    for (auto& token : tokens)
    {
        // Exactly one "=" is allowed per opcode. The test comes before the name lookup, so a
        // malformed unknown opcode fails as well.
        const auto parts = juce::StringArray::fromTokens (token, "=", "");

        if (parts.size() != 2)
            fail ("No opcode found");

        const auto index = getOpcodeIndex (parts[0]);

        // Opcodes outside the table are skipped without an error, so files using more of SFZ can
        // still load.
        if (index < 0)
            continue;

        // The label is a field of the group and not an opcode value, so it is neither stored in
        // the set nor inherited; outside a group it is an error.
        if (index == group_label)
        {
            auto* group = currentTarget != nullptr && currentTarget->getKind() == SfzOpcodeTarget::Kind::Group
                              ? static_cast<Group*> (currentTarget.get())
                              : nullptr;

            if (group == nullptr)
                throw SfzParsingError { 0, "type mismatch" };

            group->label = parts[1];
            continue;
        }

        if (currentTarget == nullptr)
            fail ("No Region for opcode");

        currentTarget->opcodes.set (opcodeId (index), parseOpcodeValue ((Opcode) index, parts[1]));
    }
}

//==============================================================================
void SfzImporter::applyInheritance()
{
    if (currentTarget == nullptr)
        return;

    auto* control = currentTarget->findParentControl();

    // The global of the last section, and the one the conversion takes (the first below the root):
    // they differ when a control holds several globals, and the converted regions must inherit too.
    juce::Array<SfzOpcodeTarget*> globals;
    globals.add (currentTarget->findParentGlobal());

    if (root != nullptr)
        globals.addIfNotAlreadyThere (root->findFirstGlobal());

    for (auto* global : globals)
    {
        if (global == nullptr)
            continue;

        for (auto* group : global->children)
        {
            for (auto* region : group->children)
            {
                if (region->getKind() != SfzOpcodeTarget::Kind::Region)
                    throw SfzParsingError { 0, "type mismatch" };

                // From the inside out, and filling gaps only, so the nearest section wins: with
                // lovel 10 in the global and 40 in the group, a region without lovel gets 40.
                // Running it again changes nothing.
                for (auto* outer : { (SfzOpcodeTarget*) group, global, control })
                {
                    if (outer == nullptr)
                        continue;

                    for (auto& nv : outer->opcodes)
                        if (! region->opcodes.contains (nv.name))
                            region->opcodes.set (nv.name, nv.value);
                }
            }
        }
    }
}

// The order matters: getSamplePath and getRRGroup look at a region's own opcodes, so a
// default_path from the control section reaches them only after applyInheritance.
juce::ValueTree SfzImporter::importSfzFile()
{
    parseSfzFile();
    applyInheritance();
    return convertToSampleMap();
}

juce::ValueTree SfzImporter::convertToSampleMap()
{
    namespace sp = SamplePropertyIds;

    auto* global = root != nullptr ? root->findFirstGlobal() : nullptr;

    // An empty file, or one with a control section only, has nothing to convert.
    if (global == nullptr)
        fail ("No <global>, <group> or <region> section found");

    juce::ValueTree map ("samplemap");
    map.setProperty ("RelativePath", 0, nullptr);
    map.setProperty (sp::FileName, file.getFullPathName(), nullptr);
    map.setProperty ("SaveMode", 1, nullptr);

    const auto folder = file.getParentDirectory();
    int rrAmount = 0;
    int sampleCounter = 0;

    for (int n = 0; n < global->children.size(); ++n)
    {
        auto* group = global->children[n].get();
        // Counts from 1 and serves as the round-robin group of regions that name none; groups past
        // the limit share the last number.
        const int groupPosition = juce::jmin (n + 1, (int) maxRoundRobinGroups);
        rrAmount = juce::jmax (rrAmount, groupPosition);

        for (auto* region : group->children)
        {
            if (region->getKind() != SfzOpcodeTarget::Kind::Region)
                throw SfzParsingError { 0, "type mismatch" };

            juce::ValueTree s ("sample");
            s.setProperty (sp::ID, ++sampleCounter, nullptr);
            // The full velocity range is the default; lovel and hivel overwrite it in the loop
            // below.
            s.setProperty (sp::LoVel, 0, nullptr);
            s.setProperty (sp::HiVel, 127, nullptr);

            for (int i = 0; i < numOpcodes; ++i)
            {
                const auto v = region->getOpcode ((Opcode) i);

                if (i == group_label || v.isVoid())
                    continue;

                switch (i)
                {
                    case sample:
                    {
                        // Relative to the SFZ file's folder; ".." may name a sibling folder. A
                        // leading "~" would make JUCE take the text as a home path: keep it a name.
                        auto path = region->getSamplePath();

                        if (path.startsWithChar ('~'))
                            path = "./" + path;

                        s.setProperty (sp::FileName, folder.getChildFile (path).getFullPathName(), nullptr);
                        break;
                    }
                    case lokey:           s.setProperty (sp::LoKey, v, nullptr); break;
                    case hikey:           s.setProperty (sp::HiKey, v, nullptr); break;
                    case lovel:           s.setProperty (sp::LoVel, v, nullptr); break;
                    case hivel:           s.setProperty (sp::HiVel, v, nullptr); break;
                    case offset:          s.setProperty (sp::SampleStart, v, nullptr); break;
                    case end:             s.setProperty (sp::SampleEnd, v, nullptr); break;
                    case loop_mode:       s.setProperty (sp::LoopEnabled, v, nullptr); break;
                    case loop_start:      s.setProperty (sp::LoopStart, v, nullptr); break;
                    case loop_end:        s.setProperty (sp::LoopEnd, v, nullptr); break;
                    case tune:            s.setProperty (sp::Pitch, v, nullptr); break;
                    case pitch_keycenter: s.setProperty (sp::Root, v, nullptr); break;
                    case volume:          s.setProperty (sp::Volume, v, nullptr); break;
                    case pan:             s.setProperty (sp::Pan, v, nullptr); break;
                    // Comes after lokey, hikey and pitch_keycenter in the enumeration and so
                    // overrides them: key=60 with lokey=48 still gives LoKey 60.
                    case key:
                        s.setProperty (sp::Root, v, nullptr);
                        s.setProperty (sp::LoKey, v, nullptr);
                        s.setProperty (sp::HiKey, v, nullptr);
                        break;
                    // default_path, the random and sequence opcodes and group_volume have no
                    // property of their own; getSamplePath, getRRGroup and the code below use
                    // them.
                    default:
                        break;
                }
            }

            // Has to follow the loop, because it adds to the Volume written there: volume -6 with
            // group_volume 2 gives -4, and a missing volume counts as 0.
            const auto groupVolume = region->getOpcode (group_volume);

            if (! groupVolume.isVoid())
            {
                // Both integers, so the sum cannot overflow a 64-bit intermediate.
                const auto sum = (juce::int64) (int) s.getProperty (sp::Volume, 0) + (juce::int64) (int) groupVolume;
                s.setProperty (sp::Volume, (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                               (juce::int64) std::numeric_limits<int>::max(), sum),
                               nullptr);
            }

            const auto rrGroup = region->getRRGroup();

            if (rrGroup != 0)
            {
                s.setProperty (sp::RRGroup, rrGroup, nullptr);
                // A region's group can exceed the number of SFZ groups: seq_length 5 and
                // seq_position 5 in a file with one group give an amount of 5.
                rrAmount = juce::jmax (rrAmount, rrGroup);
            }
            else
            {
                s.setProperty (sp::RRGroup, groupPosition, nullptr);
            }

            map.appendChild (s, nullptr);
        }
    }

    // At least 1, even for a global without groups.
    map.setProperty ("RRGroupAmount", juce::jmax (1, rrAmount), nullptr);
    return map;
}
} // namespace mivo
