/** first */ reg r0 = 1; /* plain */ /** second */ const var c0 = 2;
namespace N { /** in N */ reg r1 = r0 + c0; inline function f(a, b) { /** local */ local x = a * b; return x; } }
/** the answer */ var answer = N.f(N.r1, 0x10) + 017 + 1.5e2 + .25; // trailing
var s = 'q' + "d\t" /* between */ + answer; /* unterminated at the end
