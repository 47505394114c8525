#include "recordings/name_conventions.h"

namespace {

bool IsSeparator(QChar c) {
    return c == ' ' || c == '-' || c == '_' || c == '.';
}

QString TrimSeparators(QStringView text) {
    while (!text.isEmpty() && IsSeparator(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsSeparator(text.back())) {
        text.chop(1);
    }
    return text.toString();
}

// The name without an extension of one to five letters or digits.
QString Stem(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype length = name.size() - dot - 1;
    if (dot <= 0 || length < 1 || length > 5) {
        return name;
    }
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        if (!name[i].isLetterOrNumber()) {
            return name;
        }
    }
    return name.left(dot);
}

// Reads count digits at *at (exactly count when least == most, else least to most of them).
bool ReadNumber(QStringView text, qsizetype* at, int least, int most, int* value) {
    qsizetype end = *at;
    while (end < text.size() && end - *at < most && text[end].isDigit() &&
           text[end].unicode() < 0x80) {
        ++end;
    }
    if (end - *at < least || (end < text.size() && text[end].isDigit())) {
        return false;
    }
    *value = text.sliced(*at, end - *at).toInt();
    *at = end;
    return true;
}

bool IsLetter(QStringView text, qsizetype at, char letter) {
    return at < text.size() && text[at].toLower() == QLatin1Char(letter);
}

// "S01E02" at *at, also "S01E02E03" and "S01E02-E03" (the first episode counts); *at moves past it.
bool ReadSeasonEpisode(QStringView text, qsizetype* at, int* season, int* episode) {
    qsizetype next = *at;
    if (!IsLetter(text, next, 's')) {
        return false;
    }
    ++next;
    if (!ReadNumber(text, &next, 1, 4, season) || !IsLetter(text, next, 'e')) {
        return false;
    }
    ++next;
    if (!ReadNumber(text, &next, 1, 4, episode)) {
        return false;
    }
    int more = 0;
    qsizetype after = next + (next < text.size() && text[next] == '-' ? 1 : 0);
    if (IsLetter(text, after, 'e') && (++after, ReadNumber(text, &after, 1, 4, &more))) {
        next = after;
    }
    if (next < text.size() && !IsSeparator(text[next])) {
        return false;
    }
    *at = next;
    return true;
}

// "2026-12-13" (or with "_" or "." between the parts) at *at, followed by the end or a
// separator; or "20261213" standing at the end. *at moves past it.
bool ReadDate(QStringView text, qsizetype* at, QDate* date) {
    qsizetype next = *at;
    int year = 0, month = 0, day = 0;
    int compact = 0;
    if (ReadNumber(text, &next, 8, 8, &compact)) {
        if (next != text.size()) {
            return false;
        }
        year = compact / 10000;
        month = compact / 100 % 100;
        day = compact % 100;
    } else {
        if (!ReadNumber(text, &next, 4, 4, &year) || next >= text.size() ||
            (text[next] != '-' && text[next] != '_' && text[next] != '.')) {
            return false;
        }
        const QChar between = text[next++];
        if (!ReadNumber(text, &next, 2, 2, &month) || next >= text.size() ||
            text[next++] != between || !ReadNumber(text, &next, 2, 2, &day)) {
            return false;
        }
        if (next < text.size() && !IsSeparator(text[next])) {
            return false;
        }
    }
    const QDate found(year, month, day);
    if (!found.isValid() || year < 1900) {
        return false;
    }
    *date = found;
    *at = next;
    return true;
}

// A time of day after a date: "19 00 00", "19_00_00", "19-00" (the parts the recorders write).
void SkipTimeOfDay(QStringView text, qsizetype* at) {
    qsizetype next = *at;
    int parts = 0;
    int value = 0;
    while (next + 1 < text.size() && IsSeparator(text[next]) && parts < 3) {
        qsizetype digits = next + 1;
        if (!ReadNumber(text, &digits, 2, 2, &value) || value > 59 ||
            (digits < text.size() && !IsSeparator(text[digits]))) {
            break;
        }
        next = digits;
        ++parts;
    }
    if (parts >= 2) {
        *at = next;
    }
}

// "Show (2019)": the year in brackets goes to Year.
void TakeYear(TConventionalName* name) {
    const QString& show = name->Show;
    if (show.size() < 7 || !show.endsWith(')') || show[show.size() - 6] != '(') {
        return;
    }
    qsizetype at = show.size() - 5;
    int year = 0;
    if (ReadNumber(show, &at, 4, 4, &year) && at == show.size() - 1 && year >= 1900) {
        name->Year = year;
        name->Show = TrimSeparators(QStringView(show).first(show.size() - 6));
    }
}

// What follows the mark: HDHomeRun names the first airing there ("20171016"), the others the
// title, after a " - " or a blank.
void TakeTitle(QStringView rest, TConventionalName* name) {
    QString title = TrimSeparators(rest);
    qsizetype at = 0;
    QDate aired;
    if (!name->Aired.isValid() && ReadDate(title, &at, &aired) && at == title.size()) {
        name->Aired = aired;
        title.clear();
    }
    name->Title = title.replace(QLatin1String(" - "), QLatin1String(" "));
}

}  // namespace

bool ParseConventionalName(const QString& fileName, TConventionalName* result) {
    QString stem = Stem(fileName);
    if (!stem.contains(' ')) {
        stem.replace('.', ' ');  // Show.Name.S01E02.Title
    }
    // HDHomeRun ends its names with the recording's time stamp in brackets.
    if (stem.endsWith(']')) {
        const qsizetype bracket = stem.lastIndexOf(QLatin1String(" ["));
        if (bracket > 0) {
            stem.truncate(bracket);
        }
    }
    for (qsizetype mark = 1; mark < stem.size(); ++mark) {
        if (stem[mark - 1] != ' ') {
            continue;
        }
        TConventionalName name;
        qsizetype end = mark;
        if (ReadSeasonEpisode(stem, &end, &name.Season, &name.Episode)) {
        } else if (ReadDate(stem, &end, &name.Aired)) {
            SkipTimeOfDay(stem, &end);
        } else {
            continue;
        }
        name.Show = TrimSeparators(QStringView(stem).first(mark));
        TakeYear(&name);
        if (name.Show.isEmpty()) {
            return false;
        }
        TakeTitle(QStringView(stem).sliced(end), &name);
        *result = name;
        return true;
    }
    return false;
}
