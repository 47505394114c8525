/*
 * Defines report-style list widgets for the main window. The video list allows many rows to be
 * selected and the show list one; both keep each row's object address in the first column's user
 * data. Alongside them are a plain-text summary label, a read-only encoder output pane that
 * honours carriage-return progress lines, and a two-column recent-activity list.
 */
#include "ui/u_window_views.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Rows store the address of their video or show here as a quintptr; clearing a list deletes the
// items, but nothing here frees the objects they point to.
const int DataRole = Qt::UserRole;

void SetUpReportView(QTreeWidget* view) {
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    // Keeping the last column from stretching lets each view choose which column takes the spare
    // width.
    view->header()->setStretchLastSection(false);
}

}  // namespace

TVideoListView::TVideoListView(QWidget* parent) : QTreeWidget(parent) {
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({"Video name", "Type", "Size", "Date"});
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setColumnWidth(1, 90);
    setColumnWidth(2, 70);
    setColumnWidth(3, 80);
    headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

void TVideoListView::Clear() {
    clear();
}

void TVideoListView::AddRow(const QString& caption, const QString& type, const QString& size,
                            const QString& date, TVideo* video) {
    auto* item = new QTreeWidgetItem({caption, type, size, date});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // RowVideo returns this address as it was stored, without checking that the video still
    // exists.
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(video)));
    item->setToolTip(0, caption.trimmed());
    addTopLevelItem(item);
}

int TVideoListView::RowCount() const {
    return topLevelItemCount();
}

TVideo* TVideoListView::RowVideo(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? reinterpret_cast<TVideo*>(item->data(0, DataRole).value<quintptr>()) : nullptr;
}

bool TVideoListView::IsRowSelected(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

// Returns the first selected row in list order, even when several are selected, or -1 when none
// is.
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
    // With sorting on, each AddRow places its row by the name column's text rather than at the
    // end.
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    // Sorted by the show name only: the other columns do not sort.
    header()->setSectionsClickable(false);
}

void TShowListView::Clear() {
    clear();
}

void TShowListView::AddRow(const QString& showName, const QString& quota, const QString& available,
                           TShowToManage* show) {
    auto* item = new QTreeWidgetItem({showName, quota, available});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(show)));
    addTopLevelItem(item);
}

TShowToManage* TShowListView::RowShow(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TShowToManage*>(item->data(0, DataRole).value<quintptr>())
                : nullptr;
}

TSummaryText::TSummaryText(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextFormat(Qt::PlainText);
}

void TSummaryText::SetText(const QString& text) {
    QString lines = text;
    // CR LF is turned into LF before lone CRs are, so "a\r\nb" gives one line break rather than
    // two.
    lines.replace("\r\n", "\n").replace('\r', '\n');
    setText(lines);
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
    // Also drops a carriage return left pending from the last chunk, so the first line after
    // clearing is not wiped.
    FLineRestartPending = false;
}

void TEncoderOutputView::Append(const QString& text) {
    QScrollBar* bar = verticalScrollBar();
    // The view follows new output only if it was scrolled to the very end; someone reading earlier
    // lines stays where they are.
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
    // Characters gather in run and are inserted in one go. For "50%\r60%" the loop inserts "50%";
    // on the "6" it deletes back to the start of the line, and the chunk ends with the line
    // reading "60%".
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
        // The carriage return itself is never written; a CR at a chunk's end stays pending until
        // the next Append.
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

void TRecentActivityView::ShowItems(const QStringList& items) {
    clear();
    for (const QString& entry : items) {
        // The name may hold a ";" itself; the status never does.
        const int split = entry.lastIndexOf(';');
        const QString name = split < 0 ? entry : entry.left(split);
        const QString status = split < 0 ? QString() : entry.mid(split + 1);
        auto* item = new QTreeWidgetItem({name, status});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, name.trimmed());
        addTopLevelItem(item);
    }
}
