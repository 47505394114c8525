/*
 * Provides the main window's list views and labels. TVideoListModel holds borrowed TVideo pointers
 * and sorts them itself when the view asks. TVideoListView notes the selected files, current file
 * and scroll position as they change and puts them back, matched by file name, after each refill.
 * The show, recent-activity and failed-recording lists rebuild their rows from the data they are
 * given, sorting or shortening values for display. An eliding label and an encoder output pane
 * complete the set.
 */
#include "ui/window_views.h"

#include <QFileInfo>
#include <algorithm>
#include <QFontDatabase>
#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "publish/show_settings.h"
#include "recordings/video.h"
#include "recordings/video_source.h"

namespace {

// Holds a row's object address as a quintptr in column 0; RowShow turns it back into a pointer.
const int DataRole = Qt::UserRole;
// What a column sorts by, where its text would sort wrongly ("9.99 MB" after "10 MB", months by
// name); a text compared without regard to letter case otherwise.
const int SortRole = Qt::UserRole + 1;

// A row that sorts by each column's sort value.
class TSortedRow : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Compares the two rows in the tree's sort column. When both have a sort value they compare as
    // numbers; otherwise their texts, trimmed and case-folded, compare in the locale's order. A
    // row not yet in a tree takes the column from the other row's tree, or column 0 when neither
    // is in one.
    bool operator<(const QTreeWidgetItem& other) const override {
        const QTreeWidget* tree = treeWidget() ? treeWidget() : other.treeWidget();
        const int column = tree ? tree->sortColumn() : 0;
        const QVariant mine = data(column, SortRole);
        const QVariant theirs = other.data(column, SortRole);
        if (mine.isValid() && theirs.isValid()) {
            // Quotas "3/5" and "12/All" compare as 3 and 12 here, whereas as texts "12/All" would
            // come first.
            return mine.toDouble() < theirs.toDouble();
        }
        return QString::localeAwareCompare(text(column).trimmed().toCaseFolded(),
                                           other.text(column).trimmed().toCaseFolded()) < 0;
    }
};

// "3/5" or "3/All": the number before the slash.
QVariant LeadingNumber(const QString& text) {
    bool ok = false;
    // "3/5" and "3/All" both give 3, and "7" with no slash gives 7. A text with no number before
    // the slash, such as "All", gives an invalid value, so that row falls back to comparing text.
    const double number = text.section('/', 0, 0).toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
}

void SetUpReportView(QTreeView* view) {
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->header()->setStretchLastSection(false);
}

}  // namespace

// The video list's model ---------------------------------------------------------------------

int TVideoListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TVideoListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant TVideoListModel::data(const QModelIndex& index, int role) const {
    // Video gives nullptr for a row out of range, which yields an empty value for every role.
    const TVideo* video = Video(index.row());
    if (!video) {
        return QVariant();
    }
    const auto column = static_cast<TVideoColumn>(index.column());
    if (role == Qt::DisplayRole) {
        return VideoColumnText(*video, column);
    }
    // Only the name column has a tooltip, holding the full display name.
    if (role == Qt::ToolTipRole && column == TVideoColumn::Name) {
        return video->GetDisplayName();
    }
    if (role == Qt::TextAlignmentRole && column == TVideoColumn::Size) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant TVideoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        static const char* const Titles[] = {"Video name", "Type", "Size", "Date"};
        // Sections outside 0 to 3 get an empty title.
        return section >= 0 && section < 4 ? QString(Titles[section]) : QString();
    }
    if (role == Qt::TextAlignmentRole && section == TVideoListView::lcSize) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

void TVideoListModel::sort(int column, Qt::SortOrder order) {
    // The rows are reordered in place between the layout signals rather than through a model
    // reset.
    emit layoutAboutToBeChanged();
    FSortColumn = column;
    FSortOrder = order;
    SortRows();
    emit layoutChanged();
}

