#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using RootObject = mivo::MivoJavascriptEngine::RootObject;

namespace
{
/** A literal's value with its type. */
juce::String describeValue(const juce::var& v)
{
    if (v.isString())
        return "\"" + v.toString().replace("\n", "\\n").replace("\t", "\\t") + "\"";

    const juce::String type = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : v.isBool() ? "bool" : "other";
    if (!v.isDouble())
        return type + ":" + v.toString();

    // Every digit that tells two doubles apart.
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.17g", static_cast<double>(v));
    return type + ":" + juce::String(digits);
}

/** Every token of the text as the parser walks them: its type or text, its value, its place,
    and the doc comment a token brings; a reading error ends the list with its message and
    line:column. */
juce::String describeTokens(const juce::String& text)
{
    juce::StringArray out;

    try
    {
        RootObject::ScriptTokeniser t(text, {});
        juce::String comment;

        for (;;)
        {
            juce::String s;

            if (t.lastComment != comment)
            {
                comment = t.lastComment;
                s << "/*" << comment << "*/";
            }

            if (t.currentType == mivo::TokenTypes::identifier)
                s << t.getCurrentIdentifier().toString();
            else if (t.currentType == mivo::TokenTypes::literal)
                s << describeValue(t.getCurrentLiteral());
            else
                s << t.currentType;

            out.add(s + "@" + juce::String(t.getOffset()));

            if (t.currentType == mivo::TokenTypes::eof)
                break;

            t.skip();
        }
    }
    catch (const RootObject::Error& e)
    {
        out.add("!" + e.message + "@" + juce::String(e.lineNumber) + ":" + juce::String(e.columnNumber));
    }

    return out.joinIntoString(" ");
}

struct TokenCase
{
    const char* text;
    const char* tokens;
};

const TokenCase tokenCases[] = {
    // Keywords, and names that only look like them.
    { "if do in var for new reg else null true case while break",
      "if@0 do@3 in@6 var@9 for@13 new@17 reg@21 else@25 null@30 true@35 case@40 while@45 break@51 $eof@56" },
    { "false const local return typeof switch inline global extern default",
      "false@0 const@6 local@12 return@18 typeof@25 switch@32 inline@39 global@46 extern@53 default@60 $eof@67" },
    { "include continue function readLock undefined writeLock namespace isDefined",
      "include@0 continue@8 function@17 readLock@26 undefined@35 writeLock@45 namespace@55 isDefined@65 $eof@74" },
    { "iff vars Var _if if2 readLocks isdefined namespaces",
      "iff@0 vars@4 Var@9 _if@13 if2@17 readLocks@21 isdefined@31 namespaces@41 $eof@51" },

    // Operators, spaced and glued (the longest one at each place).
    { "; . , ( ) { } [ ] : ? === == = !== != ! += ++ +",
      ";@0 .@2 ,@4 (@6 )@8 {@10 }@12 [@14 ]@16 :@18 ?@20 ===@22 ==@26 =@29 !==@31 !=@35 !@38 +=@40 ++@43 +@46 $eof@47" },
    { "-= -- - *= * /= / %= % ^= ^ &= && & |= || |",
      "-=@0 --@3 -@6 *=@8 *@11 /=@13 /@16 %=@18 %@21 ^=@23 ^@26 &=@28 &&@31 &@34 |=@36 ||@39 |@42 $eof@43" },
    { "<<= <= << < >>> >>= >> >= > #", "<<=@0 <=@4 <<@7 <@10 >>>@12 >>=@16 >>@20 >=@23 >@26 #@28 $eof@29" },
    { "a+++b--->c<<=d&&=e>>>=f!===g", "a@0 ++@1 +@3 b@4 --@5 -@7 >@8 c@9 <<=@10 d@13 &&@14 =@16 e@17 >>>@18 =@21 f@22 !==@23 =@26 g@27 $eof@28" },
    { "x.y.z(a[0])", "x@0 .@1 y@2 .@3 z@4 (@5 a@6 [@7 int64:0@8 ]@9 )@10 $eof@11" },

    // Names: digits and underscores, lengths around eight and sixteen bytes, repeats.
    { "a1 b_2 __x abcdefgh abcdefghi abcdefghijklmnop abcdefghijklmnopq abcdefghi a1",
      "a1@0 b_2@3 __x@7 abcdefgh@11 abcdefghi@20 abcdefghijklmnop@30 abcdefghijklmnopq@47 abcdefghi@65 a1@75 $eof@77" },
    { "abcdefghijklmnopqrstuvwxyz0123456789 abcdefghijklmnopqrstuvwxyz0123456788",
      "abcdefghijklmnopqrstuvwxyz0123456789@0 abcdefghijklmnopqrstuvwxyz0123456788@37 $eof@73" },
    // Names end at the bytes just outside their ranges, wherever they stand in an eight-byte word.
    { "a0/b9:cZ[dz{e^f_ g", "a0@0 /@2 b9@3 :@5 cZ@6 [@8 dz@9 {@11 e@12 ^@13 f_@14 g@17 $eof@18" },
    { "abcdefg_:abcdefgh_/abcdefghijklmno_p", "abcdefg_@0 :@8 abcdefgh_@9 /@18 abcdefghijklmno_p@19 $eof@36" },
    { "ab@", "ab@0 !Unexpected character '@' in source@1:3" },
    { "abcdefghijk`", "abcdefghijk@0 !Unexpected character '`' in source@1:12" },
    { "abc\xc3\xa9" "def = 1 x = ab", "abc\xc3\xa9" "def@0 =@9 int64:1@11 x@13 =@15 ab@17 $eof@19" },

    // Names and texts beyond ASCII; offsets count bytes.
    { "gr\xc3\xb6\xc3\x9f" "e = \"gr\xc3\xb6\xc3\x9f" "e\"; \xe5\x90\x8d\xe5\x89\x8d + na\xc3\xafve",
      "gr\xc3\xb6\xc3\x9f" "e@0 =@8 \"gr\xc3\xb6\xc3\x9f" "e\"@10 ;@19 \xe5\x90\x8d\xe5\x89\x8d@21 +@28 na\xc3\xafve@30 $eof@36" },

    // Numbers in every form.
    { "0 7 42 0x1F 0XaB 017 0xffffffffffffffff",
      "int64:0@0 int64:7@2 int64:42@4 int64:31@7 int64:171@12 int64:15@17 int64:-1@21 $eof@39" },
    { "0.5 .25 1. 1.e3 1e3 1E+3 2.5e-2 0.1234567890123456789 1234567890.12345",
      "double:0.5@0 double:0.25@4 double:1@8 double:1000@11 double:1000@16 double:1000@20 double:0.025000000000000001@25 "
      "double:0.12345678901234568@32 double:1234567890.12345@54 $eof@70" },
    { "1e 0x 0.5.5 12345678901234567 3.x", "int64:1@0 e@1 int64:0@3 x@4 double:0.5@6 double:0.5@9 int64:12345678901234567@12 double:3@30 x@32 $eof@33" },

    // Texts, plain and with escapes, in both quotes.
    { "\"abc\" 'abc' \"\" '' \"a\\nb\" \"tab\\there\" \"\\\"q\\\"\" 'it\\'s' \"\\u00e9\"",
      "\"abc\"@0 \"abc\"@6 \"\"@12 \"\"@15 \"a\\nb\"@18 \"tab\\there\"@25 \"\"q\"\"@37 \"it's\"@45 \"\xc3\xa9\"@53 $eof@61" },
    { "'a\"b' \"a'b\" \"a//b\" \"a/*b*/\"", "\"a\"b\"@0 \"a'b\"@6 \"a//b\"@12 \"a/*b*/\"@19 $eof@27" },

    // White space and comments: a line comment, a block comment, a doc comment.
    { "a\t\r\n\v\fb", "a@0 b@6 $eof@7" },
    { "a // line /** not a doc */\nb /* block */ c /** doc text */ d /**/ e",
      "a@0 b@27 c@41 /*doc text*/d@59 /**/e@66 $eof@67" },
    { "/** first */ /** second */ x //\n", "/*second*/x@27 $eof@32" },
    { "", "$eof@0" },

    // Reading errors, raised where the walk reaches them, at their line and column.
    { "a\n  $ b", "a@0 !Unexpected character '$' in source@2:3" },
    { "x = \n\n 08;", "x@0 =@2 !Decimal digit in octal constant@3:2" },
    { "a /* open", "a@0 !Unterminated '/*' comment@1:3" },
    { "a \xc3\x97 b", "a@0 !Unexpected character '\xc3\x97' in source@1:3" },
    { "a \"open", "a@0 !Unexpected EOF in string constant@1:3" },
};

TEST(TokenStream, EveryKindOfTokenIsReadWithItsValueAndPlace)
{
    for (const auto& c : tokenCases)
        EXPECT_EQ(describeTokens(juce::String::fromUTF8(c.text)), juce::String::fromUTF8(c.tokens)) << c.text;
}

// The tokens are read in runs: a long text gives the same tokens, and an error after many runs
// still stands at its own line and column.
TEST(TokenStream, ALongTextReadsAsItsPiecesDo)
{
    juce::String text, expected;
    int offset = 0;

    for (int i = 0; i < 700; ++i)
    {
        const auto name = "n" + juce::String(i % 37);
        const auto piece = name + " = " + juce::String(i) + ";\n";
        expected << name << "@" << offset << " =@" << (offset + name.length() + 1) << " int64:" << i << "@"
                 << (offset + name.length() + 3) << " ;@" << (offset + piece.length() - 2) << " ";
        text << piece;
        offset += piece.length();
    }

    EXPECT_EQ(describeTokens(text), expected + "$eof@" + juce::String(offset));
    EXPECT_TRUE(describeTokens(text + "\n  \x01").endsWith("!Unexpected character '\x01' in source@702:3"));

    // A token in every byte: more tokens than a text of that length is expected to hold.
    juce::String dense, denseExpected;

    for (int i = 0; i < 3000; ++i)
    {
        dense << (i % 2 == 0 ? "a" : "+");
        denseExpected << (i % 2 == 0 ? "a@" : "+@") << i << " ";
    }

    EXPECT_EQ(describeTokens(dense), denseExpected + "$eof@3000");
}
} // namespace

