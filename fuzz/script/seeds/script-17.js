// Braces inside texts and comments, escapes, a non-ASCII name and a long run of statements.
namespace N { const var s = "}"; /* } { */ // }
    inline function f(a) { if (a > 1) { return s + '{'; } return "\t\u0041"; }
    const var d = 10; }
var größe = N.f(2) + N.d;
reg r = 0;
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
r += 1; größe += "x" + (r << 2 >>> 1 & 7);
const var late = twice(r);
inline function twice(v) { return v * 2; }