void TVideoListModel::SetVideos(std::vector<TVideo*> videos) {
    beginResetModel();
    // The model takes the vector, not the videos: nothing here deletes them. The new rows are
    // sorted by the last chosen column and order.
    FRows = std::move(videos);
    SortRows();
    endResetModel();
}

TVideo* TVideoListModel::Video(int row) const {
    // nullptr for a negative row or one past the end.
    return row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[row] : nullptr;
}

// Sizes as numbers, dates with their time, names and types without regard to letter case. A list
// in order already (a source's videos come newest first, as the list starts) costs one pass.
void TVideoListModel::SortRows() {
    // before is a strict less-than for the three columns it handles. Every other column is sent to
    // SortRowsByName, so inOrder never reaches the false default.
    const auto before = [this](const TVideo* a, const TVideo* b) {
        switch (FSortColumn) {
            case TVideoListView::lcSize:
                return a->SizeMB < b->SizeMB;
            case TVideoListView::lcDate:
                return a->Created < b->Created;
            case TVideoListView::lcType:
                return QString::compare(VideoTypeName(a->VideoType), VideoTypeName(b->VideoType),
                                        Qt::CaseInsensitive) < 0;
            default:  // names: SortRowsByName
                return false;
        }
    };
    const auto inOrder = [&](const TVideo* a, const TVideo* b) {
        // Descending swaps the arguments rather than negating the result. Equal rows therefore
        // still compare as not less, and stable_sort keeps them in their previous order.
        return FSortOrder == Qt::AscendingOrder ? before(a, b) : before(b, a);
    };
    if (FSortColumn != TVideoListView::lcSize && FSortColumn != TVideoListView::lcDate &&
        FSortColumn != TVideoListView::lcType) {
        SortRowsByName();
    } else if (!std::is_sorted(FRows.begin(), FRows.end(), inOrder)) {
        std::stable_sort(FRows.begin(), FRows.end(), inOrder);
    }
}

// A name is made from the show and the episode: made once per row rather than twice per
// comparison, 100,000 rows sort in a blink instead of seconds.
void TVideoListModel::SortRowsByName() {
    std::vector<std::pair<QString, TVideo*>> keyed;
    keyed.reserve(FRows.size());
    for (TVideo* video : FRows) {
        // Each key is the case-folded display name, built once per row.
        keyed.emplace_back(video->GetDisplayName().toCaseFolded(), video);
    }
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    // The sort is stable, so rows with the same name keep their earlier relative order; descending
    // swaps the operands for the same reason.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    // keyed has exactly one entry per row, so writing back by index replaces every row in the new
    // order.
    for (size_t i = 0; i < keyed.size(); ++i) {
        FRows[i] = keyed[i].second;
    }
}

// The video list ------------------------------------------------------------------------------

