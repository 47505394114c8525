// The main window's video list and the summary text of each source.

#include "recordings/video_source.h"

namespace {

// Only a to z change: the search compares the way the user sees the letters, nothing cleverer.
QString UpperAsciiLetters(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return result;
}

bool IsShown(const TVideo& video, const QString& filter, bool searchMode,
             const QString& upperFilter) {
    return filter.isEmpty() || video.ShowName == filter ||
           (searchMode && UpperAsciiLetters(video.GetDisplayName()).contains(upperFilter)) ||
           filter == "[" + VideoTypeName(video.VideoType) + "]";
}

QString SizeText(double sizeMB) {
    if (sizeMB >= 10) {
        return QString::number(RoundHalfEven(sizeMB)) + " MB";
    }
    return QString::asprintf("%0.2f MB", sizeMB);
}

QString ShownPath(const QString& path) {
    constexpr int MaxShown = 30;
    return path.size() <= MaxShown ? path : "..." + path.right(MaxShown);
}

}  // namespace

void FillVideoList(TVideoSource& source, IVideoListView& view) {
    // Search mode holds for this fill only: the stored filter keeps the text without the star,
    // so the next fill (after a rescan, say) takes the same text as a show name.
    QString& filter = source.Filter;
    const bool searchMode = filter.startsWith('*');
    if (searchMode) {
        filter.remove(0, 1);
    }
    const QString upperFilter = UpperAsciiLetters(filter);
    std::vector<TVideo*> shown;
    shown.reserve(source.Videos.size());
    for (const auto& video : source.Videos) {
        if (IsShown(*video, filter, searchMode, upperFilter)) {
            shown.push_back(video.get());
        }
    }
    view.ShowVideos(std::move(shown));
}

// The texts are made as rows are drawn, never for a whole list at once.
QString VideoColumnText(const TVideo& video, TVideoColumn column) {
    switch (column) {
        case TVideoColumn::Name:
            // "*" marks a file that is still being written or held open elsewhere.
            return (video.IsReady() ? " " : "*") + video.GetDisplayName();
        case TVideoColumn::Type:
            return VideoTypeName(video.VideoType);
        case TVideoColumn::Size:
            return SizeText(video.SizeMB);
        case TVideoColumn::Date:
            return FormatDateTime("mmm dd/yy h:mm am/pm", video.Created);
    }
    return QString();
}

bool TVideoSource::HasSummaryText() const {
    return (VideoType >= 0 && VideoType <= 4) || VideoType == LibraryVideoType ||
           VideoType == QueueVideoType;
}

// Lines are separated by a carriage return; the text control turns them into lines. Gigabytes
// here are 1032 size units, like the units themselves.
QString TVideoSource::SummaryText() const {
    const QString count = "  Video count: " + QString::number(Count());
    // Under a gigabyte, "0.03 GB" says less than "31 MB".
    const double totalMB = TotalSizeMB();
    const QString size = totalMB < 1032 ? QString::asprintf("  Size: %0.0f MB", totalMB)
                                         : QString::asprintf("  Size: %2.2f GB", totalMB / 1032);
    if (VideoType >= 0 && VideoType <= 4) {
        // A folder that is not there (an unmounted share) is said where the source is shown,
        // not left to look like a source without recordings.
        QString folder;
        if (FFolderState == TFolderState::Missing) {
            folder = "\r  The folder does not exist";
        } else if (FFolderState == TFolderState::Unreadable) {
            folder = "\r  The folder can not be read";
        }
        return "\r  Path: " + ShownPath(Path) + "\r  Video type: " + VideoTypeName(VideoType) +
               "\r" + count + "\r" + size + "\r" + (Enabled ? "  Enabled" : "  Not enabled") +
               folder;
    }
    if (VideoType == LibraryVideoType) {
        return "\r" + count + "\r" + size;
    }
    if (VideoType == QueueVideoType) {
        return count + "\r" + size + "\r";
    }
    return QString();
}
