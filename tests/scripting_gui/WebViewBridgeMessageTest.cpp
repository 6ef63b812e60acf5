/*
 * Checks both directions of the text protocol between a page and its host. JSON text from the page
 * is parsed into a message with a name, an id and one argument, and the message then writes the
 * line of script that resolves the call in the page. The id taken from the parsed text is what
 * ties an answer to its call, so a message has to be parsed before it can answer.
 */
#include "scripting/view/webview/WebViewBridgeMessage.h"

#include <gtest/gtest.h>

using mivo::WebViewBridgeMessage;

TEST(WebViewBridgeMessage, PageCallsGiveTheCallbackItsArgument)
{
    struct Case
    {
        const char* json;
        const char* name;
        juce::int64 id;
        const char* argument;
    };

    // One argument arrives as itself, none as null and several as one array. In the last row the
    // single argument is an array, so [[1]] gives [1], and the id 4.0 counts as the whole number
    // 4.
    const Case cases[] = {
        { R"({"name":"report","id":1,"args":[7]})", "report", 1, "7" },
        { R"({"name":"ready","id":2,"args":[]})", "ready", 2, "null" },
        { R"({"name":"report","id":3,"args":[1,"two",{"three":3}]})", "report", 3, R"([1, "two", {"three": 3}])" },
        { R"({"name":"a.b","id":4.0,"args":[[1]]})", "a.b", 4, "[1]" },
    };

    for (const auto& c : cases)
    {
        WebViewBridgeMessage m;
        ASSERT_TRUE(m.parse(c.json)) << c.json;
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(juce::JSON::toString(m.argument, true), c.argument) << c.json;
    }
}

TEST(WebViewBridgeMessage, TextOfAnyOtherShapeIsRefused)
{
    // The name must be a text that is not empty, args must be present and an array, and the id
    // must be a whole number above zero. That rules out "1" as text, 0, 1.5, -3 and 1e300, which
    // is too large for an int64.
    for (const auto* json : { "", "{broken", "7", "[]", R"({"id":1,"args":[]})", R"({"name":"","id":1,"args":[]})",
                              R"({"name":5,"id":1,"args":[]})", R"({"name":"f","id":"1","args":[]})",
                              R"({"name":"f","id":0,"args":[]})", R"({"name":"f","id":1.5,"args":[]})",
                              R"({"name":"f","id":-3,"args":[]})", R"({"name":"f","id":1e300,"args":[]})",
                              R"({"name":"f","id":1,"args":5})", R"({"name":"f","id":1})" })
    {
        WebViewBridgeMessage m;
        // A refused text must leave the message as it was, so the name is filled in before the
        // parse and compared after it.
        m.name = "kept";
        EXPECT_FALSE(m.parse(json)) << json;
        EXPECT_EQ(m.name, "kept") << json;
    }
}

TEST(WebViewBridgeMessage, TheAnswerResolvesTheCallWithJson)
{
    WebViewBridgeMessage m;
    ASSERT_TRUE(m.parse(R"({"name":"f","id":12,"args":[]})"));

    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    // Pasted in raw, this text would close the resolve call and start a statement of its own. Its
    // quotes have to come out escaped.
    o->setProperty("quote", "\"); alert(1); (\"");

    EXPECT_EQ(m.createAnswer(42), "window.__mivoBridge.resolve(12, 42);");
    // A void and an undefined result both become null, which keeps the line valid script.
    EXPECT_EQ(m.createAnswer({}), "window.__mivoBridge.resolve(12, null);");
    EXPECT_EQ(m.createAnswer(juce::var::undefined()), "window.__mivoBridge.resolve(12, null);");
    EXPECT_EQ(m.createAnswer(juce::var(o.get())), R"(window.__mivoBridge.resolve(12, {"quote": "\"); alert(1); (\""});)");
}
