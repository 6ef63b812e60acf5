#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** Reads one SFZ instrument file into a tree of sections and turns it into a "samplemap" tree.

    The text is plain data from outside: it is read with a size cap, every error is thrown as an
    SfzParsingError ("Line N: ...") and nothing of a partly read file is used. Only the opcodes of
    the table below are understood; every other opcode is ignored. Preprocessor lines ("#define",
    "#include") are not part of that subset and fail like any other line without an opcode, so an
    SFZ file never makes the importer read another file.

    One importer serves one import and is not shared between threads.
*/
class SfzImporter
{
public:
    /** The error that parsing and conversion throw. */
    struct SfzParsingError
    {
        int lineNumber = 0;
        juce::String message;

        /** "Line " + the line number + ": " + the message. */
        juce::String getErrorMessage() const { return "Line " + juce::String (lineNumber) + ": " + message; }
    };

    /** The supported opcodes; the order is the order in which sample properties are written. */
    enum Opcode
    {
        sample = 0,
        lokey,
        hikey,
        lovel,
        hivel,
        offset,
        end,
        loop_mode,
        loop_start,
        loop_end,
        tune,
        pitch_keycenter,
        volume,
        group_volume,
        pan,
        group_label,
        key,
        default_path,
        lorand,
        hirand,
        seq_length,
        seq_position,
        numOpcodes
    };

    /** Larger files are refused before they are read. */
    static constexpr juce::int64 maxFileSize = 8 * 1024 * 1024;

    /** More sections than this end the import (each region becomes a zone of a sample map). */
    static constexpr int maxNumSections = 100000;

    /** Round-robin groups an import may ask for; the sampler keeps per-group state for this many. */
    static constexpr int maxRoundRobinGroups = 256;

    /** A section of the file (control, global, group or region) with the opcodes given in it. */
    class SfzOpcodeTarget : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SfzOpcodeTarget>;

        enum class Kind
        {
            Control,
            Global,
            Group,
            Region
        };

        /** Appends the new section to the parent's children. */
        SfzOpcodeTarget (Kind kind, SfzOpcodeTarget* parent);
        ~SfzOpcodeTarget() override;

        virtual juce::String getHeaderText() const = 0;

        Kind getKind() const noexcept { return kind; }

        /** The value held for the opcode, or a void value. */
        juce::var getOpcode (Opcode index) const;

        /** Itself or the nearest ancestor of the kind, else null. */
        SfzOpcodeTarget* findParentControl();
        SfzOpcodeTarget* findParentGlobal();
        SfzOpcodeTarget* findParentGroup();

        /** Itself when a Global, else the first Global depth-first through the children, else null. */
        SfzOpcodeTarget* findFirstGlobal();

        /** The sample path of a region, default path prepended, relative to the SFZ file's folder. */
        juce::String getSamplePath() const;

        /** The round-robin group the region asks for through lorand/hirand or seq_position, or 0. */
        int getRRGroup() const;

        SfzOpcodeTarget* getParent() const { return parent.get(); }

        juce::NamedValueSet opcodes;
        juce::ReferenceCountedArray<SfzOpcodeTarget> children;

    private:
        SfzOpcodeTarget* findParentOfKind (Kind k);

        const Kind kind;
        juce::WeakReference<SfzOpcodeTarget> parent;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SfzOpcodeTarget)
        JUCE_DECLARE_NON_COPYABLE (SfzOpcodeTarget)
    };

    struct Control : public SfzOpcodeTarget
    {
        explicit Control (SfzOpcodeTarget* p) : SfzOpcodeTarget (Kind::Control, p) {}
        juce::String getHeaderText() const override { return "<control>"; }
    };

    struct Global : public SfzOpcodeTarget
    {
        explicit Global (SfzOpcodeTarget* p) : SfzOpcodeTarget (Kind::Global, p) {}
        juce::String getHeaderText() const override { return "<global>"; }
    };

    struct Group : public SfzOpcodeTarget
    {
        explicit Group (SfzOpcodeTarget* p) : SfzOpcodeTarget (Kind::Group, p) {}
        juce::String getHeaderText() const override { return "<group>"; }

        /** "Group " + its position under the global, or the value of group_label. */
        juce::String label;
    };

    struct Region : public SfzOpcodeTarget
    {
        explicit Region (SfzOpcodeTarget* p) : SfzOpcodeTarget (Kind::Region, p) {}
        juce::String getHeaderText() const override { return "<region>"; }
    };

    /** Nothing is read until an import runs. */
    explicit SfzImporter (const juce::File& sfzFile);
    ~SfzImporter();

    /** Reads the file into the section tree; throws SfzParsingError. */
    void parseSfzFile();

    /** Parses text as if it were the file's content (the file still names the folder of the samples). */
    void parseSfzText (const juce::String& text);

    /** Passes the opcodes of the enclosing sections down to the regions; throws SfzParsingError. */
    void applyInheritance();

    /** parseSfzFile, applyInheritance and the conversion: the "samplemap" tree. Throws SfzParsingError. */
    juce::ValueTree importSfzFile();

    /** The conversion of the already parsed (and inherited) sections. */
    juce::ValueTree convertToSampleMap();

    /** The section tree's root after parsing (null before). */
    SfzOpcodeTarget* getRoot() const { return root.get(); }

    /** The name of an opcode ("sample", "lokey", ...), empty for an index outside the table. */
    static juce::String getOpcodeName (int index);

    /** The table index of an opcode name (exact, case-sensitive), or -1. */
    static int getOpcodeIndex (const juce::String& name);

    /** The value of an opcode's text by the opcode's kind. */
    static juce::var parseOpcodeValue (Opcode index, const juce::String& text);

    /** A note name ("c3" is 60, "C-2" is 0, sharps only) or a number; -1 for a name-like text that names no note 0..126. */
    static int getNoteNumber (const juce::String& text);

    /** The leading integer of a text as the C library reads it, limited to 32 bits; 0 without digits. */
    static int parseLeadingInteger (const juce::String& text);

    /** The leading decimal number of a text, 0 when there is none (never infinite or NaN). */
    static double parseLeadingDouble (const juce::String& text);

private:
    void handleLine (const juce::String& line, int lineIndex, int numLines);
    void handleHeader (SfzOpcodeTarget::Kind kind, int lineIndex, int numLines);
    void handleOpcodes (const juce::String& text);
    void setCurrent (SfzOpcodeTarget* newCurrent);
    SfzOpcodeTarget* createSection (SfzOpcodeTarget::Kind kind, SfzOpcodeTarget* parent);
    [[noreturn]] void fail (const juce::String& message) const;

    juce::File file;
    int lineNumber = 0;
    int numSections = 0;
    SfzOpcodeTarget::Ptr currentTarget;
    SfzOpcodeTarget::Ptr root;

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};
} // namespace mivo
