/*
 * Checks the script's Date object: how it writes milliseconds as ISO 8601 text, reads such text
 * back and reports the clock. Written text depends on the process's time zone, so the tests that
 * need a known zone set it with ScopedTimeZone around their script calls. Zones are given as rules
 * in the text itself, which keeps the results independent of the machine's settings. The zone is
 * state of the whole process, so these tests must not run beside other threads that use it.
 */
#include "scripting/api/ApiTableChecks.h"

#include "scripting/api/ScriptingApiDate.h"

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Sets the process's time zone (POSIX rules, no zone database needed) and puts the old one back. */
struct ScopedTimeZone
{
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied first, since the pointer from getenv may not outlive the setenv
        // below.
        if (const char* old = std::getenv("TZ"))
            previous = std::string(old);

        setenv("TZ", zone, 1);
        // The C library takes over the changed variable here; without this call local times could
        // still follow the former zone.
        tzset();
    }

    ~ScopedTimeZone()
    {
        // An empty optional means TZ was not set at all, which differs from being set to an empty
        // text, so it is removed again.
        if (previous.has_value())
            setenv("TZ", previous->c_str(), 1);
        else
            unsetenv("TZ");

        tzset();
    }

    std::optional<std::string> previous;
};

constexpr const char* utc = "UTC0";
// POSIX offsets count from local time to UTC, so -1 means one hour ahead of UTC. Summer time runs
// from the last Sunday in March to the last Sunday in October, when it ends at 03:00 local time.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// Local time is 3:30 behind UTC in winter; the half hour tests the minutes of a negative offset.
constexpr const char* newfoundland = "NST3:30NDT,M3.2.0,M11.1.0";
} // namespace

TEST(DateObject, RegistersItsFourFunctions)
{
    EngineRig rig;
    ScriptingApi::Date::Ptr date(new ScriptingApi::Date(rig.processor));

    // Slots count per number of arguments: ISO8601ToMilliseconds is slot 1 after
    // getSystemTimeISO8601, while the other two are each slot 0 of their own table.
    expectFunctionOrder(*date, {
        { "getSystemTimeISO8601", 1 }, { "getSystemTimeMs", 0 }, { "millisecondsToISO8601", 2 }, { "ISO8601ToMilliseconds", 1 },
    });

    EXPECT_EQ(date->getNumConstants(), 0);
    EXPECT_EQ(date->getObjectName().toString(), "Date");
}

TEST(DateObject, WritesTheLocalTimeWithItsOffsetFromUtc)
{
    EngineRig rig;

    struct Zone
    {
        const char* zone;
        std::initializer_list<Case> cases;
    };

    const Zone zones[] = {
        { utc,
          {
              { "Date.millisecondsToISO8601(0, true)", "\"1970-01-01T00:00:00.000Z\"" },
              { "Date.millisecondsToISO8601(0, false)", "\"19700101T000000.000Z\"" },
              { "Date.millisecondsToISO8601(1234567890123, true)", "\"2009-02-13T23:31:30.123Z\"" },
              // Before 1970 the fraction still counts forward from the second before.
              { "Date.millisecondsToISO8601(-1, true)", "\"1969-12-31T23:59:59.999Z\"" },
              { "Date.millisecondsToISO8601(-1500, false)", "\"19691231T235958.500Z\"" },
          } },
        { berlin,
          {
              { "Date.millisecondsToISO8601(0, true)", "\"1970-01-01T01:00:00.000+01:00\"" },
              { "Date.millisecondsToISO8601(0, false)", "\"19700101T010000.000+0100\"" },
              // 2026-07-01 12:00 UTC, summer time.
              { "Date.millisecondsToISO8601(1782907200000, true)", "\"2026-07-01T14:00:00.000+02:00\"" },
          } },
        { newfoundland,
          {
              { "Date.millisecondsToISO8601(0, true)", "\"1969-12-31T20:30:00.000-03:30\"" },
              { "Date.millisecondsToISO8601(0, false)", "\"19691231T203000.000-0330\"" },
          } },
    };

    for (const auto& z : zones)
    {
        // The guard ends with each pass, so the former zone is back before the next one is set.
        // The rig outlives them all, so the zone has to be looked up at the time of the call.
        ScopedTimeZone tz(z.zone);

        for (const auto& c : z.cases)
            EXPECT_EQ(asJson(rig.run(juce::String("var r = ") + c.call + ";")), juce::String(c.json)) << z.zone << ": " << c.call;
    }
}

