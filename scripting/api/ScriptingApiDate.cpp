/*
 * Gives scripts the system clock in milliseconds and converts between such counts and ISO 8601
 * text. The constructor registers the Wrapper functions, which turn script values into native ones
 * and call the static methods. Writing a time splits it into whole seconds and a remainder, takes
 * the local fields from the C library and derives the UTC offset from them. Reading text back is
 * left to juce::Time.
 */
#include "scripting/api/ScriptingApiDate.h"

#include <ctime>

namespace mivo::ScriptingApi
{
using juce::var;

namespace
{
juce::int64 floorDivide(juce::int64 value, juce::int64 divisor) noexcept
{
    // C++ division cuts toward zero: -1500 / 1000 gives -1 with a remainder. As the signs differ,
    // one more is taken off, which gives -2.
    const auto q = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

juce::String formatFields(const std::tm& t, int millis, bool includeDividers)
{
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    return juce::String::formatted(includeDividers ? "%04d-%02d-%02dT%02d:%02d:%02d.%03d" : "%04d%02d%02dT%02d%02d%02d.%03d",
                                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis);
}
} // namespace

struct Date::Wrapper
{
    static var getSystemTimeISO8601(ApiClass*, var dividers) { return Date::getSystemTimeISO8601((bool) dividers); }
    static var getSystemTimeMs(ApiClass*) { return Date::getSystemTimeMs(); }
    static var millisecondsToISO8601(ApiClass*, var ms, var dividers)
    {
        return Date::millisecondsToISO8601((juce::int64) ms, (bool) dividers);
    }
    static var ISO8601ToMilliseconds(ApiClass*, var text) { return Date::ISO8601ToMilliseconds(text.toString()); }
};

Date::Date(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Date>());
    addFunction1("getSystemTimeISO8601", Wrapper::getSystemTimeISO8601);
    addFunction0("getSystemTimeMs", Wrapper::getSystemTimeMs);
    addFunction2("millisecondsToISO8601", Wrapper::millisecondsToISO8601);
    addFunction1("ISO8601ToMilliseconds", Wrapper::ISO8601ToMilliseconds);
}

Date::~Date() = default;

juce::int64 Date::getSystemTimeMs()
{
    return juce::Time::currentTimeMillis();
}

juce::String Date::getSystemTimeISO8601(bool includeDividers)
{
    return millisecondsToISO8601(getSystemTimeMs(), includeDividers);
}

juce::String Date::millisecondsToISO8601(juce::int64 milliseconds, bool includeDividers)
{
    // juce::Time cuts times before 1970 toward zero, which puts their fraction of a second on
    // the wrong side; the whole second is taken downward here instead.
    const auto seconds = floorDivide(milliseconds, 1000);
    // Lies between 0 and 999 for negative times too: -1500 - (-2 * 1000) = 500.
    const int millis = (int) (milliseconds - seconds * 1000);
    const auto now = (std::time_t) seconds;

    std::tm local {};

    // A null answer means that the moment has no calendar fields, for instance a year too large
    // for std::tm.
    if (localtime_r(&now, &local) == nullptr)
        return juce::Time(milliseconds).toISO8601(includeDividers);

    // The offset in force at that moment: the local fields read as UTC, minus the moment.
    std::tm asUtc = local;
    // One hour ahead of UTC gives 3600. timegm may rewrite its argument, so it works on a copy and
    // the fields in local stay as they are for the text.
    const auto offset = (juce::int64) timegm(&asUtc) - seconds;

    if (offset == 0 || offset % 60 != 0)
    {
        // Historical offsets with seconds have no ISO 8601 form: such times are written in UTC.
        std::tm utc {};

        if (gmtime_r(&now, &utc) == nullptr)
            return juce::Time(milliseconds).toISO8601(includeDividers);

        return formatFields(utc, millis, includeDividers) + "Z";
    }

    // The sign is written separately, so the division works on the absolute value: -12600 seconds
    // are 210 minutes and become "-03:30".
    const auto minutes = std::abs(offset) / 60;
    return formatFields(local, millis, includeDividers)
           + juce::String::formatted(includeDividers ? "%c%02d:%02d" : "%c%02d%02d", offset < 0 ? '-' : '+',
                                     (int) (minutes / 60), (int) (minutes % 60));
}

juce::int64 Date::ISO8601ToMilliseconds(const juce::String& iso8601)
{
    return juce::Time::fromISO8601(iso8601).toMilliseconds();
}
} // namespace mivo::ScriptingApi