namespace
{
using mivo::ScriptTokenStream;

/** A text long enough to be shared, unique to the seed: declarations with numbers and texts. */
juce::String longTokenText(const juce::String& seed)
{
    juce::String text;

    for (int i = 0; static_cast<size_t>(text.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        text << "var " << seed << i << " = " << i << " + \"" << seed << "\".length;\n";

    return text;
}

/** Another string object with the same characters: what a second instance builds from the same data. */
juce::String otherStringOf(const juce::String& text)
{
    return juce::String::fromUTF8(text.toRawUTF8());
}
} // namespace

TEST(TokenStream, EqualLongTextsShareOneStreamReadToItsEnd)
{
    const auto text = longTokenText("shared");
    const auto copy = otherStringOf(text);
    ASSERT_NE(text.getCharPointer().getAddress(), copy.getCharPointer().getAddress());

    const auto first = ScriptTokenStream::getShared(text, {});
    EXPECT_TRUE(first->isFullyRead());
    EXPECT_EQ(ScriptTokenStream::getShared(copy, {}), first);

    // Another file, one character more or changed, or a short text: streams of their own.
    EXPECT_NE(ScriptTokenStream::getShared(copy, "Other.js"), first);
    EXPECT_NE(ScriptTokenStream::getShared(copy + " ", {}), first);
    EXPECT_NE(ScriptTokenStream::getShared(copy.replace("shared0 = 0", "shared0 = 1"), {}), first);

    const juce::String shortText = "var x = 1;";
    EXPECT_NE(ScriptTokenStream::getShared(shortText, {}), ScriptTokenStream::getShared(shortText, {}));

    // Walking the shared stream again gives the same tokens as the first walk did.
    EXPECT_EQ(describeTokens(copy), describeTokens(text));
    EXPECT_TRUE(describeTokens(copy).endsWith("$eof@" + juce::String(text.getNumBytesAsUTF8())));
}

TEST(TokenStream, ASharedStreamRaisesItsReadingErrorWhereEachWalkReachesIt)
{
    const auto text = longTokenText("broken") + "\n  $ var after = 1;";
    const auto first = describeTokens(text);
    EXPECT_TRUE(first.endsWith("!Unexpected character '$' in source@" + juce::String(text.retainCharacters("\n").length() + 1) + ":3"))
        << first.getLastCharacters(80);
    EXPECT_EQ(describeTokens(otherStringOf(text)), first);
    EXPECT_TRUE(ScriptTokenStream::getShared(text, {})->isFullyRead());
}

TEST(TokenStream, OnlyTheLastFewLongTextsKeepTheirStreams)
{
    std::weak_ptr<ScriptTokenStream> evicted, kept;
    const auto keptText = longTokenText("kept");

    {
        evicted = ScriptTokenStream::getShared(longTokenText("evicted"), {});
        kept = ScriptTokenStream::getShared(keptText, {});
    }

    // The kept text is asked for again before the last new text comes: it stays, the other goes.
    for (size_t i = 0; i + 1 < ScriptTokenStream::maxSharedStreams; ++i)
        ScriptTokenStream::getShared(longTokenText("filler" + juce::String((int) i)), {});

    EXPECT_EQ(ScriptTokenStream::getShared(keptText, {}), kept.lock());
    ScriptTokenStream::getShared(longTokenText("last"), {});

    EXPECT_TRUE(evicted.expired());
    EXPECT_FALSE(kept.expired());

    // A text whose stream went is read again, to the same tokens.
    EXPECT_EQ(describeTokens(longTokenText("evicted")), describeTokens(otherStringOf(longTokenText("evicted"))));
}
