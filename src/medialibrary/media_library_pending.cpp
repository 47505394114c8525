// Tags collected for a file that is not published yet, written with one save.

#include <QFile>

#include "medialibrary/media_library.h"

namespace {

// Converts the message to UTF-8 for EMediaLibraryError; being noreturn, it lets each failed check
// end its method with no return path after it.
[[noreturn]] void Fail(const QString& text) {
    throw EMediaLibraryError(text.toUtf8().toStdString());
}

}  // namespace

// Starts from the covers the file already carries, so adding or deleting artwork edits that list
// rather than an empty one.
TPendingTrack::TPendingTrack(const QString& path) : FPath(path) {
    FTags.Covers = Mp4Tags::Covers(path);
}

void TPendingTrack::AddArtworkFromFile(const QString& imagePath) {
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("Cannot read the artwork " + imagePath);
    }
    const QByteArray image = file.readAll();
    if (!Mp4Tags::IsCoverImage(image)) {
        Fail("The artwork is neither a JPEG nor a PNG image");
    }
    // Set even when the image is already present, so Save still replaces the file's covers with
    // this list.
    FTags.SetsCovers = true;
    if (std::find(FTags.Covers.begin(), FTags.Covers.end(), image) == FTags.Covers.end()) {
        FTags.Covers.push_back(image);
    }
}

void TPendingTrack::DeleteArtwork(int index) {
    // The index is 1-based: index 1 removes Covers[0].
    if (index < 1 || index > ArtworkCount()) {
        Fail(QString("There is no artwork %1 in %2").arg(index).arg(FPath));
    }
    FTags.SetsCovers = true;
    FTags.Covers.erase(FTags.Covers.begin() + (index - 1));
}

// Nothing above touches the file; every collected field and cover is written here in one WriteAll.
void TPendingTrack::Save() {
    Mp4Tags::WriteAll(FPath, FTags);
}
