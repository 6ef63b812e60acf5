/*
 * Runs a table of small scripts and checks the value that the init code of a script leaves behind,
 * then checks what cloning a script function keeps and drops. A row travels from the table through
 * the parameterised fixture into a new ScriptRun, which holds the engine and the result of the
 * run. The test reads that result first and the root variable x after it, because x means nothing
 * when the script failed. The rows share no engine, so their order does not matter and names can
 * be reused between them. The clone test looks at its objects both from inside the script and
 * through the C++ function object.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "scripting/interpreter/nodes/Functions.h"

#include <limits>

using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;

namespace
{
// One table row, filled by brace initialisation in the order script, expected value. The spelling
// of the expected value picks its type as well as its number: 3.0 makes a double var, a bare 2 an
// int var, and i64(3) an int64 one. A new row should therefore name the type the script really
// yields: 1 + 2 is listed with i64(3), 1 + 2.0 with 3.0 and "abc".length with a plain 3.
struct ValueCase
{
    // Null-terminated UTF-8 text, pointing at a string literal, so copies of a row can share the
    // pointer for the whole program. Some scripts fix how operators bind: 1 << 2 == 2 expects 2,
    // since the comparison goes first and gives true, then 1 << 1 is 2. In the same way 256 >> 4 &
    // 15 expects 16, because 4 & 15 is 4 and 256 >> 4 is 16. A shift by 33 expects the result of a
    // shift by 1.
    const char* script;
    juce::var expected;
};

// Stands above the table because the rows use it. It is the expected result for a zero divisor in
// / and %, with a positive sign even for -5 / 0, and for the literal 3.3e333333333, which is
// beyond the range of a double. The row 5.5 % 0.3 expects it too, where a floating-point remainder
// would be about 0.1, so % must not be swapped for fmod without changing these rows.
const double inf = std::numeric_limits<double>::infinity();

// Each script leaves its answer in the root variable x.
const ValueCase valueCases[] = {
    // arithmetic and its value types
    { "var x = 1 + 2;", i64(3) },
    { "var x = 1 + 2.0;", 3.0 },
    { "var x = 1 / 2;", 0.5 },
    { "var x = 2 + 3 * 4;", i64(14) },
    { "var x = -5 / 0;", inf },
    { "var x = 5 % 0;", inf },
    { "var x = 7.5 % 2;", 0 },
    { "var x = -7 % 3;", i64(-1) },
    { "var x = -9223372036854775807 - 1; x = x % -1;", i64(0) },
    { "var x = 9223372036854775807 + 1;", i64(std::numeric_limits<juce::int64>::min()) },
    { "var x = 5.5 % 0.3;", inf },
    { "var x = true + 1;", i64(2) },
    { "var x = undefined + 1;", i64(1) },
    { "var x = undefined + undefined;", i64(0) },
    { "var x = \"a\" + 1;", "a1" },
    { "var x = 1 + \"a\";", "1a" },
    // numbers that are no finite value, as the language writes them wherever they become text
    { "var x = \"a\" + Math.sqrt(-1);", "aNaN" },
    { "var x = Math.sqrt(-1) + \"a\";", "NaNa" },
    { "var x = \"a\" + 1e308 * 10.0 + \" \" + -1e308 * 10.0;", "aInfinity -Infinity" },
    { "var n = Math.sqrt(-1); var x = \"v\"; x += n;", "vNaN" },
    { "var x = [0.5, Math.sqrt(-1), 1e308 * 10.0, -1e308 * 10.0].join(\",\");", "0.5,NaN,Infinity,-Infinity" },
    { "var x = \"a\".concat(Math.sqrt(-1), 1e308 * 10.0);", "aNaNInfinity" },
    { "var x = \"xNaN\".indexOf(Math.sqrt(-1));", 1 },
    { "var o = {}; o[Math.sqrt(-1)] = 4; var x = o[\"NaN\"];", i64(4) },
    { "var x = \"a\" == Math.sqrt(-1);", false },
    { "var x = [\"a\", Math.sqrt(-1)].indexOf(\"b\");", -1 },
    { "var x = [Math.sqrt(-1)].contains(\"a\");", false },
    { "var x = 0; switch (\"a\") { case Math.sqrt(-1): x = 1; break; default: x = 2; }", i64(2) },
    { "var x = parseInt(Math.sqrt(-1));", i64(0) },
    { "var x = parseInt(1e10);", i64(10000000000) },
    { "var x = parseInt(-2.5);", -2 },
    { "var x = -1 >>> 0;", -1 },
    { "var x = 1 << 33;", 2 },
    { "var x = 1 << 2 == 2;", 2 },
    { "var x = 256 >> 4 & 15;", 16 },
    { "var x = 1 === 1.0;", false },
    { "var x = 1 == 1.0;", true },
    { "var x = \"ab\" < \"abc\";", true },
    { "var x = \"Z\" < \"a\";", true },
    { "var x = \"10\" < 9;", true },
    { "var x = undefined == 0;", true },
    { "var x = [1, [2]] == [1, [2]];", true },
    { "var x = {} == {};", false },
    { "var n = 0; var x = (1 || (n = 5)) + n;", i64(1) },
    { "var n = 0; var x = 0 && (n = 5); x = n;", i64(0) },
    { "var x = !0;", true },
    { "var x = true;", 1 },
    // assignments
    { "var x = 10; x += 5;", i64(15) },
    { "var i = 4; var x = i++;", i64(4) },
    { "var i = 4; i++; var x = i;", i64(5) },
    { "var i = 4; var x = --i;", i64(3) },
    { "var x = 10; x -= 2.5;", 7.5 },
    { "var x = 1.5; x++;", 2.5 },
    { "var x = 7; x *= 3; x--;", i64(20) },
    { "var x = 7; x /= 2;", 3.5 },
    { "var x = 7; x %= 4;", i64(3) },
    { "var x = 9223372036854775807; x++;", i64(-9223372036854775807LL - 1) },
    // whole-number steps added in place: an int becomes an int64 as with +, doubles stay doubles
    { "var a = [1, 2]; var x = a.length; x++;", i64(3) },
    { "var x = 10; x -= 3; x += -2;", i64(5) },
    { "var x = -9223372036854775807 - 1; x--;", i64(9223372036854775807LL) },
    { "reg r = 5; r++; r -= 2; var x = r;", i64(4) },
    { "var x = 0; for (i = 10; i > 0; i -= 3) x++;", i64(4) },
    { "var x = 2.5; x += 1; x--;", 2.5 },
    { "var o = {n: 2.0}; o.n++; var x = o.n;", 3.0 },
    { "var x = \"a\"; x += 1;", "a1" },
    { "var x = 1; x += \"b\";", "1b" },
    { "var o = {n: 1}; o.n += 2; o.n++; var x = o.n;", i64(4) },
    { "var a = [1]; a[0] += 2; a[0]++; var x = a[0];", i64(4) },
    { "var a = []; a[5] = 1; var x = a.length;", 6 },
    { "var a = [1]; a[-1] = 2; var x = a.length + a[-1];", i64(1) },
    { "var x = \"abc\".length;", 3 },
    { "var o = {a: 1, \"b\": 2,}; var x = o.a + o.b;", i64(3) },
    { "var o = {a: 1, a: 2}; var x = o.a;", i64(2) },
    { "var o = {}; o.k = 4; var x = o[\"k\"];", i64(4) },
    { "var x = isDefined({}.missing);", false },
    { "var x = isDefined(0);", true },
    // number assignments written in place keep the types a copy would have
    { "var n = [1, 2].length; var x = 0.5; x = n;", 2 },
    { "var y = 3; var x = 0; x = y / 2;", 1.5 },
    { "var y = 3.5; var x = 1; x = y - 0.5;", 3.0 },
    { "var x = [1]; x = 2 * 3;", i64(6) },
    { "var a = [1.5, 2]; a[0] = a[1] * 2; var x = a[0];", i64(4) },
    { "var o = {a: 1}; o.a = o.a + 1.5; var x = o.a;", 2.5 },
    { "reg r = 1; r = r * 2.0; var x = r;", 2.0 },
    { "var x = 0; for (var i = 0.5; i < 3; i += 1) x += i;", 4.5 },
    { "var y = 2; var x = y < 2.5 ? y >= 2 : 7;", true },
    // statements
    { "var x = 0; for (i = 0; i < 4; i++) x += i;", i64(6) },
    { "var x = 0; while (x < 10) x += 3;", i64(12) },
    { "var i = 0; do { i++; continue; } while (i < 3); var x = i;", i64(3) },
    { "var x = 0; for (i = 0; i < 10; i++) { if (i == 3) break; x = i; }", i64(2) },
    { "var x = 0; switch (1) { case 1: x += 1; case 2: x += 10; default: x += 100; }", i64(101) },
    { "var x = 0; switch (1) { case 1: x += 1; break; default: x += 100; }", i64(1) },
    { "var x = 0; switch (2) { case 1: case 2: x = 7; break; default: x = 9; }", i64(7) },
    { "var x = 5; if (x > 3) x = 1; else x = 2;", i64(1) },
    { "var o = {a: 1, b: 2}; var x = \"\"; for (k in o) x += k;", "ab" },
    { "var x = 0; for (v in [1, 2, 3]) x += v;", i64(6) },
    { "var a = [1, 2]; for (v in a) v = 5; var x = a[0] + a[1];", i64(10) },
    { "var x = 0; for (v in []) x = 1;", i64(0) },
    // a loop head without a semicolon iterates over its value, inside functions as well
    { "function f() { var n = 0; for (v = [1, 2, 3]) n++; return n; } var x = f();", i64(3) },
    { "function f() { var t = \"\"; for (k in o = {a: 1, b: 2}) t += k; return t; } var x = f();", "ab" },
    { "inline function f() { local n = 0; for (v = [1, 2]) n++; return n; } var x = f();", i64(2) },
    // functions and captures
    { "function f(a, b) { return a * b; } var x = f(3, 4);", i64(12) },
    { "function f(a, b) { return isDefined(b); } var x = f(1);", false },
    { "function f() { } var x = isDefined(f());", false },
    { "var c = 5; var g = function [c](a) { return a + c; }; var x = g(1);", i64(6) },
    { "var c = 5; var g = function [c](c) { return c; }; var x = g(1);", i64(5) },
    { "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } var x = fib(15);", i64(610) },
    { "var proto = { get: function() { return this.v; } }; var o = { v: 4, prototype: proto }; var x = o.get();", i64(4) },
    { "var o = { f: function(a) { return a + 1; } }; var x = o.f(1);", i64(2) },
    { "function outer() { var v = 3; return inner(); } function inner() { return v; } var x = outer();", i64(3) },
    // a literal is one function object: evaluating it again changes the captures of every holder
    { "function mk(v) { return function [v]() { return v; }; } var a = mk(1); var b = mk(2); var x = a();", i64(2) },
    // a plain call's "this" is the caller's scope object: the root at the top, the caller's locals inside a function
    { "function f() { this.q = 4; } f(); var x = q;", i64(4) },
    { "function f() { return this.v; } function g() { var v = 7; return f(); } var x = g();", i64(7) },
    { "var o = { v: 3, f: function() { return this.v; } }; var x = o.f();", i64(3) },
    // arguments past the parameters are evaluated and dropped
    { "var n = 0; function f(a) { return a; } var x = f(1, n = 5) + n;", i64(6) },
    { "function f(a, b) { return b; } var x = f(1);", juce::var::undefined() },
    // methods of values go through the built-in classes
    { "var s = \"abc\"; var x = s.indexOf(\"c\");", 2 },
    { "var x = [4, 5, 6].indexOf(6);", 2 },
    // a prototype's method sees the object as "this", through two steps
    { "var base = { get: function() { return this.v * 2; } }; var mid = { prototype: base }; var o = { v: 5, prototype: mid }; var x = o.get();", i64(10) },
    // inline functions called through a value and from an object's member
    { "inline function sq(a) { return a * a; } var o = { f: sq }; var x = o.f(6);", i64(36) },
    { "inline function f(a) { local t = a; return t; } var x = f(3) + f(4);", i64(7) },
    // inline functions, consts, registers, globals, namespaces
    { "inline function sq(a) { return a * a; } var x = sq(7);", i64(49) },
    { "var x = sq(3); inline function sq(a) { return a * a; }", i64(9) },
    { "inline function f(a) { local t = a + 1; return t * 2; } var x = f(1) + f(2);", i64(10) },
    { "inline function f(a) { local t; if (a) t = 5; return isDefined(t); } f(1); var x = f(0);", false },
    { "inline function f(a) { a; } var x = isDefined(f(1));", false },
    { "inline function f(a) { return a + 1; } var g = f; var x = g(1);", i64(2) },
    { "const var k = 4; var x = k * 2;", i64(8) },
    { "var x = k; const var k = 4;", "uninitialised" },
    { "reg r = 3; r += 2; var x = r;", i64(5) },
    { "var x = r; reg r = 3;", juce::var::undefined() },
    { "global g = 5; var x = g + 1;", i64(6) },
    { "namespace N { const var a = 2; reg r = 3; inline function f(v) { return v + a; } } var x = N.f(N.r) + N.a;", i64(7) },
    { "namespace N { const var a = 2; const var b = N.a + 1; } var x = N.b;", i64(3) },
    { "const var a = 1; namespace N { const var a = 2; const var b = root.a; } var x = N.b;", i64(1) },
    { "reg r = 0; function f() { writeLock(r); r = 5; } f(); var x = r;", i64(5) },
    { "reg r = 0; function f(k) { switch (k) { case 1: writeLock(r); r = 7; break; } } f(1); var x = r;", i64(7) },
    // root functions
    { "var x = typeof(null) + typeof(5) + typeof(\"\") + typeof([]) + typeof(function() {}) + typeof(undefined);",
      "voidnumberstringobjectfunctionundefined" },
    { "var x = parseInt(\"017\") + parseInt(\"0x1F\") + parseInt(\"  -7 \");", i64(39) },
    { "var x = parseInt(3.9);", 3 },
    { "var x = parseFloat(\"3.5kg\");", 3.5 },
    { "var x = parseFloat(\"1e-99999999999\") + 3.3e-333333333;", 0.0 },
    { "var x = 3.3e333333333;", inf },
    { "var x = charToInt(\"A\");", 65 },
    { "var x = Integer.parseInt(\"12\");", i64(12) },
    { "var x = eval(\"1 + 2\");", i64(3) },
    { "function f() { return eval(\"1 + 2\"); } var x = isDefined(f());", false },
    { "var x = JSON.stringify([1, 2]) == trace([1, 2]);", true },
    { "var a = {v: 1}; var b = a.clone(); b.v = 2; var x = a.v;", i64(1) },
    { "var x = 1; Console.print(x = 5);", i64(1) },
    { "var x = 1; exec(\"x = 4;\");", i64(4) },
    // strings built onto a variable (appended in place) keep value semantics
    { "var x = \"\"; for (i = 0; i < 5; i++) x = x + \"ab\" + i;", "ab0ab1ab2ab3ab4" },
    { "var r = \"a\"; var copy = r; r = r + \"b\"; var x = copy + \"|\" + r;", "a|ab" },
    { "var r = \"s\"; var o = [r]; r += \"t\"; var x = o[0] + r;", "sst" },
    { "var x = \"a\"; x += x; x = x + x + 1.5;", "aaaa1.5" },
    { "var u; var x = \"a\"; x = x + u + null;", "aundefined" },
    { "reg r = \"x\"; r += 2; r = r + r; var x = r;", "x2x2" },
    { "var x = 1; x = x + 2 + \"c\";", "3c" },
    { "var s = \"\"; var x = \"\"; for (i = 0; i < 4; i++) { s = s + i; var c = s; x = x + c + \",\"; }", "0,01,012,0123," },
    // lengths compared as numbers: arrays, texts, and an object's own "length"
    { "var a = [1, 2, 3]; var x = 0; for (i = 0; i < a.length; i++) x += a[i];", i64(6) },
    { "function f(a) { var n = 0; for (i = 0; i < a.length; i++) n++; return n; } var x = f([4, 5]);", i64(2) },
    { "var a = []; var x = a.length < 1;", true },
    { "var s = \"abcd\"; var x = s.length > 3 && s.length <= 4;", true },
    { "var o = { length: 2 }; var x = o.length < 3;", true },
    { "var o = { length: 2 }; var x = o.length + 1;", i64(3) },
    // literals
    { "var x = 0X1f;", i64(31) },
    { "var x = 012;", i64(10) },
    { "var x = .5;", 0.5 },
    { "var x = 5.;", 5.0 },
    { "var x = 1.5e-3;", 0.0015 },
    { "var x = 0;", i64(0) },
    { "var x = 007 + 10;", i64(17) },
    { "var x = 09.5;", 9.5 },
    { "var x = 0e2;", 0.0 },
    { "var x = 2E3;", 2000.0 },
    { "var x = 07.9e1;", 79.0 },
    { "var x = 18446744073709551615;", i64(-1) },
    { "var x = 0xFFFFFFFFFFFFFFFF;", i64(-1) },
    { "var x = 'q\\u0041\\q';", "qAq" },
    // an expression whose first value is the text or name Console is left out, as Console lines are
    { "var x = 'Console';", juce::var::undefined() },
    { "var x = \"Cons\\u006fle\";", juce::var::undefined() },
    { "var x = 'Consoles';", "Consoles" },
    { "var x = 1; var y = 'Console'; x = 2;", i64(2) },
    { "/** Doc */ var x = 1; // trailing comment", i64(1) },
    // reading: texts, names, operators
    { "var x = \"\";", "" },
    { "var x = 'say \"}\" {';", "say \"}\" {" },
    { "var x = \"a\\tb\\\"\";", "a\tb\"" },
    { "var x = \"caf\xc3\xa9 }\";", juce::String::fromUTF8("caf\xc3\xa9 }") },
    { "var constant = 3; var inlined = constant + 1; var x = inlined;", i64(4) },
    { "var gr\xc3\xb6\xc3\x9f\x65 = 7; var x = gr\xc3\xb6\xc3\x9f\x65;", i64(7) },
    { "var x = 1; x <<= 3; x >>= 1;", 4 },
    { "var x = 1 !== 2;", true },
    { "var x = 5; // a comment at the very end", i64(5) },
    { "var x = 1; /* } */ x += 1; // {", i64(2) },
    { "namespace N { const var s = \"}\"; /* } */ // }\n const var c = 2; } var x = N.c;", i64(2) },
    { "namespace N { const var a = \"{\"; inline function f() { if (1) { return a; } return 0; } } var x = N.f();", "{" },
};

