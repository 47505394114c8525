#pragma once
// What the library and the engine need of the window's list and text controls. The window
// implements these with widgets; tests and the headless mode use simple stand-ins.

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

// A static text such as a source's summary.
class ITextControl {
public:
    virtual ~ITextControl() = default;
    virtual void SetText(const QString& text) = 0;
};
