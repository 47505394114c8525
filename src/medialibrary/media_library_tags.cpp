// Tags inside MP4 files: the iTunes-style atoms that players and device managers read.

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "medialibrary/media_library_store.h"

namespace {

using TagLib::MP4::CoverArt;
using TagLib::MP4::CoverArtList;
using TagLib::MP4::Item;

// The atoms of the text properties; "\251" is the copyright sign of Apple's atom names.
const char* TextAtomOf(TTrackField field) {
    // Only text fields get an atom; the nullptr for the other fields makes WriteAll fall through
    // to its numeric, kind and year branches.
    switch (field) {
        case tfName:
            return "\251nam";
        case tfGenre:
            return "\251gen";
        case tfComposer:
            return "\251wrt";
        case tfArtist:
            return "\251ART";
        case tfDescription:
            return "desc";
        case tfShow:
            return "tvsh";
        case tfEpisodeID:
            return "tven";
        default:
            return nullptr;
    }
}

// The media kind ("stik") for each VideoKind: movie, music video, TV show.
struct TKindAtom {
    int VideoKind;
    unsigned char Stik;
};
// The same table is searched both ways, by SetVideoKind and by VideoKindOf; vkNone has no entry
// and is handled apart.
const TKindAtom KindAtoms[] = {{vkMovie, 9}, {vkMusicVideo, 6}, {vkTVShow, 10}};

[[noreturn]] void Fail(const QString& text) {
    throw EMediaLibraryError(text.toUtf8().toStdString());
}

TagLib::String ToTagString(const QString& value) {
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

QString FromTagString(const TagLib::String& value) {
    return QString::fromUtf8(value.toCString(true));
}

// An MP4 file opened for tagging; throws when TagLib cannot read it.
class TMp4File {
  public:
    // readProperties is passed on to TagLib and only LengthMs sets it. The check here guarantees
    // that Tag() below can dereference tag() without a null test.
    explicit TMp4File(const QString& path, bool readProperties = false)
        : FPath(path),
          FFile(std::make_unique<TagLib::MP4::File>(QFile::encodeName(path).constData(),
                                                    readProperties)) {
        if (!FFile->isValid() || !FFile->tag()) {
            Fail("Cannot read the tags of " + path);
        }
    }
    TagLib::MP4::Tag& Tag() { return *FFile->tag(); }
    TagLib::MP4::File& File() { return *FFile; }
    void Save() {
        if (!FFile->save()) {
            Fail("Cannot write the tags of " + FPath);
        }
    }
    // The covers come from the "covr" item of the tag.
    CoverArtList Covers() { return Tag().item("covr").toCoverArtList(); }
    void SetCovers(const CoverArtList& covers) {
        // An empty list removes the atom rather than storing a "covr" item with no pictures.
        if (covers.isEmpty()) {
            Tag().removeItem("covr");
        } else {
            Tag().setItem("covr", Item(covers));
        }
    }

  private:
    QString FPath;
    std::unique_ptr<TagLib::MP4::File> FFile;
};

// An empty text removes the atom, so clearing a field leaves no empty atom in the file.
void SetText(TagLib::MP4::Tag& tag, const char* atom, const QString& value) {
    if (value.isEmpty()) {
        tag.removeItem(atom);
    } else {
        tag.setItem(atom, Item(TagLib::StringList(ToTagString(value))));
    }
}

// An unknown kind throws only after the loop finds no match; in WriteAll this happens before Save,
// so the file on disk is left as it was.
void SetVideoKind(TagLib::MP4::Tag& tag, int videoKind) {
    if (videoKind == vkNone) {
        tag.removeItem("stik");
        return;
    }
    for (const TKindAtom& kind : KindAtoms) {
        if (kind.VideoKind == videoKind) {
            tag.setItem("stik", Item(kind.Stik));
            return;
        }
    }
    Fail(QString("Unknown video kind %1").arg(videoKind));
}

// A stik value missing from KindAtoms reads back as vkNone.
int VideoKindOf(unsigned char stik) {
    for (const TKindAtom& kind : KindAtoms) {
        if (kind.Stik == stik) {
            return kind.VideoKind;
        }
    }
    return vkNone;
}

// The release date atom holds a year ("2019") or a whole date and time ("2019-03-15T20:00:00Z");
// the library keeps the year.
constexpr const char* YearAtom = "\251day";

// Four leading digits followed by a non-digit or the end give the year: "2019-03-15T20:00:00Z"
// gives 2019 and " 2019 " gives 2019, while "20190" gives 0.
int YearOf(const QString& releaseDate) {
    static const QRegularExpression year(QStringLiteral("^(\\d{4})(\\D|$)"));
    const QRegularExpressionMatch match = year.match(releaseDate.trimmed());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Only the leading signature bytes are compared, so an image shorter than its signature is
// Unknown.
CoverArt::Format ImageFormatOf(const QByteArray& image) {
    if (image.startsWith("\xFF\xD8\xFF")) {
        return CoverArt::JPEG;
    }
    if (image.startsWith("\x89PNG\r\n\x1A\n")) {
        return CoverArt::PNG;
    }
    return CoverArt::Unknown;
}

}  // namespace

namespace Mp4Tags {

// Unlike TMp4File, this answers false instead of throwing and does not require a tag.
bool IsMp4(const QString& path) {
    TagLib::MP4::File file(QFile::encodeName(path).constData(), false);
    return file.isValid();
}

void ReadInto(TLibraryTrack& track) {
    TMp4File file(track.Path);
    TagLib::MP4::Tag& tag = file.Tag();
    // A multi-valued atom is joined with ", "; a missing atom gives a null QString.
    const auto text = [&tag](const char* atom) {
        return tag.contains(atom) ? FromTagString(tag.item(atom).toStringList().toString(", "))
                                  : QString();
    };
    track.Name = text("\251nam");
    // An untitled file is named after its file name without the last extension: "Show.S01E02.mp4"
    // gives "Show.S01E02".
    if (track.Name.isEmpty()) {
        track.Name = QFileInfo(track.Path).completeBaseName();
    }
    track.Genre = text("\251gen");
    track.Composer = text("\251wrt");
    track.Artist = text("\251ART");
    track.Description = text("desc");
    track.Show = text("tvsh");
    track.EpisodeID = text("tven");
    // Missing number atoms read as 0.
    track.SeasonNumber = tag.contains("tvsn") ? static_cast<int>(tag.item("tvsn").toUInt()) : 0;
    track.EpisodeNumber = tag.contains("tves") ? static_cast<int>(tag.item("tves").toUInt()) : 0;
    track.VideoKind = tag.contains("stik") ? VideoKindOf(tag.item("stik").toByte()) : vkNone;
    track.Year = YearOf(text(YearAtom));
}

void Write(const QString& path, TTrackField field, const QVariant& value) {
    // The field is dropped without opening the file, so the call succeeds.
    if (field == tfRememberBookmark) {
        return;  // no standard atom: the library's database keeps it
    }
    // One field goes through WriteAll, so a single write also costs exactly one save.
    TMp4TagSet tags;
    tags.Fields.push_back({field, value});
    WriteAll(path, tags);
}

void WriteAll(const QString& path, const TMp4TagSet& tags) {
    TMp4File file(path);
    TagLib::MP4::Tag& tag = file.Tag();
    // Fields are applied in order, so a field listed twice ends with its last value;
    // tfRememberBookmark matches no branch and is ignored.
    for (const auto& [field, value] : tags.Fields) {
        if (const char* atom = TextAtomOf(field)) {
            SetText(tag, atom, value.toString());
        } else if (field == tfSeasonNumber) {
            // A season or episode number of 0 is stored as an atom of 0, not removed.
            tag.setItem("tvsn", Item(value.toUInt()));
        } else if (field == tfEpisodeNumber) {
            tag.setItem("tves", Item(value.toUInt()));
        } else if (field == tfVideoKind) {
            SetVideoKind(tag, value.toInt());
        } else if (field == tfYear) {
            // A year of 0 or less becomes an empty text, which SetText turns into removing the
            // atom.
            SetText(tag, YearAtom, value.toInt() > 0 ? QString::number(value.toInt()) : QString());
        }
    }
    // Without SetsCovers the file's covers are left as they are. A bad image throws before Save,
    // so no earlier field change reaches the disk.
    if (tags.SetsCovers) {
        CoverArtList covers;
        for (const QByteArray& image : tags.Covers) {
            const CoverArt::Format format = ImageFormatOf(image);
            if (format == CoverArt::Unknown) {
                Fail("The artwork is neither a JPEG nor a PNG image");
            }
            covers.append(CoverArt(format, TagLib::ByteVector(image.constData(), image.size())));
        }
        file.SetCovers(covers);
    }
    // Every change above is written by this single save.
    file.Save();
}

std::vector<QByteArray> Covers(const QString& path) {
    std::vector<QByteArray> images;
    for (const CoverArt& cover : TMp4File(path).Covers()) {
        // Each cover's bytes are copied into a QByteArray of the same size.
        images.emplace_back(cover.data().data(), static_cast<qsizetype>(cover.data().size()));
    }
    return images;
}

bool IsCoverImage(const QByteArray& image) {
    return ImageFormatOf(image) != CoverArt::Unknown;
}

int CoverCount(const QString& path) {
    // TagLib's list size is unsigned; it is returned here as an int.
    return TMp4File(path).Covers().size();
}

void AddCover(const QString& path, const QByteArray& image) {
    // The format is checked before the file is opened, so a bad image never opens the file.
    const CoverArt::Format format = ImageFormatOf(image);
    if (format == CoverArt::Unknown) {
        Fail("The artwork is neither a JPEG nor a PNG image");
    }
    TMp4File file(path);
    CoverArtList covers = file.Covers();
    // The same picture again changes nothing: a published video already carries its show's
    // artwork, and saving it again would rewrite the file for nothing.
    for (const CoverArt& cover : covers) {
        // Only identical bytes count as the same picture; the same artwork encoded differently is
        // added.
        if (cover.data() == TagLib::ByteVector(image.constData(), image.size())) {
            return;
        }
    }
    covers.append(CoverArt(format, TagLib::ByteVector(image.constData(), image.size())));
    file.SetCovers(covers);
    file.Save();
}

void DeleteCover(const QString& path, int index) {
    TMp4File file(path);
    CoverArtList covers = file.Covers();
    // 1-based: with 3 covers, indexes 1 to 3 are valid and 0 or 4 throws.
    if (index < 1 || index > static_cast<int>(covers.size())) {
        Fail(QString("There is no artwork %1 in %2").arg(index).arg(path));
    }
    covers.erase(std::next(covers.begin(), index - 1));
    // Deleting the only cover leaves an empty list, which SetCovers turns into removing the atom.
    file.SetCovers(covers);
    file.Save();
}

QByteArray FirstCover(const QString& path) {
    TMp4File file(path);
    const CoverArtList covers = file.Covers();
    if (covers.isEmpty()) {
        // A file with no covers gives an empty QByteArray.
        return {};
    }
    const TagLib::ByteVector data = covers.front().data();
    return QByteArray(data.data(), data.size());
}

int LengthMs(const QString& path) {
    // true makes TagLib read the audio properties; when it has none, the result is 0.
    TMp4File file(path, true);
    const auto* properties = file.File().audioProperties();
    return properties ? properties->lengthInMilliseconds() : 0;
}

}  // namespace Mp4Tags