TEST(DateObject, TextsComeBackToTheSameMillisecond)
{
    EngineRig rig;

    // Whole and odd milliseconds, before 1970, around both summer-time switches of 2026 in
    // Berlin (29 March 01:00 UTC, 25 October 01:00 UTC) and far ahead.
    const juce::int64 times[] = {
        0, 1, 999, 1000, -1, -999, -1000, -1001, -86400001, 1234567890123,
        1774745999999, 1774746000000, 1774746000001, 1792889999999, 1792890000000, 1792893600000,
        -2208988800000, 253402171200000,
    };

    // The offset in the text is what makes the trip exact. In Berlin 1792889999999 is written as
    // 02:59:59.999+02:00 and the next millisecond as 02:00:00.000+01:00, so the local hour alone
    // would be ambiguous. The largest time is noon UTC on 30 December 9999, which keeps the year
    // at four digits in all three zones.
    for (const char* zone : { utc, berlin, newfoundland })
    {
        ScopedTimeZone tz(zone);

        for (const auto t : times)
        {
            for (const char* dividers : { "true", "false" })
            {
                const auto code = "var r = Date.ISO8601ToMilliseconds(Date.millisecondsToISO8601(" + juce::String(t) + ", " + dividers + "));";
                EXPECT_EQ((juce::int64) rig.run(code), t) << zone << " " << t << " " << dividers;
            }
        }
    }
}

TEST(DateObject, TimesFarOutsideTheFourDigitYearsStillGiveText)
{
    EngineRig rig;
    ScopedTimeZone tz(berlin);

    // The first two lie near the limits of a 64-bit integer, the third one millisecond before year
    // 0 in UTC. Only the T is checked, so the digits for such years are left open.
    for (const char* ms : { "8000000000000000000", "-8000000000000000000", "-62167219200001" })
    {
        const auto text = rig.run(juce::String("var r = Date.millisecondsToISO8601(") + ms + ", true);").toString();
        EXPECT_TRUE(text.containsChar('T')) << ms << ": " << text;
    }
}

TEST(DateObject, ReadsWhatJuceReadsAndZeroForTextThatIsNoDate)
{
    EngineRig rig;
    ScopedTimeZone tz(berlin);

    struct ParseCase
    {
        const char* text;
        juce::int64 ms;
    };

    // juce::Time counts months from 0, so 1 is February, and the final false makes the fields UTC.
    // The plain date is read as midnight UTC although the zone is Berlin. Incomplete times and
    // stray endings give 0, like text that is no date.
    const ParseCase cases[] = {
        { "2016-02-16T15:03:57.999Z", juce::Time(2016, 1, 16, 15, 3, 57, 999, false).toMilliseconds() },
        { "20160216T150357.999+0000", juce::Time(2016, 1, 16, 15, 3, 57, 999, false).toMilliseconds() },
        { "2016-02-16T16:03:57.999+01:00", juce::Time(2016, 1, 16, 15, 3, 57, 999, false).toMilliseconds() },
        { "2016-02-16", juce::Time(2016, 1, 16, 0, 0, 0, 0, false).toMilliseconds() },
        { "not a date", 0 },
        { "", 0 },
        { "2016-02-16T15", 0 },
        { "2016-02-16T15:03:57.999X", 0 },
    };

    // quoted() turns the text into a string literal for the script.
    for (const auto& c : cases)
        EXPECT_EQ((juce::int64) rig.run(juce::String("var r = Date.ISO8601ToMilliseconds(") + juce::String(c.text).quoted() + ");"), c.ms) << c.text;
}

TEST(DateObject, TheSystemTimeIsTheClockInMillisecondsAndItsText)
{
    EngineRig rig;

    // Two clock readings enclose the script calls; the bounds are inclusive because all of them
    // may fall into one millisecond.
    const auto before = juce::Time::currentTimeMillis();
    const auto now = (juce::int64) rig.run("var r = Date.getSystemTimeMs();");
    const auto text = rig.run("var r = Date.getSystemTimeISO8601(true);").toString();
    const auto compact = rig.run("var r = Date.getSystemTimeISO8601(false);").toString();
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_GE(now, before);
    EXPECT_LE(now, after);

    for (const auto& t : { text, compact })
    {
        const auto parsed = ScriptingApi::Date::ISO8601ToMilliseconds(t);
        EXPECT_GE(parsed, before) << t;
        EXPECT_LE(parsed, after) << t;
    }

    EXPECT_TRUE(text.containsChar('-') && text.containsChar(':')) << text;
    // The compact date and time, as in 19700101T000000, take 15 characters. The check stops there
    // because the offset after the fraction may hold a minus sign.
    EXPECT_FALSE(compact.substring(0, 15).containsAnyOf("-:")) << compact;
}
