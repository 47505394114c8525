#include "ui/window_views.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "publish/show_settings.h"
#include "recordings/video.h"

namespace {

const int DataRole = Qt::UserRole;
// What a column sorts by, where its text would sort wrongly ("9.99 MB" after "10 MB", months by
// name); a text compared without regard to letter case otherwise.
const int SortRole = Qt::UserRole + 1;
// The full name of a row's file.
const int FileRole = Qt::UserRole + 2;

// A row that sorts by each column's sort value.
class TSortedRow : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override {
        const QTreeWidget* tree = treeWidget() ? treeWidget() : other.treeWidget();
        const int column = tree ? tree->sortColumn() : 0;
        const QVariant mine = data(column, SortRole);
        const QVariant theirs = other.data(column, SortRole);
        if (mine.isValid() && theirs.isValid()) {
            return mine.toDouble() < theirs.toDouble();
        }
        return QString::localeAwareCompare(text(column).trimmed().toCaseFolded(),
                                           other.text(column).trimmed().toCaseFolded()) < 0;
    }
};

TVideo* ItemVideo(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TVideo*>(item->data(0, DataRole).value<quintptr>()) : nullptr;
}

// "3/5" or "3/All": the number before the slash.
QVariant LeadingNumber(const QString& text) {
    bool ok = false;
    const double number = text.section('/', 0, 0).toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
}

void SetUpReportView(QTreeWidget* view) {
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->header()->setStretchLastSection(false);
}

}  // namespace

TVideoListView::TVideoListView(QWidget* parent) : QTreeWidget(parent) {
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({"Video name", "Type", "Size", "Date"});
    header()->setSectionResizeMode(lcName, QHeaderView::Stretch);
    header()->setSectionResizeMode(lcType, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(lcSize, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(lcDate, QHeaderView::ResizeToContents);
    headerItem()->setTextAlignment(lcSize, Qt::AlignRight | Qt::AlignVCenter);
    setSortingEnabled(true);
    sortByColumn(lcDate, Qt::DescendingOrder);
}

void TVideoListView::Clear() {
    // A rescan empties the list before its videos are freed and fills it afterwards: an empty
    // list has nothing to remember, and keeps what the list held before.
    if (topLevelItemCount() == 0) {
        return;
    }
    // The rows' videos may be freed already: each row keeps its file's name for this.
    FSelectedFiles.clear();
    for (const QTreeWidgetItem* item : selectedItems()) {
        FSelectedFiles.insert(item->data(0, FileRole).toString());
    }
    FCurrentFile = currentItem() ? currentItem()->data(0, FileRole).toString() : QString();
    FScrollPosition = verticalScrollBar()->value();
    clear();
    // The list is refilled before events run again: put the scroll position back then.
    QTimer::singleShot(0, this, [this]() { verticalScrollBar()->setValue(FScrollPosition); });
}

void TVideoListView::AddRow(const QString& caption, const QString& type, const QString& size,
                            const QString& date, TVideo* video) {
    auto* item = new TSortedRow({caption, type, size, date});
    item->setTextAlignment(lcSize, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(video)));
    item->setToolTip(0, caption.trimmed());
    if (video) {
        item->setData(0, FileRole, video->FileName);
        item->setData(lcSize, SortRole, video->SizeMB);
        item->setData(lcDate, SortRole, video->Created);
    }
    addTopLevelItem(item);
    if (video && FSelectedFiles.contains(video->FileName)) {
        item->setSelected(true);
    }
    if (video && video->FileName == FCurrentFile) {
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

int TVideoListView::RowCount() const {
    return topLevelItemCount();
}

TVideo* TVideoListView::RowVideo(int row) const {
    return ItemVideo(topLevelItem(row));
}

bool TVideoListView::IsRowSelected(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

int TVideoListView::SelectedRow() const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected()) {
            return row;
        }
    }
    return -1;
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

void TShowListView::Fill(const std::vector<std::unique_ptr<TShowSettings>>& shows) {
    clear();
    for (const auto& show : shows) {
        AddRow(show.get());
    }
}

void TShowListView::AddRow(TShowSettings* show) {
    const QString quota = QuotaText(*show);
    const QString available = QString::number(show->Available);
    auto* item = new TSortedRow({show->Name, quota, available});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setData(1, SortRole, LeadingNumber(quota));
    item->setData(2, SortRole, LeadingNumber(available));
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(show)));
    addTopLevelItem(item);
}

TShowSettings* TShowListView::RowShow(const QTreeWidgetItem* item) {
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
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(FFullText) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize TElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ShowElided();
}

void TElidedLabel::ShowElided() {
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
    FLineRestartPending = false;
}

void TEncoderOutputView::Append(const QString& text) {
    QScrollBar* bar = verticalScrollBar();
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
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    setColumnWidth(1, 100);
    setFocusPolicy(Qt::NoFocus);
}

void TRecentActivityView::ShowItems(const QStringList& items, const QStringList& details) {
    clear();
    for (int i = 0; i < items.size(); ++i) {
        const QString& entry = items[i];
        // The name may hold a ";" itself; the status never does.
        const int split = entry.lastIndexOf(';');
        const QString name = split < 0 ? entry : entry.left(split);
        const QString status = split < 0 ? QString() : entry.mid(split + 1);
        auto* item = new QTreeWidgetItem({name, status});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        const QString detail = details.value(i);
        for (int column = 0; column < 2; ++column) {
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
    if constexpr (requires { failed.Reason; }) {
        return failed.Reason;
    } else {
        return QString();
    }
}

// What a failed recording's row tells when the pointer rests on it.
QString FailedTip(const TFailedRecordingSnapshot& failed) {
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
    if (shown == FShown) {
        return false;
    }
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
        paths << row->data(0, Qt::UserRole).toString();
    }
    return paths;
}
