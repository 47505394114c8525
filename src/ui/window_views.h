#pragma once
// The window's controls that the engine and the library write into, each implementing the small
// interface the core declares for it.

#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QAbstractTableModel>
#include <QTreeView>
#include <QDate>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "engine/engine_host.h"
#include "engine/engine_snapshot.h"
#include "recordings/list_views.h"

class TShowSettings;

// The video list's rows: the videos, in the order shown. A row's texts are made when it is
// drawn, so a list of 100,000 videos is filled and sorted without making 400,000 texts.
class TVideoListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Shows these videos, sorted as the list is.
    void SetVideos(std::vector<TVideo*> videos);
    TVideo* Video(int row) const;

  private:
    void SortRows();
    void SortRowsByName();
    std::vector<TVideo*> FRows;
    int FSortColumn = 3;
    Qt::SortOrder FSortOrder = Qt::DescendingOrder;
};

// The video list: "Video name", "Type", "Size", "Date"; each row refers to its video. A click on
// a column's header sorts by it (sizes as numbers, dates with their time); newest first at the
// start. The rows a rescan puts back stay selected: rows are matched by their file.
class TVideoListView : public QTreeView, public IVideoListView {
    Q_OBJECT
  public:
    enum TColumn { lcName, lcType, lcSize, lcDate };
    explicit TVideoListView(QWidget* parent = nullptr);

    void ShowVideos(std::vector<TVideo*> videos) override;
    void Clear() { ShowVideos({}); }
    int RowCount() const;
    TVideo* RowVideo(int row) const;
    bool IsRowSelected(int row) const;
    // The first selected row, or -1.
    int SelectedRow() const;
    QString RowText(int row, int column) const;
    void SelectRow(int row);
    void SetCurrentRow(int row);

  signals:
    void RowDoubleClicked();

  private:
    void RememberSelection();
    void RestoreSelection();
    TVideoListModel FModel;
    // The files of the selected rows and of the current row, and the scroll position.
    QSet<QString> FSelectedFiles;
    QString FCurrentFile;
    int FScrollPosition = 0;
    bool FRefilling = false;
};

// The show list: "Showname", "Quota", "Avail", sorted by show name at the start and by any column
// whose header is clicked; each row refers to its show.
class TShowListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TShowListView(QWidget* parent = nullptr);

    // Shows these shows, one row each; a row refers to its show until the next Fill.
    void Fill(const std::vector<std::unique_ptr<TShowSettings>>& shows);
    static TShowSettings* RowShow(const QTreeWidgetItem* item);

  private:
    void AddRow(TShowSettings* show);
};

// A static text such as a source's summary. The core separates lines with a carriage return.
class TSummaryText : public QLabel {
    Q_OBJECT
  public:
    explicit TSummaryText(QWidget* parent = nullptr);
    void SetText(const QString& text);
};

// A one-line label for a text of any length (a video's name): what does not fit ends in "…", and
// the whole text is its tooltip.
class TElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    void SetFullText(const QString& text);
    QString FullText() const { return FFullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowElided();
    QString FFullText;
};

// The "Encoder Output" page. The encoder's output is one stream cut into chunks anywhere; a
// carriage return starts the current line again, so each progress line is shown once and
// overwritten by the next instead of piling up thousands of lines.
class TEncoderOutputView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TEncoderOutputView(QWidget* parent = nullptr);
    void Clear();
    void Append(const QString& text);

  private:
    bool FLineRestartPending = false;
};

// The two-column recent-activity list: each item is "name;status".
// An entry's end time ("7:39 pm 06/02 ") in the short form recent activity shows: "7:39 pm" on
// the day itself, "Jun 2" before; any other status as it is.
QString ShortActivityTime(const QString& status, const QDate& today);

class TRecentActivityView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TRecentActivityView(QWidget* parent = nullptr);
    // Each item's detail is its tooltip (the name when it has none).
    void ShowItems(const QStringList& items, const QStringList& details = {});
};

// The recordings whose transcoding failed: name and tries, with the path, the tries and the reason
// as the row's tooltip. Rows are rebuilt only when the list changes, so a selection survives the
// window's steps.
class TFailedListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TFailedListView(QWidget* parent = nullptr);
    // Shows failed; true when the rows changed.
    bool ShowRecordings(const std::vector<TFailedRecordingSnapshot>& failed);
    // The paths of the selected rows.
    QStringList SelectedRecordings() const;

  private:
    QStringList FShown;  // each row's path, tries and reason, to tell a change
};
