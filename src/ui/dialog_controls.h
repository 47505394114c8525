#pragma once
// Small controls the dialogs and the wizard share: a titled group of radio buttons laid out in
// columns, an edit with a browse button for a folder or a file, an LED-style lamp, and bold
// group-box titles.

#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include "recordings/datetime.h"

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;

// Radio buttons in a group box, filled column by column (the first column from the top, then the
// next). ItemIndex is -1 while none is chosen.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& title, const QStringList& items, int columns,
                QWidget* parent = nullptr);

    // Replaces the buttons; none is chosen afterwards.
    void SetItems(const QStringList& items);
    int Count() const;
    int ItemIndex() const;
    // Chooses a button (none for an index outside the items) without emitting ItemClicked.
    void SetItemIndex(int index);
    QString ItemText(int index) const;
    // The chosen button's text, or "" when none is chosen.
    QString Text() const;
    QRadioButton* Button(int index) const;
    // The grid of the buttons, for controls that belong beside one of them.
    QGridLayout* Grid() const { return FGrid; }

  signals:
    // The user clicked a button.
    void ItemClicked(int index);
    // The choice changed, by the user or by the program.
    void ItemChanged(int index);

  private:
    void ChoiceToggled(int id, bool checked);

    QGridLayout* FGrid;
    QButtonGroup* FButtons;
    int FColumns;
};

// An edit with a button beside it that picks a folder, or a file matching FileFilter.
class TBrowseEdit : public QWidget {
    Q_OBJECT
  public:
    enum TMode { bmFolder, bmFile };
    explicit TBrowseEdit(TMode mode, QWidget* parent = nullptr);

    QString text() const { return Edit->text(); }
    void setText(const QString& text) { Edit->setText(text); }
    void clear() { Edit->clear(); }

    QLineEdit* Edit;
    QToolButton* BrowseBtn;
    QString FileFilter;

  signals:
    void textChanged(const QString& text);

  private:
    void Browse();
    TMode FMode;
};

// Where a browse dialog opens for the path in an edit: that folder (or a file's folder) when it
// exists, otherwise the home folder, never the program's working folder.
QString BrowseStartFolder(const QString& path);

// A round lamp: lime while on, dark green while off.
class TLamp : public QWidget {
    Q_OBJECT
  public:
    explicit TLamp(QWidget* parent = nullptr);
    void SetOn(bool on);
    bool IsOn() const { return FOn; }
    QSize sizeHint() const override { return {17, 18}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool FOn = false;
};

// Shows the box's title in bold while its contents keep the normal font. Call it once the box
// holds its controls.
void SetBoldTitle(QGroupBox* box);

// The encoder's CPU priority: "Idle", "Normal", "High" in three columns, "Idle" chosen.
TRadioGroup* NewPriorityGroup();
// A custom width or height: whole pixels from 10 to 10000.
QSpinBox* NewSizeEdit(int value, QWidget* parent = nullptr);

// The row at the foot of a dialog: "Cancel", then "OK" as the default button, both on the right.
// The caller connects them.
QHBoxLayout* NewOkCancelRow(QPushButton*& okBtn, QPushButton*& cancelBtn);

// A time edit of hours and minutes on the 12-hour clock with am/pm.
QTimeEdit* NewTimeEdit(QWidget* parent = nullptr);
// The time of day of a date-time, to the millisecond, and back as a day fraction.
QTime TimeOfDay(TDateTime value);
TDateTime DayFraction(const QTime& time);

struct TOptions;
class QCheckBox;

// The options the options dialog and the setup wizard both show, each in controls of its own:
// adding to the media library, the iPod update, the time window, logging and the encoder's
// priority. Fill shows options in them; Read takes what they show into options.
struct TCommonOptionControls {
    QCheckBox* AddToLibrary = nullptr;
    QCheckBox* UpdateIPod = nullptr;
    QCheckBox* LimitTime = nullptr;
    QTimeEdit* FromTime = nullptr;
    QTimeEdit* ToTime = nullptr;
    QCheckBox* Logging = nullptr;
    TRadioGroup* Priority = nullptr;

    void Fill(const TOptions& options) const;
    void Read(TOptions& options) const;
};

// The shared controls of a dialog that has them under these names.
template <class Dialog>
TCommonOptionControls CommonOptionControlsOf(const Dialog& dialog) {
    return {dialog.AddToiTunesCB,
            dialog.UpdateiPodAfterQueDoneCB,
            dialog.LimitTranscodeTimeCB,
            dialog.FromTimeED,
            dialog.ToTimeED,
            dialog.EnableLoggingCB,
            dialog.FFMPEGTPRG};
}
