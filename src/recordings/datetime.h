#pragma once
// Date-times are held as days since 30 December 1899 with the time of day as the fraction
// (TDateTime), in local time unless a name says otherwise. These helpers convert to and from Qt's
// types and format the few texts the program shows.

#include <QDateTime>
#include <QString>

using TDateTime = double;

TDateTime ToDateTime(const QDateTime& value);  // local time of value
QDateTime FromDateTime(TDateTime value);       // a local QDateTime
TDateTime NowLocal();

// Seconds since the epoch (UTC) of a file time stamp, as local TDateTime; the current local time
// when the stamp cannot be converted. Uses the zone of the last tzset().
TDateTime FileTimeToLocalDateTime(qint64 secondsSinceEpochUtc, int nanoseconds = 0);
// Minutes to add to local time to get UTC (UTC = local + bias).
int GetTimeZoneBias();
TDateTime NowUTC();
// Local date-time minus UTC date-time, as a day fraction.
TDateTime LocalUTCOffset();
// Rounds a date-time to the nearest multiple of Seconds (halves to even).
TDateTime RoundToInterval(int seconds, TDateTime value);
// "ddd, dd mmm yyyy hh:nn:ss 'GMT'"; converted from local time to UTC (with the offset in force
// at that date) when toUTC.
QString DateTimeToRFC822(bool toUTC, TDateTime value);

// Formats a date-time with a Delphi-style pattern: d dd ddd mmm mm yy yyyy h hh nn ss am/pm and
// 'quoted text'. "m" after an "h" means minutes, as in Delphi. Month and day names are the user's
// short ones (those of the default QLocale, English in the C locale), without a closing dot.
QString FormatDateTime(const QString& pattern, TDateTime value);
// The same with English names, for formats that are read by programs (RFC 822 dates).
QString FormatDateTimeEnglish(const QString& pattern, TDateTime value);
// A time of day (the fraction of a TDateTime) as "HH:mm:ss", the form the settings store keeps.
QString TimeToStoredText(TDateTime time);
// Reads a time of day from "HH:mm:ss", "HH:mm", "h:mm AP", "h:mm:ss AP" and similar texts.
// Returns false (and leaves *time alone) when the text is none of these.
bool StoredTextToTime(const QString& text, TDateTime* time);
// Rounds x to the nearest integer, halves to the even one.
qint64 RoundHalfEven(double x);
