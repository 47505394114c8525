#include "recordings/datetime.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <ctime>

namespace {

const QDateTime& Epoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch;
}

constexpr double MsPerDay = 86400000.0;

const char* const ShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const ShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

}  // namespace

qint64 RoundHalfEven(double x) { return static_cast<qint64>(std::nearbyint(x)); }

// The day count is taken from the calendar date and the wall-clock time, not from elapsed
// seconds, so that a day with a daylight-saving change still has its midnight at a whole number.
TDateTime ToDateTime(const QDateTime& value) {
    const QDateTime local = value.toLocalTime();
    const double days = Epoch().date().daysTo(local.date());
    return days + local.time().msecsSinceStartOfDay() / MsPerDay;
}

QDateTime FromDateTime(TDateTime value) {
    const double wholeDays = std::floor(value);
    qint64 ms = RoundHalfEven((value - wholeDays) * MsPerDay);
    QDate date = Epoch().date().addDays(static_cast<qint64>(wholeDays));
    if (ms >= static_cast<qint64>(MsPerDay)) {
        date = date.addDays(1);
        ms -= static_cast<qint64>(MsPerDay);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

TDateTime NowLocal() { return ToDateTime(QDateTime::currentDateTime()); }

// A scan converts two stamps per file, so this goes straight to the C library: Qt re-reads the
// zone on every conversion. The zone is the one of the last tzset() (Scan calls it once).
TDateTime FileTimeToLocalDateTime(qint64 secondsSinceEpochUtc, int nanoseconds) {
    const time_t seconds = static_cast<time_t>(secondsSinceEpochUtc);
    struct tm local;
    if (!localtime_r(&seconds, &local)) {
        return NowLocal();
    }
    const double days =
        Epoch().date().daysTo(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    const qint64 ms =
        (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 + nanoseconds / 1000000;
    return days + ms / MsPerDay;
}

int GetTimeZoneBias() {
    const QDateTime now = QDateTime::currentDateTime();
    return -now.offsetFromUtc() / 60;
}

// The wall-clock reading of a UTC date-time as a day count.
static TDateTime UtcWallClock(const QDateTime& utc) {
    const double days = Epoch().date().daysTo(utc.date());
    return days + utc.time().msecsSinceStartOfDay() / MsPerDay;
}

TDateTime NowUTC() { return UtcWallClock(QDateTime::currentDateTimeUtc()); }

TDateTime LocalUTCOffset() { return -GetTimeZoneBias() / 1440.0; }

TDateTime RoundToInterval(int seconds, TDateTime value) {
    const double interval = seconds / 86400.0;
    return RoundHalfEven(value / interval) * interval;
}

// The offset of the given date is used, not today's: a feed item recorded in winter keeps its
// hour when the feed is rewritten in summer. Every zone is converted, also one that never
// changes its clocks, because the text says GMT.
QString DateTimeToRFC822(bool toUTC, TDateTime value) {
    if (toUTC) {
        value = UtcWallClock(FromDateTime(value).toUTC());
    }
    return FormatDateTimeEnglish("ddd, dd mmm yyyy hh:nn:ss 'GMT'", value);
}

namespace {

// The names a pattern's "mmm" and "ddd" stand for.
struct TDateNames {
    QString (*Month)(int month);  // 1..12
    QString (*Day)(int day);      // 1 (Monday)..7
};

QString EnglishMonth(int month) {
    return ShortMonths[month - 1];
}
QString EnglishDay(int day) {
    return ShortDays[day - 1];
}

// Some languages end their abbreviations with a dot ("Dez."); a dot ends a name part when the
// program reads a name back from a file name, so it is left out.
QString WithoutDot(QString name) {
    if (name.endsWith('.')) {
        name.chop(1);
    }
    return name;
}

QString LocaleMonth(int month) {
    const QString name = WithoutDot(QLocale().monthName(month, QLocale::ShortFormat));
    return name.isEmpty() ? EnglishMonth(month) : name;
}

QString LocaleDay(int day) {
    const QString name = WithoutDot(QLocale().dayName(day, QLocale::ShortFormat));
    return name.isEmpty() ? EnglishDay(day) : name;
}

const TDateNames EnglishNames{EnglishMonth, EnglishDay};
const TDateNames LocaleNames{LocaleMonth, LocaleDay};

QString FormatWithNames(const QString& pattern, TDateTime value, const TDateNames& names) {
    const QDateTime dt = FromDateTime(value);
    const QDate date = dt.date();
    const QTime time = dt.time();
    const bool twelveHour = pattern.contains("am/pm", Qt::CaseInsensitive);
    auto two = [](int n) { return QString("%1").arg(n, 2, 10, QChar('0')); };

    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        auto starts = [&](const char* token) {
            return pattern.mid(i).startsWith(QLatin1String(token), Qt::CaseInsensitive);
        };
        int hour = time.hour();
        if (twelveHour) {
            hour = hour % 12 == 0 ? 12 : hour % 12;
        }
        if (pattern[i] == '\'') {
            const int end = pattern.indexOf('\'', i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
        } else if (starts("am/pm")) {
            out += time.hour() < 12 ? "am" : "pm";
            i += 5;
        } else if (starts("yyyy")) {
            out += QString::number(date.year());
            i += 4;
        } else if (starts("yy")) {
            out += two(date.year() % 100);
            i += 2;
        } else if (starts("ddd")) {
            out += names.Day(date.dayOfWeek());
            i += 3;
        } else if (starts("dd")) {
            out += two(date.day());
            i += 2;
        } else if (starts("d")) {
            out += QString::number(date.day());
            i += 1;
        } else if (starts("mmm")) {
            out += names.Month(date.month());
            i += 3;
        } else if (starts("mm") || starts("nn")) {
            out += (lastWasHour || starts("nn")) ? two(time.minute()) : two(date.month());
            i += 2;
            lastWasHour = false;
            continue;
        } else if (starts("hh")) {
            out += two(hour);
            i += 2;
            lastWasHour = true;
            continue;
        } else if (starts("h")) {
            out += QString::number(hour);
            i += 1;
            lastWasHour = true;
            continue;
        } else if (starts("ss")) {
            out += two(time.second());
            i += 2;
        } else {
            out += pattern[i];
            i += 1;
            if (pattern[i - 1] != ':') {
                lastWasHour = false;
            }
            continue;
        }
        lastWasHour = false;
    }
    return out;
}

}  // namespace

QString FormatDateTime(const QString& pattern, TDateTime value) {
    return FormatWithNames(pattern, value, LocaleNames);
}

QString FormatDateTimeEnglish(const QString& pattern, TDateTime value) {
    return FormatWithNames(pattern, value, EnglishNames);
}

QString TimeToStoredText(TDateTime time) {
    const double fraction = time - std::floor(time);
    qint64 seconds = RoundHalfEven(fraction * 86400.0) % 86400;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds * 1000)).toString("HH:mm:ss");
}

bool StoredTextToTime(const QString& text, TDateTime* time) {
    static const char* const formats[] = {"HH:mm:ss", "H:mm:ss", "HH:mm",     "H:mm",
                                          "h:mm:ss AP", "h:mm AP", "h:mm:ssAP", "h:mmAP",
                                          "hh:mm:ss AP", "hh:mm AP"};
    const QString trimmed = text.trimmed();
    for (const char* format : formats) {
        const QTime t = QTime::fromString(trimmed, QLatin1String(format));
        if (t.isValid()) {
            *time = t.msecsSinceStartOfDay() / MsPerDay;
            return true;
        }
    }
    return false;
}
