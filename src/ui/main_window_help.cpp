// The Help page and the About box: a short guide to the window and its keys; the version and the
// licences of the parts Clipwagon is built from or runs.

#include <taglib/taglib.h>
#include <vlc/vlc.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/main_window.h"

namespace {

struct TPart {
    QString Name;
    QString Licence;
};

// Libraries linked in, then programs run as children of their own.
QList<TPart> PartsUsed() {
    return {
        {"Qt " + QString::fromLatin1(qVersion()), "LGPL 3"},
        {QString("TagLib %1.%2").arg(TAGLIB_MAJOR_VERSION).arg(TAGLIB_MINOR_VERSION),
         "LGPL 2.1 or MPL 1.1"},
        {"libVLC " + QString::fromLatin1(libvlc_get_version()).section(' ', 0, 0),
         "LGPL 2.1 or later"},
        {"libgpod", "LGPL 2 or later"},
        {"SQLite", "public domain"},
        {"ffmpeg (run as a program of its own)",
         "LGPL 2.1 or later, GPL 2 or later as your system builds it"},
    };
}

}  // namespace

QString TMainWindow::AboutText() {
    QString parts;
    for (const TPart& part : PartsUsed()) {
        parts += "<tr><td>" + part.Name.toHtmlEscaped() + "</td><td>" +
                 part.Licence.toHtmlEscaped() + "</td></tr>";
    }
    return "<h3>Clipwagon " + AppVersion() +
           "</h3><p>Turns new recordings into videos for your iPod, in the background.</p>"
           "<p>Built with, and running:</p><table cellpadding=\"2\">" +
           parts + "</table>";
}

void TMainWindow::acAboutExecute() {
    QMessageBox::about(this, "About Clipwagon", AboutText());
}

// Not modal: the user can read it while trying what it says.
void TMainWindow::acHelpExecute() {
    if (!FHelpWindow) {
        FHelpWindow = new QDialog(this);
        FHelpWindow->setObjectName("HelpWindow");
        FHelpWindow->setWindowTitle("Clipwagon help");
        auto* text = new QTextBrowser(FHelpWindow);
        text->setObjectName("HelpText");
        text->setOpenLinks(false);
        text->setSource(QUrl("qrc:/help/help.html"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, FHelpWindow);
        connect(buttons, &QDialogButtonBox::rejected, FHelpWindow, &QDialog::close);
        auto* layout = new QVBoxLayout(FHelpWindow);
        layout->addWidget(text);
        layout->addWidget(buttons);
        FHelpWindow->resize(560, 520);
    }
    FHelpWindow->show();
    FHelpWindow->raise();
    FHelpWindow->activateWindow();
}
