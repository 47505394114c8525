/*
 * Implements the shared dialog controls declared in the header. TRadioGroup keeps its radio
 * buttons in a QButtonGroup whose ids equal their positions, so checkedId() gives ItemIndex and
 * button(index) finds an item. TBrowseEdit opens a folder or file dialog starting where
 * BrowseStartFolder points, and TLamp paints a centred circle. TimeOfDay and DayFraction convert
 * between a day fraction and QTime, which TCommonOptionControls uses in Fill and Read to move
 * TOptions into and out of the shared controls.
 */
#include "ui/dialog_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "settings/options.h"

// Clamping columns to at least 1 keeps the division in SetItems from dividing by zero.
TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(title, parent),
      FGrid(new QGridLayout(this)),
      FButtons(new QButtonGroup(this)),
      FColumns(std::max(columns, 1)) {
    connect(FButtons, &QButtonGroup::idClicked, this, &TRadioGroup::ItemClicked);
    // idToggled fires for user and program changes alike, so ItemChanged covers both; ItemClicked
    // comes only from clicks.
    connect(FButtons, &QButtonGroup::idToggled, this, &TRadioGroup::ChoiceToggled);
    SetItems(items);
}

void TRadioGroup::ChoiceToggled(int id, bool checked) {
    if (checked) {
        emit ItemChanged(id);
    }
}

void TRadioGroup::SetItems(const QStringList& items) {
    // Read before the buttons go, since none is checked afterwards.
    const bool hadChoice = ItemIndex() >= 0;
    for (QAbstractButton* button : FButtons->buttons()) {
        FButtons->removeButton(button);
        delete button;
    }
    // Rounds up: 5 items in 2 columns gives 3 per column, so items 0–2 fill column 0 and 3–4 fill
    // column 1. With no items the loop never runs, so the zero result is never used as a divisor.
    const int perColumn = (static_cast<int>(items.size()) + FColumns - 1) / FColumns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // The id is the item's position, which ItemIndex, SetItemIndex and ItemText rely on.
        FButtons->addButton(button, i);
        FGrid->addWidget(button, i % perColumn, i / perColumn);
    }
    if (hadChoice) {
        // ChoiceToggled ignores unchecking, so the lost choice is reported here by hand.
        emit ItemChanged(-1);
    }
}

int TRadioGroup::Count() const {
    return static_cast<int>(FButtons->buttons().size());
}

int TRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    // button() returns null for any index that has no button, including -1.
    if (QAbstractButton* button = FButtons->button(index)) {
        button->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = FButtons->checkedButton()) {
        // An exclusive group never lets its last button go by itself.
        FButtons->setExclusive(false);
        checked->setChecked(false);
        FButtons->setExclusive(true);
        // Reported by hand, as ChoiceToggled only emits for the checked side.
        emit ItemChanged(-1);
    }
}

QString TRadioGroup::ItemText(int index) const {
    const QAbstractButton* button = FButtons->button(index);
    return button ? button->text() : QString();
}

QString TRadioGroup::Text() const {
    return ItemText(ItemIndex());
}

QRadioButton* TRadioGroup::Button(int index) const {
    // Every button comes from SetItems as a QRadioButton; an unknown index gives null.
    return static_cast<QRadioButton*>(FButtons->button(index));
}

TBrowseEdit::TBrowseEdit(TMode mode, QWidget* parent)
    : QWidget(parent), Edit(new QLineEdit(this)), BrowseBtn(new QToolButton(this)), FMode(mode) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Edit, 1);
    layout->addWidget(BrowseBtn);
    BrowseBtn->setText(QStringLiteral("…"));
    BrowseBtn->setToolTip(mode == bmFolder ? tr("Choose a folder") : tr("Choose a file"));
    setFocusProxy(Edit);
    connect(Edit, &QLineEdit::textChanged, this, &TBrowseEdit::textChanged);
    connect(BrowseBtn, &QToolButton::clicked, this, &TBrowseEdit::Browse);
}

QString BrowseStartFolder(const QString& path) {
    const QFileInfo info(path.trimmed());
    // Relative paths are refused so that the dialog never resolves them against the working
    // folder; a missing absolute path also falls through to home.
    if (!path.trimmed().isEmpty() && info.isAbsolute()) {
        if (info.isDir()) {
            return info.absoluteFilePath();
        }
        if (info.isFile()) {
            return info.absolutePath();
        }
    }
    return QDir::homePath();
}