// Needs no members or set-up: the base class supplies the row through GetParam, and the engine is
// a local of the test body, so nothing survives from one row to the next.
class ScriptValues : public ::testing::TestWithParam<ValueCase>
{
};

// The body runs once per row with an engine of its own. That is what lets many rows declare x, f,
// o or namespace N afresh, and lets a row such as "var x = k; const var k = 4;" see k before it is
// set rather than a value from an earlier row.
TEST_P(ScriptValues, InitCodeLeavesTheComputedValueInTheRoot)
{
    // Bound by reference, since the row belongs to the test framework and outlives the body;
    // copying it would only add a reference count or string copy for the expected var.
    const auto& c = GetParam();
    // The explicit UTF-8 conversion matters for the rows with bytes above 127: juce::String's
    // plain const char* constructor is meant for ASCII, while here the two bytes \xc3\xa9 have to
    // become one character, both inside texts and inside variable names. The script has already
    // run when the constructor returns.
    ScriptRun run(juce::String::fromUTF8(c.script));

    // This has to stop the test rather than just record a failure. Some rows expect undefined, for
    // example "var x = r; reg r = 3;", and such a row could seem to pass if the script never ran
    // and x was never set. The script is printed before the error message so that the failing row
    // can be found.
    ASSERT_TRUE(run.result.wasOk()) << c.script << "\n" << run.result.getErrorMessage();
    // juce::var's own == finds an int 3 and a double 3.0 equal, so it could not tell the result of
    // 1 + 2 from that of 1 + 2.0. The comparison goes through the shared helper instead, and the
    // script is printed because the test name carries only a row number.
    EXPECT_TRUE(sameValue(run.get("x"), c.expected)) << c.script;
}

