#!/usr/bin/env python3
"""Writes markdown/browser/MarkdownPreviewTopbarPaths.cpp: the documentation browser's icons as
JUCE path stream data (a winding byte, then 'm', 'l', 'b' and 'c' records with little-endian
floats, then 'e'). Shapes are drawn in a 100-unit box. Run from the repository root."""

import math
import struct

K = 0.5523  # cubic handle length of a quarter circle


class P:
    def __init__(self, even_odd=False):
        self.data = bytearray(b"z" if even_odd else b"n")

    def m(self, x, y):
        self.data += b"m" + struct.pack("<ff", x, y)

    def l(self, x, y):
        self.data += b"l" + struct.pack("<ff", x, y)

    def b(self, *xy):
        self.data += b"b" + struct.pack("<ffffff", *xy)

    def c(self):
        self.data += b"c"

    def poly(self, pts):
        self.m(*pts[0])
        for p in pts[1:]:
            self.l(*p)
        self.c()

    def ellipse(self, cx, cy, r):
        k = K * r
        self.m(cx, cy - r)
        self.b(cx + k, cy - r, cx + r, cy - k, cx + r, cy)
        self.b(cx + r, cy + k, cx + k, cy + r, cx, cy + r)
        self.b(cx - k, cy + r, cx - r, cy + k, cx - r, cy)
        self.b(cx - r, cy - k, cx - k, cy - r, cx, cy - r)
        self.c()

    def bytes(self):
        return bytes(self.data + b"e")


def back():
    p = P()
    p.poly([(5, 50), (45, 10), (45, 35), (95, 35), (95, 65), (45, 65), (45, 90)])
    return p


def forward():
    p = P()
    p.poly([(95, 50), (55, 10), (55, 35), (5, 35), (5, 65), (55, 65), (55, 90)])
    return p


def search():
    p = P(even_odd=True)
    p.ellipse(40, 40, 32)
    p.ellipse(40, 40, 22)
    p.poly([(60, 67), (67, 60), (95, 88), (88, 95)])
    return p


def home():
    p = P()
    p.poly([(50, 5), (95, 48), (82, 48), (82, 95), (60, 95), (60, 65), (40, 65), (40, 95), (18, 95), (18, 48), (5, 48)])
    return p


def drag():
    p = P()
    p.poly([(50, 0), (68, 22), (56, 22), (56, 44), (78, 44), (78, 32), (100, 50), (78, 68), (78, 56), (56, 56),
            (56, 78), (68, 78), (50, 100), (32, 78), (44, 78), (44, 56), (22, 56), (22, 68), (0, 50), (22, 32),
            (22, 44), (44, 44), (44, 22), (32, 22)])
    return p


def select():
    p = P()
    p.poly([(25, 5), (75, 5), (75, 15), (56, 15), (56, 85), (75, 85), (75, 95), (25, 95), (25, 85), (44, 85),
            (44, 15), (25, 15)])
    return p


def sun():
    p = P()
    p.ellipse(50, 50, 22)
    for i in range(8):
        a = i * math.pi / 4
        tip = (50 + 48 * math.cos(a), 50 + 48 * math.sin(a))
        l = (50 + 30 * math.cos(a - 0.22), 50 + 30 * math.sin(a - 0.22))
        r = (50 + 30 * math.cos(a + 0.22), 50 + 30 * math.sin(a + 0.22))
        p.poly([l, tip, r])
    return p


def night():
    p = P()
    p.m(55, 5)
    p.b(25, 10, 5, 30, 5, 52)
    p.b(5, 78, 26, 97, 52, 97)
    p.b(72, 97, 88, 86, 95, 70)
    p.b(60, 78, 32, 58, 32, 36)
    p.b(32, 22, 40, 11, 55, 5)
    p.c()
    return p


def book():
    p = P(even_odd=True)
    p.poly([(10, 10), (90, 10), (90, 90), (10, 90)])
    p.poly([(30, 18), (82, 18), (82, 82), (30, 82)])
    return p


def rebuild():
    p = P()
    outer, inner, n = 42, 30, 10
    pts = [(50 + outer * math.cos(math.radians(a)), 50 + outer * math.sin(math.radians(a)))
           for a in [-60 + 28 * i for i in range(n + 1)]]
    pts += [(50 + inner * math.cos(math.radians(a)), 50 + inner * math.sin(math.radians(a)))
            for a in [-60 + 28 * i for i in range(n, -1, -1)]]
    p.poly(pts)
    return p


def edit():
    p = P()
    p.poly([(70, 8), (92, 30), (35, 87), (13, 65)])
    p.poly([(10, 70), (30, 90), (5, 95)])
    return p


def lock():
    p = P(even_odd=True)
    p.poly([(15, 45), (85, 45), (85, 95), (15, 95)])
    p.m(28, 45)
    p.l(28, 30)
    p.b(28, 15, 38, 5, 50, 5)
    p.b(62, 5, 72, 15, 72, 30)
    p.l(72, 45)
    p.l(62, 45)
    p.l(62, 30)
    p.b(62, 21, 57, 15, 50, 15)
    p.b(43, 15, 38, 21, 38, 30)
    p.l(38, 45)
    p.c()
    return p


ICONS = [("back", back), ("forward", forward), ("search", search), ("home", home), ("drag", drag),
         ("select", select), ("sun", sun), ("night", night), ("book", book), ("rebuild", rebuild),
         ("edit", edit), ("lock", lock)]


def main():
    out = ['#include "markdown/browser/MarkdownPreviewTopbar.h"', "",
           "// Written by tools/markdown_icons/make_topbar_paths.py.", "",
           "namespace mivo", "{", "namespace", "{"]
    for name, make in ICONS:
        data = make().bytes()
        out.append("const unsigned char %sIcon[] = {" % name)
        for i in range(0, len(data), 16):
            out.append("    " + ", ".join("%d" % b for b in data[i:i + 16]) + ",")
        out.append("};")
        out.append("")
    out.append("struct TopbarIcon")
    out.append("{")
    out.append("    const char* id;")
    out.append("    const unsigned char* data;")
    out.append("    size_t size;")
    out.append("};")
    out.append("")
    out.append("const TopbarIcon topbarIcons[] = {")
    for name, _ in ICONS:
        out.append('    { "%s", %sIcon, sizeof(%sIcon) },' % (name, name, name))
    out.append("};")
    out.append("} // namespace")
    out.append("")
    out.append("""juce::Path MarkdownPreview::Topbar::TopbarPaths::createPath(const juce::String& name) const
{
    const auto id = name.startsWith("http") ? name : MarkdownParser::makeLinkAnchor(sanitizeLinkName(name));
    juce::Path p;

    for (const auto& icon : topbarIcons)
    {
        registerId(icon.id);

        if (id == icon.id)
            p.loadPathFromData(icon.data, icon.size);
    }

    return p;
}

juce::StringArray MarkdownPreview::Topbar::TopbarPaths::getIdList() const
{
    juce::StringArray list;

    for (const auto& icon : topbarIcons)
        list.add(icon.id);

    return list;
}
} // namespace mivo""")
    with open("markdown/browser/MarkdownPreviewTopbarPaths.cpp", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
