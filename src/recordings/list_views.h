#pragma once
// A list of videos, one row each: the window's video list implements it with a widget, tests
// with a stand-in. FillVideoList (video_source.h) fills it from a source.

#include <QString>

class TVideo;

class IVideoListView {
public:
    virtual ~IVideoListView() = default;
    virtual void Clear() = 0;
    virtual void AddRow(const QString& caption, const QString& type, const QString& size,
                        const QString& date, TVideo* video) = 0;
    virtual int RowCount() const = 0;
    virtual TVideo* RowVideo(int row) const = 0;
    virtual bool IsRowSelected(int row) const = 0;
};
