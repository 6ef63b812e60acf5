/*
 * Checks the gate in front of JUCE's XML and JSON parsers, which can hang, recurse too deeply or
 * allocate without bound on some texts. Text passes checks of size, encoding, nesting and content
 * first, and JUCE gets to see it only if they succeed; a failure returns a reason and leaves the
 * caller's result empty. Tables pair short texts with the expected verdict for the checks alone,
 * and further tests take the whole path through parsing and through files. Texts known to make
 * JUCE hang are parsed on a separate thread with a time limit.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit/text/CheckedText.h"

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace mivo;

namespace
{
// Hands over bytes and length instead of a juce::String, so that broken sequences and zero bytes
// reach the check as they are.
juce::Result checkXml(const std::string& text, const CheckedText::Limits& limits = {})
{
    return CheckedText::checkXml(text.data(), text.size(), limits);
}

juce::Result checkJson(const std::string& text, const CheckedText::Limits& limits = {})
{
    return CheckedText::checkJson(text.data(), text.size(), limits);
}
} // namespace

TEST(CheckedText, Utf8IsCheckedStrictly)
{
    struct Case { std::string bytes; bool valid; };
    // C0 AF and E0 80 AF both spell U+002F, which fits in one byte. ED A0 80 would be U+D800, the
    // first surrogate, and F4 90 80 80 would be U+110000, one past the last code point. Each of
    // these has well-formed lead and continuation bits, so looking at the bit patterns alone would
    // let them through.
    const Case cases[] = {
        { "", true },
        { "plain", true },
        { "\xc3\xa9t\xc3\xa9", true },
        { "\xe2\x82\xac", true },                // three bytes
        { "\xf0\x9f\x8e\xb9", true },            // four bytes
        { "\xf4\x8f\xbf\xbf", true },            // U+10FFFF
        { "\xe6", false },                       // cut at the end
        { "a\xe6\xe6", false },
        { "\xc3", false },
        { "\xf0\x9f\x8e", false },
        { "\x80", false },                       // stray continuation
        { "\xc0\xaf", false },                   // overlong
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false },               // surrogate
        { "\xf4\x90\x80\x80", false },           // above U+10FFFF
        { "\xff", false },
        { "\xc8\xc8", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(CheckedText::isValidUTF8(c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString(c.bytes);
}

TEST(CheckedText, LongTextsAreCheckedAtEveryPosition)
{
    // Long runs of ASCII are skipped in words: a broken or multi-byte sequence is found wherever it sits.
    struct Case { const char* sequence; bool valid; };
    // C1 BB is an overlong form of U+007B. The sequences are one to four bytes long, so they can
    // lie within a word or across its edge.
    const Case cases[] = { { "\xc3\xa9", true }, { "\xf0\x9f\x8e\xb9", true }, { "\x80", false },
                           { "\xc1\xbb", false }, { "\xed\xa0\x80", false }, { "\xe6", false } };

    for (const auto& c : cases)
    {
        // The filler adds up to 19 bytes, so the sequence starts at offsets 0 to 19. That covers
        // each place in an eight-byte word, as well as the tail that is too short to fill one.
        for (size_t at = 0; at < 20; ++at)
        {
            const auto text = std::string(at, 'a') + c.sequence + std::string(19 - at, 'b');
            EXPECT_EQ(CheckedText::isValidUTF8(text.data(), text.size()), c.valid) << testing::PrintToString(text);

            // Cut inside the sequence: only a one-byte sequence stays whole.
            const auto cut = text.substr(0, at + 1);
            // The cut keeps just the first byte of the sequence. The valid sequences in the table
            // have two or four bytes, so each cut text has to be refused.
            EXPECT_EQ(CheckedText::isValidUTF8(cut.data(), cut.size()), c.valid && std::strlen(c.sequence) == 1) << testing::PrintToString(cut);
        }
    }

    const std::string ascii(1000, 'x');
    EXPECT_TRUE(CheckedText::isValidUTF8(ascii.data(), ascii.size()));
}

TEST(CheckedText, BrokenUtf8IsDecodedWithReplacementCharacters)
{
    struct Case { std::string bytes; std::vector<juce::juce_wchar> chars; };
    // One replacement character stands for one byte that cannot be decoded, not for a whole broken
    // sequence: C1 BB gives two, ED A0 80 gives three. The literal before "b" is split because a
    // hex escape would otherwise take in the b as a further digit. The text with a zero byte needs
    // its length spelled out, or the string would end there.
    const Case cases[] = {
        { "plain", { 'p', 'l', 'a', 'i', 'n' } },
        { "\xc3\xa9", { 0xe9 } },
        { "a\xc1\xbb" "b", { 'a', 0xfffd, 0xfffd, 'b' } }, // overlong: JUCE writes past its string
        { "\xe6", { 0xfffd } },                              // cut at the end
        { "\x80\x80", { 0xfffd, 0xfffd } },
        { "\xed\xa0\x80", { 0xfffd, 0xfffd, 0xfffd } },    // surrogate
        { "\xf0\x9f\x8e\xb9!", { 0x1f3b9, '!' } },
        { std::string("ab\0cd", 5), { 'a', 'b' } },          // a zero byte ends the text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto text = CheckedText::decodeUTF8Leniently(c.bytes.data(), c.bytes.size());
        // Stops here if the lengths differ, as the loop below indexes the expected characters by
        // the length of the decoded text.
        ASSERT_EQ(text.length(), (int) c.chars.size());

        for (int i = 0; i < text.length(); ++i)
            EXPECT_EQ(text[i], c.chars[(size_t) i]);

        // Whatever came in, the decoded string has to pass the strict check itself.
        EXPECT_TRUE(CheckedText::isValidUTF8(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
}

TEST(CheckedText, XmlMarkupIsChecked)
{
    struct Case { std::string text; bool accepted; };
    // Accepted is exactly one root element, with closing tags that match in name and order.
    // Comments may stand around it, and a declaration or a plain DOCTYPE before it; other
    // processing instructions and a DOCTYPE with a bracketed part are refused. Characters that
    // look like markup are harmless inside comments, CDATA and quoted values. In the "base64:"
    // rows the number before the dot is a byte count: 4 fits six characters of six bits each, 36
    // bits in all, while 2000000000 has only four characters behind it. Without that prefix the
    // count is ordinary text.
    const Case cases[] = {
        { "<a/>", true },
        { "<a></a>", true },
        { "  <a b=\"1\" c='x>y'>text &amp; more<b/><!-- a <comment> --></a>\n", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\"/>", true },
        { "\xef\xbb\xbf<a/>", true },            // byte-order mark
        { "<!DOCTYPE a><a/>", true },
        { "<a><![CDATA[<?x?> </a>]]></a>", true },
        { "<a>\xc3\xa9</a>", true },
        { "<a/><!-- after -->\n", true },
        { "<a><?b?>c</a>", false },              // hangs JUCE 7.0.5's parser
        { "<a><b><?b?></b></a>", false },
        { "<a/><?b?>", false },
        { "<a><!DOCTYPE b></a>", false },
        { "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>", false },
        { "<a", false },
        { "<a b=\"1", false },
        { "<a b=\"1\">", false },
        { "<a><b></b>", false },
        { "<a><!-- open", false },
        { "<a><![CDATA[ open", false },
        { "<?xml version=\"1.0\"", false },
        { "", false },
        { "   ", false },
        { "text", false },
        { "text<a/>", false },
        { "<a/>text", false },
        { "<a/><b/>", false },
        { "</a>", false },
        { "<a></a></a>", false },
        { "<a></b>", false },                    // JUCE does not compare the names
        { "<a><b></a></b>", false },
        { "<a\n x=\"1\"><b/></a >", true },
        { "< a/>", false },
        { "<a b=\"\xe6\xe6\"/>", false },        // a multi-byte character cut short
        { "<a>\xe6", false },
        // Tags as JUCE reads them: anything else makes it read the rest of the tag as text.
        { "<a b=\"1\"c='2'/>", true },
        { "<a b = \"1\"\t/>", true },
        { "<a b=\"<?x?>\"/>", true },
        { "<a b/>", false },
        { "<a b=1/>", false },
        { "<a=\"x\"/>", false },
        { "<a x y=\"1\"/>", false },
        { "<a b=\"1\"/ >", false },
        { "<a\xc2\xa0" "b=\"1\"/>", false },
        { "<a><b c=\"21\" d e\"5<?xml v=\"1\"?>\n<f g=\"/>\n</a>", false },
        // A closing tag ends at its first '>' as JUCE reads it, quotes or not.
        { "<a><b></b c=\"1\"></a>", true },
        { "<a><b></b \"x><?c?>d\"></a>", false }, // JUCE's reader never gets past the instruction
        { "<a><b></b \"x>\"></a>", true },
        { "<a><b></b <c>", false },
        // References as JUCE reads them in place; for any other '&' it jumps to the next ';'.
        { "<a b=\"&amp;&quot;&apos;&lt;&gt;&#10;&#x1F3B9;\">&amp;&LT;&#38;&#X26;</a>", true },
        { "<a>&</a>", false },
        { "<a>& b;</a>", false },
        { "<a>&unknown;</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#x;</a>", false },
        { "<a>&#1a;</a>", false },
        { "<a>&#1234567890123;</a>", false },
        { "<a>&#x123456789;</a>", false },
        { "<a>&amp</a>", false },
        { "<a b=\"&\"/>", false },
        { "<a b='x&y;'/>", false },
        // A value tree of the document allocates the byte count a "base64:" value declares.
        { "<a base64:b=\"4.AAAAAA\"/>", true },
        { "<a base64:b=\"no block\" c=\"999999999999.A\"/>", true },
        { "<a base64:b=\"999999999999.AAAA\"/>", false },
        { "<a base64:b=\"2000000000.AAAA\"/>", false },
        { "<a base64:b=\"-1.AAAA\"/>", false },
        { "<a base64:b=\".AAAA\"/>", false },
        { "<a base64:b=\"1x.AAAA\"/>", false },
    };

    for (const auto& c : cases)
    {
        const auto r = checkXml(c.text);
        EXPECT_EQ(r.wasOk(), c.accepted) << c.text << ": " << r.getErrorMessage();
    }
}

TEST(CheckedText, BlocksJuceWroteAsBase64AttributesParseBack)
{
    // A character holds six bits, so three bytes fill four characters exactly, while one or two
    // leave a partly used last one. 0 is the empty block, and 1000 needs a count of several
    // digits. The check compares the count with the data, so it must not refuse any of these.
    for (const size_t numBytes : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 3, (size_t) 1000 })
    {
        // Filled with the first byte of the counter in memory, which on little-endian machines is
        // i modulo 256. Reading the block back has to give the same bytes.
        juce::MemoryBlock block;
        for (size_t i = 0; i < numBytes; ++i)
            block.append(&i, 1);

        juce::ValueTree tree("Tree");
        tree.setProperty("data", juce::var(block), nullptr);
        std::unique_ptr<juce::XmlElement> xml;
        // ASSERT, as xml is dereferenced on the next line.
        ASSERT_TRUE(CheckedText::parseXml(tree.toXmlString(), xml).wasOk()) << numBytes;
        EXPECT_TRUE(juce::ValueTree::fromXml(*xml).isEquivalentTo(tree)) << numBytes;
    }
}

// A stray '&': JUCE takes everything up to the next ';' as an entity name, past the comment that
// hides a processing instruction from the check, and then never gets past that instruction.
TEST(CheckedText, ParseXmlRefusesReferencesThatKeepJuceBusy)
{
    // Once in an element's text and once in an attribute value, since references are read in both
    // places.
    const char* const texts[] = {
        "<a>&<!--;<?b?>--></a>",
        "<a b=\"&\"><!--;\"><?b?>--></a>",
    };

    for (auto* text : texts)
    {
        // On its own thread so that a hang fails here rather than stalling the run; a parse
        // that never returns is left behind when the program ends.
        auto done = std::make_shared<std::promise<juce::String>>();
        // The future is taken before the thread starts. The promise is shared with the thread, so
        // a parse that ends after the test has given up still finds it alive.
        auto result = done->get_future();

        std::thread([done, copy = juce::String(text)] {
            std::unique_ptr<juce::XmlElement> xml;
            const auto r = CheckedText::parseXml(copy, xml);
            // "accepted" does not contain the phrase looked for below, so a parse that succeeds,
            // or fails but leaves an element behind, fails the test as well.
            done->set_value(r.failed() && xml == nullptr ? r.getErrorMessage() : juce::String("accepted"));
        }).detach();

        // Must come before get(), which would wait without limit for a parse that never ends. The
        // assertion leaves the test instead.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << text << ": the parse hangs";
        EXPECT_TRUE(result.get().contains("character reference")) << text;
    }
}

// A preset file found to keep JUCE's parser busy: a quote in a closing tag hid the processing
// instruction behind it from the check.
TEST(CheckedText, ParseXmlEndsAClosingTagWhereJuceEndsIt)
{
    // The closing tag ends at the first '>', right after "x=\r", although a quote is still open.
    // Pairing that quote with the one after ".b" would turn everything between them, the "<?"
    // included, into a quoted value.
    const juce::String text = "<Preset><Content></Content\r1.0\" x=\r>\n<?\r.b\"?>d\r></Preset>";

    auto done = std::make_shared<std::promise<juce::String>>();
    auto result = done->get_future();

    // The text is captured by value because a hanging thread may outlive the test's own copy.
    std::thread([done, text] {
        std::unique_ptr<juce::XmlElement> xml;
        const auto r = CheckedText::parseXml(text, xml);
        done->set_value(r.failed() && xml == nullptr ? r.getErrorMessage() : juce::String("accepted"));
    }).detach();

    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the parse hangs";
    EXPECT_TRUE(result.get().contains("processing instruction"));
}

TEST(CheckedText, XmlCapsDepthAndSize)
{
    CheckedText::Limits limits;
    // The root counts as level 1, so c at level 3 is the deepest allowed, whether it closes itself
    // or has a closing tag.
    limits.maxDepth = 3;

    EXPECT_TRUE(checkXml("<a><b><c/></b></a>", limits).wasOk());
    EXPECT_TRUE(checkXml("<a><b><c></c></b></a>", limits).wasOk());
    // Three siblings in a row: each closing tag has to bring the depth back down, or the third b
    // would already count as too deep.
    EXPECT_TRUE(checkXml("<a><b></b><b></b><b><c/></b></a>", limits).wasOk());
    EXPECT_TRUE(checkXml("<a><b><c><d></d></c></b></a>", limits).getErrorMessage().contains("nested deeper"));

    // Puts the default depth back, so that only the size decides below.
    limits = {};
    limits.maxBytes = 8;
    // Seven bytes, within the cap of 8; the next text has nine.
    EXPECT_TRUE(checkXml("<a></a>", limits).wasOk());
    EXPECT_TRUE(checkXml("<ab></ab>", limits).getErrorMessage().contains("larger"));

    // The default cap stops runaway nesting before JUCE recurses into it.
    const auto deep = juce::String::repeatedString("<a>", 100000) + juce::String::repeatedString("</a>", 100000);
    std::unique_ptr<juce::XmlElement> xml;
    // The text is well formed and each element is closed, so it is refused by a cap and not for
    // broken markup.
    EXPECT_TRUE(CheckedText::parseXml(deep, xml).failed());
    EXPECT_EQ(xml, nullptr);
}

TEST(CheckedText, ParseXmlGivesTheElementOrTheReason)
{
    std::unique_ptr<juce::XmlElement> xml;
    ASSERT_TRUE(CheckedText::parseXml("<a b=\"1\"><c>d</c></a>", xml).wasOk());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("b"), 1);
    EXPECT_EQ(xml->getChildByName("c")->getAllSubText(), "d");

    auto r = CheckedText::parseXml("<a><?b?>c</a>", xml);
    EXPECT_TRUE(r.failed());
    // xml still held the element of the first parse. A failure has to clear it, or a caller who
    // looks only at the pointer would go on with the old document.
    EXPECT_EQ(xml, nullptr);
    EXPECT_TRUE(r.getErrorMessage().contains("processing instruction")) << r.getErrorMessage();

    // Markup that passes the check but not JUCE's parser; the second JUCE hands out with an error.
    for (auto* text : { "<a b/>", "<a>&unknown;</a>" })
    {
        r = CheckedText::parseXml(text, xml);
        EXPECT_TRUE(r.failed()) << text;
        EXPECT_EQ(xml, nullptr) << text;
    }

    // A string made from broken UTF-8 is refused before JUCE walks it. Made as fromUTF8 makes
    // it, without the debug check that refuses such bytes.
    const char broken[] = "<a b=\"\xe6\"/>";
    // Built from a start and an end pointer; sizeof counts the terminating zero, hence the −1.
    const juce::String brokenText(juce::CharPointer_UTF8(broken), juce::CharPointer_UTF8(broken + sizeof(broken) - 1));
    EXPECT_TRUE(CheckedText::parseXml(brokenText, xml).failed());
}

TEST(CheckedText, FilesAreReadWithTheirSizeAndEncodingChecked)
{
    mivo::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile("DeviceSettings.xml");

    // A settings text whose multi-byte characters are cut short (made JUCE read past the end).
    const char cut[] = "<DEVICESETUP deviceType=\"ALSA\" audio=\"0400&\xe6\xe6\xe6\" SCA\xc8\xc8/>\n";
    // The length is given without the terminating zero, which would otherwise end up in the file.
    ASSERT_TRUE(file.replaceWithData(cut, sizeof(cut) - 1));
    std::unique_ptr<juce::XmlElement> xml;
    auto r = CheckedText::parseXmlFile(file, xml);
    // The encoding is checked before the markup: the text also has a stray '&' and an unclosed
    // value, yet the reason names UTF-8.
    EXPECT_TRUE(r.getErrorMessage().contains("UTF-8")) << r.getErrorMessage();
    EXPECT_EQ(xml, nullptr);

    const char withMark[] = "\xef\xbb\xbf<a b=\"\xc3\xa9\"/>";
    ASSERT_TRUE(file.replaceWithData(withMark, sizeof(withMark) - 1));
    // The byte-order mark is skipped and does not count as text before the root.
    ASSERT_TRUE(CheckedText::parseXmlFile(file, xml).wasOk());
    EXPECT_EQ(xml->getStringAttribute("b"), juce::String::fromUTF8("\xc3\xa9"));

    CheckedText::Limits small;
    small.maxBytes = 4;
    EXPECT_TRUE(CheckedText::parseXmlFile(file, xml, small).getErrorMessage().contains("larger"));
    // The element from the successful parse above must be gone, even though the file is refused
    // for its size alone.
    EXPECT_EQ(xml, nullptr);

    // Three bytes, a zero and four more. The explicit length carries the zero into the file, where
    // it makes the text invalid instead of ending it early.
    ASSERT_TRUE(file.replaceWithData("<a>\0</a>", 8));
    EXPECT_TRUE(CheckedText::parseXmlFile(file, xml).failed());

    EXPECT_TRUE(CheckedText::parseXmlFile(temp.folder.getChildFile("missing.xml"), xml).failed());
    // A folder is no readable file. This overload has no way to give a reason, so null is all the
    // caller gets.
    EXPECT_EQ(CheckedText::parseXmlFile(temp.folder), nullptr);
}

TEST(CheckedText, JsonNumbersAndNestingAreChecked)
{
    struct Case { std::string text; bool accepted; };
    // The limit for whole numbers is 9223372036854775807, the largest signed 64-bit value, and it
    // applies to the digits without their sign. So −9223372036854775808 is refused although it
    // would fit. Leading zeros and digits after the point do not count towards it, and digits
    // inside texts and names are not numbers at all. This is no full syntax check: the unclosed
    // text with '[[[[' passes, as errors of that kind are left to the parser.
    const Case cases[] = {
        { "[1, -2, 3.5, 1e5, 1.5E-7, 0.000000000000000000000000000001]", true },
        { "{\"a\": 9223372036854775807}", true },
        { "{\"a\": -9223372036854775807}", true },
        { "{\"a\": 0000000000000000000000001}", true },
        { "{\"a\": 1e100000}", true },
        { "{\"a\": \"55001753233344269007585555555555\"}", true },   // a text, not a number
        { "{\"a\": '[[[[ 99999999999999999999'}", true },
        { "{\"a\": \"\\\" [\"}", true },
        { "{\"a9999999999999999999999\": 1}", true },
        { "{\"a\": 9223372036854775808}", false },
        { "{\"a\": -9223372036854775808}", false },
        { "{\"a\": 99999999999999999999.5}", false },   // JUCE reads the whole part as an integer first
        { "{\"a\": 1e1000000000000}", false },
        { "[[[[\xa0[[[[{\"ID\": 5500175323334426900758555555=5555555500175555555555555[", false },
        { "{\"a\": \"\xe6\"}", false },
        { "[1e-5, - 2, -\t3]", true },
        { "[-]", false },                        // JUCE reads on past the sign
        { "[1, -", false },
        { "[1e-]", false },
        { "{\"a\": -x}", false },
    };

    for (const auto& c : cases)
    {
        const auto r = checkJson(c.text);
        EXPECT_EQ(r.wasOk(), c.accepted) << c.text << ": " << r.getErrorMessage();
    }

    CheckedText::Limits limits;
    limits.maxDepth = 2;
    // Objects and arrays count alike. The object and the inner array both sit at level 2, one
    // after the other; in the next text the array lies inside the object and reaches level 3.
    EXPECT_TRUE(checkJson("[{\"a\": 1}, [2]]", limits).wasOk());
    EXPECT_TRUE(checkJson("[{\"a\": [1]}]", limits).getErrorMessage().contains("nested deeper"));
    // Brackets inside a text open nothing.
    EXPECT_TRUE(checkJson("[\"[[[[[[\"]", limits).wasOk());
}

TEST(CheckedText, ParseJsonGivesTheValueOrTheReason)
{
    juce::var v;
    ASSERT_TRUE(CheckedText::parseJson("[{\"ID\": \"A\", \"max\": 9223372036854775807}]", v).wasOk());
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v[0]["ID"].toString(), "A");
    // This number cannot be held exactly by a double, so equality shows that it stayed an integer
    // all the way.
    EXPECT_EQ((juce::int64) v[0]["max"], std::numeric_limits<juce::int64>::max());

    auto r = CheckedText::parseJson("[{\"ID\": 55001753233344269007585555555555}]", v);
    EXPECT_TRUE(r.failed());
    // v held the array from the first parse and has to be emptied by the failure.
    EXPECT_TRUE(v.isVoid());
    EXPECT_TRUE(r.getErrorMessage().contains("too large")) << r.getErrorMessage();

    // Numbers and depth are in order here; it is the parser that finds the missing bracket, and
    // its failure clears v in the same way.
    r = CheckedText::parseJson("[1, 2", v);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(v.isVoid());

    const auto deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    EXPECT_TRUE(CheckedText::parseJson(deep, v).failed());

    // A string can carry bytes after a zero byte; only the text up to it is checked and parsed.
    const char signThenZero[] = "[-\0, 66666666666666666666666666]";
    // The byte count is passed so that the string takes in what follows the zero. Up to the zero
    // the text is "[-", a sign without digits.
    r = CheckedText::parseJson(juce::String::fromUTF8(signThenZero, (int) sizeof(signThenZero) - 1), v);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(v.isVoid());

    const char valueThenZero[] = "[1]\0[66666666666666666666666666";
    // The text that counts is "[1]". The open bracket and the oversized number behind the zero
    // must not cause a refusal.
    ASSERT_TRUE(CheckedText::parseJson(juce::String::fromUTF8(valueThenZero, (int) sizeof(valueThenZero) - 1), v).wasOk());
    EXPECT_EQ(juce::JSON::toString(v, true), "[1]");
}

TEST(CheckedText, JsonFilesGiveTheirValueOrAnEmptyObject)
{
    mivo::test::ScopedTempFolder temp;

    // value is what the plain parse gives when written back as compact JSON, where an empty var
    // reads "null". asObject is the result of the variant that falls back to an empty object, also
    // for valid JSON that is no object, such as the array.
    const struct
    {
        const char* name;
        juce::String text;
        bool parses;
        const char* value;
        const char* asObject;
    } cases[] = {
        { "object", "{\"a\": [1, 2]}", true, "{\"a\": [1, 2]}", "{\"a\": [1, 2]}" },
        { "array", "[1, 2]", true, "[1, 2]", "{}" },
        { "integer beyond 64 bits", "{\"a\": 123456789012345678901234567890123}", false, "null", "{}" },
        { "broken", "{\"a\": ", false, "null", "{}" },
        { "empty: nothing, as JUCE reads it", "", true, "null", "{}" },
        { "too large", "{\"a\": \"" + juce::String::repeatedString("x", 100) + "\"}", false, "null", "{}" },
    };

    CheckedText::Limits limits;
    // The long row comes to 109 bytes and exceeds this; the longest of the others has 40.
    limits.maxBytes = 64;

    for (const auto& c : cases)
    {
        const auto file = temp.folder.getChildFile("data.json");
        file.replaceWithText(c.text);
        juce::var v;
        const auto r = CheckedText::parseJsonFile(file, v, limits);
        EXPECT_EQ(r.wasOk(), c.parses) << c.name << ": " << r.getErrorMessage();
        EXPECT_EQ(juce::JSON::toString(v, true), c.value) << c.name;
        // The overload without a Result has to agree with the one above; it drops only the reason.
        EXPECT_EQ(juce::JSON::toString(CheckedText::parseJsonFile(file, limits), true), c.value) << c.name;
        EXPECT_EQ(juce::JSON::toString(CheckedText::parseJsonObjectFile(file, limits), true), c.asObject) << c.name;

        // The reason starts with the path, so that a message shown by itself still tells which
        // file was meant.
        if (! c.parses)
            EXPECT_TRUE(r.getErrorMessage().startsWith(file.getFullPathName())) << c.name << ": " << r.getErrorMessage();
    }

    const auto missing = temp.folder.getChildFile("missing.json");
    juce::var v;
    EXPECT_TRUE(CheckedText::parseJsonFile(missing, v).failed());
    EXPECT_EQ(juce::JSON::toString(CheckedText::parseJsonObjectFile(missing), true), "{}");

    // Two missing files do not share one object.
    auto first = CheckedText::parseJsonObjectFile(missing);
    // Changes the returned object itself. If the fallback were one shared object, the new property
    // would turn up in the next call.
    first.getDynamicObject()->setProperty("a", 1);
    EXPECT_FALSE(CheckedText::parseJsonObjectFile(missing).hasProperty("a"));

    // The overload that returns the value gives an empty var where the other one would report a
    // failure.
    EXPECT_TRUE(CheckedText::parseJson(juce::String("{\"a\": 123456789012345678901234567890123}")).isVoid());
    EXPECT_EQ((int) CheckedText::parseJson(juce::String("{\"a\": 5}"))["a"], 5);
}

TEST(CheckedText, ParseDoubleReadsLikeJuceWithoutItsExponentOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();

    // Text after the number is ignored, as in "3.5kg", and an exponent mark without digits counts
    // for nothing. Huge exponents end at infinity or 0 according to their sign, but a zero in
    // front stays 0 whatever the exponent. Leading zeros in an exponent do not make it large; the
    // 4000000000 behind them does.
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "3.5kg", 3.5 },       { "  -7.25 ", -7.25 },      { "+.5", 0.5 },
        { "1e3", 1000.0 },      { "2.5E-2", 0.025 },        { "1e", 1.0 },
        { "abc", 0.0 },         { "", 0.0 },                { "inf", inf },
        { "-Inf", -inf },         { "3.3e333333333", inf },   { "-1e0000000004000000000", -inf },
        { "1e-9999999999", 0.0 }, { "0e99999999999", 0.0 }, { "0.1", 0.1 },
    };

    // The four rows with very long exponents have 13 characters or more, so the length test below
    // keeps them away from JUCE's reader and compares just the shorter ones with it.
    for (const auto& c : cases)
    {
        // Compared exactly: 0.1 and 0.025 have to come out as the very doubles the compiler makes
        // of these literals.
        EXPECT_EQ(CheckedText::parseDouble(c.text), c.expected) << c.text;

        // Where JUCE's own reader is safe, both agree.
        if (juce::String(c.text).length() < 12)
            EXPECT_EQ(CheckedText::parseDouble(c.text), juce::String(c.text).getDoubleValue()) << c.text;
    }

    // Kept out of the table because NaN is not equal even to itself.
    EXPECT_TRUE(std::isnan(CheckedText::parseDouble(" NaN")));
}
