// The window on a small screen and with a larger font: it fits a 1366 x 768 laptop with a panel,
// no caption is cut off, the first-run balloons leave their controls in view, and the option
// dialogs' times are off while they mean nothing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>

#include "engine/engine.h"
#include "main_window_fixture.h"
#include "ui/options_dialog.h"
#include "ui/wizard.h"
#include "ui/message_hint.h"
#include "ui/window_views.h"
#include "ui_test_support.h"

namespace {

using WindowFitTest = MainWindowTest;

// A 1366 x 768 screen less a 32-pixel panel and the window's title bar and frame.
const QSize LaptopRoom(1366 - 16, 768 - 32 - 40);

// Texts that do not get the width or height they need, named for the failure message.
QStringList ClippedCaptions(QWidget* window) {
    QStringList clipped;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != window ||
            qobject_cast<TElidedLabel*>(widget)) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap()) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* bar = qobject_cast<QProgressBar*>(widget); bar && bar->isTextVisible()) {
            text = bar->text();
        }
        if (text.isEmpty()) {
            continue;
        }
        const QSize needed = widget->sizeHint();
        const bool bar = qobject_cast<QProgressBar*>(widget) != nullptr;
        if ((!bar && widget->width() < needed.width()) || widget->height() < needed.height()) {
            clipped << QString("%1 (%2x%3 of %4x%5)")
                           .arg(text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
    }
    return clipped;
}

TEST_F(WindowFitTest, FitsALaptopScreenWithNothingCutOffAtTheDefaultFontOrAt125Percent) {
    AddSource("TV_Shows");
    WriteBoolSetting("Options", "LoggingEnabled", true);
    SyncSettings();
    const QFont normal = QApplication::font();
    for (const double scale : {1.0, 1.25}) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        QApplication::setFont(font);
        auto window = OpenWindow();
        // As it looks while a job runs: the progress box and the recent activity open.
        window->QueueProgressGB->show();
        window->TranscodingStateLB->setText("Transcoding");
        window->CurrentVideoProgress->setValue(42);
        window->gpRecentTranscoding->SetExpanded(true);
        window->Engine()->RecentActivity().InsertTop(
            " Garden Hour - Preview of the Spring;Transcoding");

        const QSize least = window->minimumSizeHint();
        EXPECT_LE(least.width(), LaptopRoom.width()) << scale;
        EXPECT_LE(least.height(), LaptopRoom.height()) << scale;
        window->resize(LaptopRoom);
        QApplication::processEvents();
        const QStringList clipped = ClippedCaptions(window.get());
        EXPECT_TRUE(clipped.isEmpty()) << scale << ": " << clipped.join("; ").toStdString();
    }
    QApplication::setFont(normal);
}

// Wherever the control is on the screen, its balloon is on the screen and leaves it in view.
TEST(MessageHint, NeverCoversItsControlAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget control(nullptr, Qt::FramelessWindowHint);
    control.resize(160, 24);
    TMessageHint hint;
    const QPoint corners[] = {screen.topLeft(), screen.topRight() - QPoint(159, 0),
                              screen.bottomLeft() - QPoint(0, 23),
                              screen.bottomRight() - QPoint(159, 23), screen.center()};
    for (const QPoint& at : corners) {
        control.move(at);
        control.show();
        QApplication::processEvents();
        const QRect target(control.mapToGlobal(QPoint(0, 0)), control.size());
        for (const auto position : {TMessageHint::AboveLeft, TMessageHint::AboveRight,
                                    TMessageHint::BelowLeft, TMessageHint::BelowRight}) {
            hint.ShowHint("   Once everything is setup, click here   \r   to start transcoding   ",
                          &control, position);
            EXPECT_FALSE(hint.geometry().intersects(target)) << at.x() << "," << at.y();
            EXPECT_TRUE(screen.contains(hint.geometry())) << at.x() << "," << at.y();
        }
    }
}

// "Only transcode from" off: the two times are greyed out, in the options and in the wizard.
TEST(TranscodingWindowTimes, AreOffWhileTheLimitIsOff) {
    TTestHome home;
    TEngine engine;
    TTranscodingOptionsFrm options(&engine);
    TWizardFrm wizard(&engine);
    const struct {
        const char* Where;
        QCheckBox* Limit;
        QTimeEdit* From;
        QTimeEdit* To;
    } dialogs[] = {
        {"options", options.LimitTranscodeTimeCB, options.FromTimeED, options.ToTimeED},
        {"wizard", wizard.LimitTranscodeTimeCB, wizard.FromTimeED, wizard.ToTimeED},
    };
    for (const auto& d : dialogs) {
        d.Limit->setChecked(true);
        d.Limit->setChecked(false);
        EXPECT_FALSE(d.From->isEnabled()) << d.Where;
        EXPECT_FALSE(d.To->isEnabled()) << d.Where;
        d.Limit->setChecked(true);
        EXPECT_TRUE(d.From->isEnabled()) << d.Where;
        EXPECT_TRUE(d.To->isEnabled()) << d.Where;
    }
}

}  // namespace