// The generated tests are numbered by position from zero, so 1 + 2 is Table/ScriptValues row 0 and
// 1 + 2.0 is row 1. Inserting a row in the middle renumbers those after it, which matters to a
// filter that names a test by number.
INSTANTIATE_TEST_SUITE_P(Table, ScriptValues, ::testing::ValuesIn(valueCases));
} // namespace

namespace
{
// Covers two kinds of function: g captures a variable, so its clone shows what happens to
// captures, while named captures nothing, so its clone can be called to show that body and
// parameters came along.
TEST(FunctionValues, ACloneHasItsOwnBodyAndNoCapturedValues)
{
    // The two literals join into one script, and the leading space of the second keeps its first
    // var apart from the closing brace before it. The clone h is only inspected from C++ and never
    // called, whereas n is called inside the script and leaves its answer in x.
    ScriptRun run("var c = 5; var g = function [c](a) { return a + c; }; function named(a, b) { return a * b; }"
                  " var h = g.clone(); var n = named.clone(); var x = n(3, 4); var json = trace(named);");
    // The checks below read variables that exist only if the whole script ran, so a failure ends
    // the test here with the engine's own message.
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    // Compares object identity, not content: equal pointers would mean that clone() had handed
    // back g itself. Two values that are not objects would both give null and fail here as well.
    EXPECT_NE(run.get("h").getObject(), run.get("g").getObject());
    // The cloned function multiplies its two arguments, 3 * 4, and whole-number literals give an
    // int64, hence i64(12) rather than a plain 12.
    EXPECT_TRUE(sameValue(run.get("x"), i64(12)));
    // The traced function is the original, not its clone. Only the start of the text is compared,
    // so the name and the parameter list with its spacing are fixed while the form of the body
    // stays open.
    EXPECT_TRUE(run.get("json").toString().startsWith("function named(a, b)")) << run.get("json").toString();

    // getDynamicObject gives null for a value that holds no dynamic object, and dynamic_cast
    // passes null through, so one check covers both a wrong kind of value and a wrong class. The
    // raw pointer stays valid after the temporary var is gone because the root variable h still
    // holds the object while run lives.
    auto* clone = dynamic_cast<mivo::MivoJavascriptEngine::RootObject::FunctionObject*>(run.get("h").getDynamicObject());
    // Ends the test before the pointer is used below.
    ASSERT_NE(clone, nullptr);
    // The literal took c = 5 into g when it was evaluated; the clone must not carry that value
    // along.
    EXPECT_EQ(clone->capturedValues.size(), 0);
    // The one entry is the c from the [c] list: the clone still knows what the function captures,
    // although it holds no value for it. The literal is unsigned to match the container's size
    // type.
    EXPECT_EQ(clone->captureExpressions.size(), 1u);
}
} // namespace