void TBrowseEdit::Browse() {
    const QString start = BrowseStartFolder(Edit->text());
    QString chosen;
    if (FMode == bmFolder) {
        chosen = QFileDialog::getExistingDirectory(this, QString(), start);
    } else {
        chosen = QFileDialog::getOpenFileName(this, QString(), start, FileFilter);
    }
    // An empty result means the dialog was cancelled, and the edit keeps its text.
    if (!chosen.isEmpty()) {
        Edit->setText(chosen);
    }
}

TLamp::TLamp(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void TLamp::SetOn(bool on) {
    if (FOn != on) {
        FOn = on;
        update();
    }
}

void TLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor light = FOn ? QColor(0, 255, 0) : QColor(0, 100, 0);
    painter.setPen(QPen(light.darker(160), 1));
    painter.setBrush(light);
    // With the 17×18 size hint, side is 14 and the circle sits at (1.5, 2), keeping the pen inside
    // the widget.
    const int side = std::min(width(), height()) - 3;
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

void SetBoldTitle(QGroupBox* box) {
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    // Direct children inherit the box's font, so each gets a non-bold copy; children added later
    // would still inherit bold.
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QFont normal = child->font();
        normal.setBold(false);
        child->setFont(normal);
    }
}

TRadioGroup* NewPriorityGroup() {
    auto* group =
        new TRadioGroup(QObject::tr("Encoder CPU priority"),
                        {QObject::tr("Idle"), QObject::tr("Normal"), QObject::tr("High")}, 3);
    group->SetItemIndex(0);
    return group;
}

QSpinBox* NewSizeEdit(int value, QWidget* parent) {
    auto* edit = new QSpinBox(parent);
    edit->setRange(10, 10000);
    edit->setValue(value);
    return edit;
}

QHBoxLayout* NewOkCancelRow(QPushButton*& okBtn, QPushButton*& cancelBtn) {
    cancelBtn = new QPushButton(QObject::tr("Cancel"));
    okBtn = new QPushButton(QObject::tr("OK"));
    okBtn->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancelBtn);
    row->addWidget(okBtn);
    return row;
}

QTimeEdit* NewTimeEdit(QWidget* parent) {
    auto* edit = new QTimeEdit(parent);
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    return edit;
}

namespace {
constexpr double MsPerDay = 86400000.0;
}

QTime TimeOfDay(TDateTime value) {
    // 2.75 leaves 0.75 of a day, or 64,800,000 ms, which is 18:00. Negative values work through
    // floor: -0.25 also leaves 0.75. The modulo turns a fraction that rounds up to a whole day
    // into midnight rather than an invalid time.
    const qint64 ms = RoundHalfEven((value - std::floor(value)) * MsPerDay) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

TDateTime DayFraction(const QTime& time) {
    // 18:00 gives 64,800,000 / 86,400,000 = 0.75; only the time of day is stored.
    return time.msecsSinceStartOfDay() / MsPerDay;
}

void TCommonOptionControls::Fill(const TOptions& options) const {
    AddToLibrary->setChecked(options.AddToMediaLibrary);
    UpdateIPod->setChecked(options.UpdateIPodAfterQueue);
    LimitTime->setChecked(options.LimitTranscodeTime);
    // The time edits are enabled to match the option, but Read stores their times whether or not
    // they are enabled.
    FromTime->setEnabled(options.LimitTranscodeTime);
    ToTime->setEnabled(options.LimitTranscodeTime);
    FromTime->setTime(TimeOfDay(options.FromTime));
    ToTime->setTime(TimeOfDay(options.ToTime));
    Logging->setChecked(options.Logging);
    // An out-of-range priority leaves no button chosen, and Read then stores -1.
    Priority->SetItemIndex(options.EncoderPriority);
}

void TCommonOptionControls::Read(TOptions& options) const {
    options.AddToMediaLibrary = AddToLibrary->isChecked();
    options.UpdateIPodAfterQueue = UpdateIPod->isChecked();
    options.LimitTranscodeTime = LimitTime->isChecked();
    options.FromTime = DayFraction(FromTime->time());
    options.ToTime = DayFraction(ToTime->time());
    options.Logging = Logging->isChecked();
    options.EncoderPriority = Priority->ItemIndex();
}
