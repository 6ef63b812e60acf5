#!/usr/bin/env python3
"""Writes code_editor/languages/FaustLibraryTable.cpp from the Faust standard libraries.

Every documented function of a library has a heading line of the form //---`(xx.)name`---; its
usage is the first line of the code block under the "#### Usage" heading that follows. Run it on
a machine with Debian's faust-common (apt-get install faust-common):

    scripts/make-faust-library-table.py [library folder]
"""
import os
import re
import sys

# library file and the environment prefix its functions are used with, in table order
LIBRARIES = [("aanl", "aa"), ("analyzers", "an"), ("basics", "ba"), ("compressors", "co"), ("delays", "de"),
             ("demos", "dm"), ("dx7", "dx"), ("envelopes", "en"), ("fds", "fd"), ("filters", "fi"), ("hoa", "ho"),
             ("interpolators", "it"), ("maths", "ma"), ("mi", "mi"), ("misceffects", "ef"), ("oscillators", "os"),
             ("noises", "no"), ("phaflangers", "pf"), ("platform", "pl"), ("physmodels", "pm"), ("quantizers", "qu"),
             ("reducemaps", "rm"), ("reverbs", "re"), ("routes", "ro"), ("spats", "sp"), ("signals", "si"),
             ("soundfiles", "so"), ("synths", "sy"), ("vaeffects", "ve"), ("version", "vl"), ("webaudio", "wa"),
             ("wdmodels", "wd")]

HEADING = re.compile(r'^//\s*-+\s*`(.*?)`\s*-*\s*$')
NAME = re.compile(r'^\((\w+)\.\)(.*)$')


def headings(lines):
    for i, line in enumerate(lines):
        m = HEADING.match(line)
        if not m:
            continue
        # a heading may name several functions: `(de.)a` and `(de.)b`
        for part in re.split(r'`\s*(?:and|,)\s*`', m.group(1)):
            n = NAME.match(part.strip())
            if n:
                yield i, n.group(1) + "." + n.group(2)


def usage(lines, start, end):
    for j in range(start + 1, end):
        if not re.match(r'^//\s*#+\s*Usage', lines[j]):
            continue
        for k in range(j + 1, end):
            if not lines[k].startswith('//'):
                return ""
            text = re.sub(r'^//\s?', '', lines[k]).strip()
            if text.startswith('```') or text == '':
                continue
            return "" if text.startswith('#') else text
        return ""
    return ""


def quote(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/faust"
    rows = []
    for lib, prefix in LIBRARIES:
        with open(os.path.join(folder, lib + ".lib"), encoding="utf-8") as f:
            lines = f.read().split("\n")
        found = list(headings(lines))
        for i, name in found:
            # a library's page also mentions functions of other libraries; those are theirs
            if not name.startswith(prefix + "."):
                continue
            end = next((j for j, _ in found if j > i), len(lines))
            rows.append((lib, name, usage(lines, i, end)))

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "code_editor", "languages", "FaustLibraryTable.cpp")
    with open(target, "w", encoding="utf-8") as out:
        out.write('// Written by scripts/make-faust-library-table.py from the Faust standard libraries; do not edit.\n\n')
        out.write('#include "code_editor/languages/FaustLibraryTable.h"\n\n')
        out.write('namespace mcl\n{\nnamespace\n{\nstruct Row\n{\n    const char* library;\n    const char* name;\n    const char* usage;\n};\n\n')
        out.write('// clang-format off\nconst Row rows[] = {\n')
        for lib, name, use in rows:
            out.write('    {%s, %s, %s},\n' % (quote(lib), quote(name), quote(use)))
        out.write('};\n// clang-format on\n} // namespace\n\n')
        out.write('juce::Array<FaustLibraryEntry> getFaustLibraryEntries()\n{\n')
        out.write('    juce::Array<FaustLibraryEntry> entries;\n')
        out.write('    entries.ensureStorageAllocated((int) std::size(rows));\n')
        out.write('    for (auto& r : rows)\n')
        out.write('        entries.add({juce::CharPointer_UTF8(r.name), juce::CharPointer_UTF8(r.usage), FaustLibraryEntry::createLink(r.library, juce::CharPointer_UTF8(r.name))});\n')
        out.write('    return entries;\n}\n} // namespace mcl\n')
    print(len(rows), "rows written to", target)


if __name__ == "__main__":
    main()