TVideoListView::TVideoListView(QWidget* parent) : QTreeView(parent), FModel(this) {
    SetUpReportView(this);
    setModel(&FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The name column takes the spare width; the other three fit their contents.
    header()->setSectionResizeMode(lcName, QHeaderView::Stretch);
    header()->setSectionResizeMode(lcType, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(lcSize, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(lcDate, QHeaderView::ResizeToContents);
    setSortingEnabled(true);
    // With sorting enabled this calls the model's sort, so the list starts on the date column,
    // newest first.
    sortByColumn(lcDate, Qt::DescendingOrder);
    connect(this, &QTreeView::doubleClicked, this, [this] { emit RowDoubleClicked(); });
    // The selected and current files are noted whenever either changes, because by the next refill
    // the rows' videos may already be freed.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RememberSelection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { RememberSelection(); });
}

// A rescan refills the list with the videos of the rebuilt lists: what was selected and current,
// and the scroll position, are put back, matched by file. By then the rows' old videos are freed,
// so what is selected is remembered as it changes. An empty list keeps what the list held before.
void TVideoListView::ShowVideos(std::vector<TVideo*> videos) {
    if (FModel.rowCount() != 0) {
        // The position is taken only from a list with rows, so a refill after an empty list
        // restores the position of the last list that had rows.
        FScrollPosition = verticalScrollBar()->value();
    }
    // The reset clears the selection; FRefilling keeps that change from overwriting the remembered
    // files.
    FRefilling = true;
    FModel.SetVideos(std::move(videos));
    FRefilling = false;
    RestoreSelection();
}

void TVideoListView::RememberSelection() {
    // While refilling, or while the list is empty, the remembered files are left as they are.
    if (FRefilling || FModel.rowCount() == 0) {
        return;
    }
    FSelectedFiles.clear();
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        // FileName is the key RestoreSelection matches on once the videos have been rebuilt.
        FSelectedFiles.insert(FModel.Video(index.row())->FileName);
    }
    const TVideo* current = FModel.Video(currentIndex().row());
    // With no current row the name is empty, and RestoreSelection then makes no row current.
    FCurrentFile = current ? current->FileName : QString();
}

void TVideoListView::RestoreSelection() {
    if (FModel.rowCount() == 0) {
        return;
    }
    const QSet<QString> selectedFiles = FSelectedFiles;  // selecting below notes the same again
    const QString currentFile = FCurrentFile;
    QItemSelection selection;
    for (int row = 0; row < FModel.rowCount(); ++row) {
        const QString& file = FModel.Video(row)->FileName;
        if (!selectedFiles.isEmpty() && selectedFiles.contains(file)) {
            // Each matching row is selected across all four columns, gathered into one selection
            // and applied at once below.
            selection.select(FModel.index(row, 0), FModel.index(row, 3));
        }
        if (!currentFile.isEmpty() && file == currentFile) {
            // NoUpdate moves the current row without touching the selection being built.
            selectionModel()->setCurrentIndex(FModel.index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    // ClearAndSelect replaces whatever the reset left, so rows whose files have gone end up
    // unselected.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The scroll bar learns the new length when the list is laid out, after this.
    QTimer::singleShot(0, this, [this]() { verticalScrollBar()->setValue(FScrollPosition); });
}

int TVideoListView::RowCount() const {
    return FModel.rowCount();
}

TVideo* TVideoListView::RowVideo(int row) const {
    return FModel.Video(row);
}

bool TVideoListView::IsRowSelected(int row) const {
    return selectionModel()->isRowSelected(row, QModelIndex());
}

int TVideoListView::SelectedRow() const {
    // Returns the smallest row number among the selected rows, whatever order they are listed in,
    // or -1 when none is selected.
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

QString TVideoListView::RowText(int row, int column) const {
    return FModel.data(FModel.index(row, column), Qt::DisplayRole).toString();
}

void TVideoListView::SelectRow(int row) {
    // Adds the row to the selection without clearing others; Rows widens the single index to the
    // whole row.
    selectionModel()->select(FModel.index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TVideoListView::SetCurrentRow(int row) {
    setCurrentIndex(FModel.index(row, 0));
}

TShowListView::TShowListView(QWidget* parent) : QTreeWidget(parent) {
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels({"Showname", "Quota", "Avail"});
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setColumnWidth(1, 55);
    setColumnWidth(2, 50);
    headerItem()->setTextAlignment(1, Qt::AlignCenter);
    headerItem()->setTextAlignment(2, Qt::AlignCenter);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
}

// Rows keep raw pointers to settings owned by the vector's unique_ptrs, so they point at live
// objects only while those entries exist.
void TShowListView::Fill(const std::vector<std::unique_ptr<TShowSettings>>& shows) {
    clear();
    for (const auto& show : shows) {
        AddRow(show.get());
    }
}

void TShowListView::AddRow(TShowSettings* show) {
    const QString quota = QuotaText(*show);
    const QString available = QString::number(show->Available);
    // As a TSortedRow, the quota and available columns sort by their leading numbers and the name
    // column by case-folded text.
    auto* item = new TSortedRow({show->Name, quota, available});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setData(1, SortRole, LeadingNumber(quota));
    item->setData(2, SortRole, LeadingNumber(available));
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(show)));
    addTopLevelItem(item);
}

TShowSettings* TShowListView::RowShow(const QTreeWidgetItem* item) {
    // A null item gives nullptr.
    return item ? reinterpret_cast<TShowSettings*>(item->data(0, DataRole).value<quintptr>())
                : nullptr;
}

TSummaryText::TSummaryText(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextFormat(Qt::PlainText);
}

void TSummaryText::SetText(const QString& text) {
    QString lines = text;
    lines.replace("\r\n", "\n").replace('\r', '\n');
    setText(lines);
}

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::SetFullText(const QString& text) {
    FFullText = text;
    setToolTip(text);
    ShowElided();
    // updateGeometry makes the layout ask again for sizeHint, which is the full text's width.
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(FFullText) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize TElidedLabel::minimumSizeHint() const {
    // The minimum width is one ellipsis, so a layout may shrink the label to almost nothing while
    // its height stays that of one line.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Each new width re-elides the full text, so widening the label brings the hidden part back.
    ShowElided();
}

void TElidedLabel::ShowElided() {
    // The shown text is cut at the right with an ellipsis to fit the contents width; the full text
    // stays in FFullText and in the tooltip.
    setText(fontMetrics().elidedText(FFullText, Qt::ElideRight, contentsRect().width()));
}

TEncoderOutputView::TEncoderOutputView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TEncoderOutputView::Clear() {
    clear();
    // A carriage return still pending from the last chunk would otherwise erase the first line
    // written after clearing.
    FLineRestartPending = false;
}

void TEncoderOutputView::Append(const QString& text) {
    QScrollBar* bar = verticalScrollBar();
    // Auto-scrolling happens only when the bar was already at its maximum before this chunk.
    const bool followEnd = bar->value() == bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QString run;
    const auto flush = [&]() {
        if (!run.isEmpty()) {
            cursor.insertText(run);
            run.clear();
        }
    };
    // Text gathers in run and is inserted in pieces. For "a\rb", "a" is flushed on reaching "b",
    // the line is then deleted back to its start, and it ends as "b".
    for (const QChar ch : text) {
        if (FLineRestartPending) {
            FLineRestartPending = false;
            if (ch != '\n') {
                // A lone carriage return: what follows replaces the current line. (CR LF, also
                // when split between two chunks, is an ordinary line end.)
                flush();
                cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
        }
        // The carriage return is never inserted; one at the end of a chunk stays pending for the
        // next Append.
        if (ch == '\r') {
            FLineRestartPending = true;
        } else {
            run += ch;
        }
    }
    flush();
    cursor.endEditBlock();
    if (followEnd) {
        bar->setValue(bar->maximum());
    }
}

TRecentActivityView::TRecentActivityView(QWidget* parent) : QTreeWidget(parent) {
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setColumnCount(2);
    setHeaderHidden(true);
    setAlternatingRowColors(true);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setFocusPolicy(Qt::NoFocus);
}

// An entry's end time, "7:39 pm 06/02 ", as the narrow panel has room for it: the time alone on
// the day itself, the date alone before. Other statuses ("Transcoding") stay as they are.
QString ShortActivityTime(const QString& status, const QDate& today) {
    // Group 1 is the time, group 2 is read as the month and group 3 as the day; the trailing space
    // is optional.
    static const QRegularExpression endTime("^(\\d{1,2}:\\d\\d [ap]m) (\\d\\d)/(\\d\\d) ?$");
    const QRegularExpressionMatch match = endTime.match(status);
    if (!match.hasMatch()) {
        return status;
    }
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // On 2 June, "7:39 pm 06/02 " gives "7:39 pm"; on any other day it gives "Jun 2".
    if (month == today.month() && day == today.day()) {
        return match.captured(1);
    }
    // The C locale gives the short English month name whatever the user's locale.
    return QLocale::c().monthName(month, QLocale::ShortFormat) + " " + QString::number(day);
}

void TRecentActivityView::ShowItems(const QStringList& items, const QStringList& details) {
    clear();
    for (int i = 0; i < items.size(); ++i) {
        const QString& entry = items[i];
        // The name may hold a ";" itself; the status never does.
        const int split = entry.lastIndexOf(';');
        const QString name = split < 0 ? entry : entry.left(split);
        // A missing detail is an empty string, so entries beyond the details list still show.
        const QString detail = details.value(i);
        // A failure's entry ends with its time, as a finished one does; its detail tells them
        // apart, and the row says it with a word and an icon.
        const bool failed = detail.section('\n', 1, 1).startsWith(QLatin1String("Failed"));
        const QString status = split < 0 ? QString() : entry.mid(split + 1);
        auto* item = new QTreeWidgetItem(
            {name, failed ? QStringLiteral("Failed") : ShortActivityTime(status, QDate::currentDate())});
        if (failed) {
            item->setIcon(1, style()->standardIcon(QStyle::SP_MessageBoxCritical));
        }
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        for (int column = 0; column < 2; ++column) {
            // Both columns share one tooltip: the detail when there is one, otherwise the trimmed
            // name.
            item->setToolTip(column, detail.isEmpty() ? name.trimmed() : detail);
        }
        addTopLevelItem(item);
    }
}

TFailedListView::TFailedListView(QWidget* parent) : QTreeWidget(parent) {
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({"Recording", "Tries"});
    setAlternatingRowColors(true);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

namespace {

// Why it failed the last time, where the failure record keeps a reason.
template <typename TFailed>
QString FailedReason(const TFailed& failed) {
    // Becomes the reason when the record type has a Reason member and an empty string when it has
    // none, so FailedTip compiles either way.
    if constexpr (requires { failed.Reason; }) {
        return failed.Reason;
    } else {
        return QString();
    }
}

// What a failed recording's row tells when the pointer rests on it.
QString FailedTip(const TFailedRecordingSnapshot& failed) {
    // For 3 attempts and the reason "disk full", the tip is the path, a line break, then "Failed 3
    // times: disk full".
    QString tip = failed.Recording + "\n" +
                  (failed.Attempts == 1 ? QString("Failed once")
                                        : QString("Failed %1 times").arg(failed.Attempts));
    const QString reason = FailedReason(failed);
    if (!reason.isEmpty()) {
        tip += ": " + reason;
    }
    return tip;
}

}  // namespace

bool TFailedListView::ShowRecordings(const std::vector<TFailedRecordingSnapshot>& failed) {
    QStringList shown;
    for (const TFailedRecordingSnapshot& each : failed) {
        shown << FailedTip(each);
    }
    // The tooltips double as a fingerprint of the list. When no path, count or reason changed, the
    // rows are kept and false is returned, so the selection and scroll position stay untouched.
    if (shown == FShown) {
        return false;
    }
    // The selected paths are taken before clear() deletes the rows; each rebuilt row is then
    // reselected by its path.
    const QStringList selected = SelectedRecordings();
    FShown = shown;
    clear();
    for (const TFailedRecordingSnapshot& each : failed) {
        auto* row = new QTreeWidgetItem(
            {QFileInfo(each.Recording).completeBaseName(), QString::number(each.Attempts)});
        row->setData(0, Qt::UserRole, each.Recording);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        for (int column = 0; column < 2; ++column) {
            row->setToolTip(column, FailedTip(each));
        }
        addTopLevelItem(row);
        row->setSelected(selected.contains(each.Recording));
    }
    return true;
}

QStringList TFailedListView::SelectedRecordings() const {
    QStringList paths;
    for (const QTreeWidgetItem* row : selectedItems()) {
        // The paths come in the order selectedItems lists the rows.
        paths << row->data(0, Qt::UserRole).toString();
    }
    return paths;
}
