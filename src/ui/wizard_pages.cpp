// The pages of the two wizards: their controls and texts.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "recordings/source_rules.h"
#include "recordings/video.h"
#include "ui/wizard.h"
#include "ui/dialog_controls.h"
#include "ui/wizard_control.h"

namespace {

// The page texts are plain text with hand-placed line breaks. NewPage shows each one exactly as
// written.
const QString PathPageText =
    "Where is the video stored?\n"
    "\n"
    "Note: If this video source is a recorder (e.g. MythTV, Tvheadend,\n"
    "SageTV), look in its settings for the folder it records into, such as\n"
    "~/Videos/Recordings.  If it is movies, music videos or home movies, \n"
    "just browse to where the video is stored on your disk or network.";

const QString MaskPageText =
    "What is the file extension of the video files stored in this directory?\n"
    "\n"
    "For most recorders (e.g. SageTV, MythTV) the file extension is\n"
    "*.mpg or *.ts.  If this video source contains movies or music videos\n"
    "it might be *.avi, *.mkv or *.mp4.  If you're not sure, check the folder\n"
    "the video is stored in.\n"
    "\n"
    "Also, if all you have stored in this directory is video, you can\n"
    "simply use *.* to grab video with any file extension.";

const QString CodecPageText =
    "The video iPod requires video to be encoded either in the mpeg4\n"
    "or h264 video format.  Most users have success with mpeg4, but h264 has\n"
    "been shown to give higher quality video although it can take longer to encode.\n"
    "If you're unsure and not fussy, choose mpeg4.  You can always give h264\n"
    "a try later.\n"
    "\n"
    "For a phone or a tablet choose \"Phone and tablet\"; for a TV app (Apple TV,\n"
    "Jellyfin, Plex) \"TV app\", which makes smaller files.  A recording whose\n"
    "picture such a player shows as it is can have its picture copied: that takes\n"
    "seconds instead of minutes.";

// Starts with two blank lines because it is appended straight after CodecPageText on the same
// page.
const QString CommercialsPageText =
    "\n\n"
    "Clipwagon can find the commercial breaks of TV recordings and mark them\n"
    "as chapters or cut them out.";

const QString QualityPageText =
    "Here you can set the quality of the video that will be produced for the iPod.\n"
    "The higher the quality, the more disk space and take longer to encode.\n"
    "The \"Better\" setting is a good choice to start.  You can increase this later\n"
    "if you find you want better video quality or decrease it if you want to squeeze\n"
    "more videos on your iPod.  Also, lower video qualities will transcode faster.";

const QString SizePageText =
    "Choose the resolution appropriate for your iPod.  If you're not using an iPod \n"
    "want to use a non-standard video resolution for your iPod, click on Custom\n"
    "and enter the resolution you want to use.";

const QString SummaryPageText =
    "That's it!  Your video source setup is complete.  Review the\n"
    "settings below and click on \"Back\" to correct any errors\n"
    "or click on \"Next\" to add this video source.";

const QString SourceCompletePageText =
    "That's it!  Your video source setup is complete.  \n"
    "\n"
    "If you have other sources of video, you can repeat this wizard to \n"
    "add them as well.\n"
    "\n"
    "When you click on \"Finish\" below, Clipwagon will scan the video \n"
    "source directory to check for video.  \n"
    "\n"
    "Don't forget to check the \"iPod video management\" tab to select \n"
    "which shows you want transferred to your iPod.";

const QString FolderPageText =
    "Select a directory to store your transcoded iPod video in.  \n"
    "This directory can be anywhere on your hard drive or network.\n"
    "\n"
    "The default directory is ~/iPodVideos.  This directory will be \n"
    "created if it does not exist.";

const QString iTunesPageText =
    "After Clipwagon has transcoded your video into an iPod-compatible\n"
    "format it can add the video to its media library and synchronize your iPod.\n"
    "\n"
    "If you want Clipwagon to do this, check the boxes below.  If you\n"
    "have a long queue of video to be transcoded, Clipwagon will\n"
    "only update your iPod after the entire queue has finished.";

const QString PriorityPageText =
    "Video transcoding can take a lot of CPU power.  If you still want to\n"
    "use your computer while it is transcoding, you may want to set the\n"
    "video encoder CPU priority to \"Idle.\"  At this setting, the encoder\n"
    "will only use CPU resources when no other applications are using\n"
    "them.";

const QString SchedulePageText =
    "You can also schedule transcoding to occur at times you are not\n"
    "using your computer.  To do this, click on the check box below\n"
    "and setup the time window you want transcoding to be restricted to.";

const QString LoggingPageText =
    "Clipwagon will keep a log of all its activities.  You can view this log from \n"
    "the main page.  It is a good idea to enable this logging feature as it is \n"
    "useful for troubleshooting problems or to review what videos have \n"
    "been processed.";

const QString BasicCompletePageText =
    "OK, the basic Clipwagon setup has been completed.  You just need\n"
    "to add video sources now.\n"
    "\n"
    "Click Next to start the Video Source Wizard which will allow you to \n"
    "add video sources.";

const QString AllCompletePageText =
    "Clipwagon is now setup and ready to run.\n"
    "\n"
    "After you click on Finish, Clipwagon will quickly scan your video source\n"
    "directories for videos.  Click on the \"iPod video management\" \n"
    "tab to see all the TV shows, Movies, Music Videos et cetera that\n"
    "it has found.  You need to double click on each show category\n"
    "to setup which shows should be transferred to your iPod.\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "Happy Viewing!";

// Shown in bold under AllCompletePageText on the last setup page.
const QString ReminderText =
    "By default, no shows will be transferred to your iPod.  Make \n"
    "sure you go to the \"iPod video management\" tab to setup \n"
    "which shows you want copied to your iPod.";

// A page: a text at the top, then the page's controls.
QWidget* NewPage(const QString& text, const QList<QWidget*>& controls = {}) {
    // Adding a control to the column reparents it to the page, so the page owns every control
    // passed in and deletes them with itself.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 16);
    // An empty text leaves out both the label and the 12-pixel gap, so a page built with QString()
    // starts directly with its first control.
    if (!text.isEmpty()) {
        auto* label = new QLabel(text);
        // Plain text, so a '<' or '&' in a page text is shown as typed and never taken for
        // rich-text markup.
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        column->addSpacing(12);
    }
    for (QWidget* control : controls) {
        column->addWidget(control);
    }
    // The trailing stretch keeps the controls at the top when the page is taller than they need.
    column->addStretch(1);
    return page;
}

// A caption with its control on one row.
QWidget* NewRow(const QString& caption, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Zero margins let the row line up with the other controls in the page's column.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    // With a buddy, a shortcut letter marked with & in the caption moves focus to the control.
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control, 1);
    return row;
}

// A caption above its control.
QWidget* NewLabelled(const QString& caption, QWidget* control) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control);
    return box;
}

// Red that stays readable on a light and on a dark window.
QColor WarningColour(const QPalette& palette) {
    // A lightness below 128 (out of 255) counts as a dark window and gets the lighter red. For
    // example, a window of lightness 40 gives (255,110,110), and one of lightness 240 gives
    // (200,0,0).
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(255, 110, 110)
                                                             : QColor(200, 0, 0);
}

}  // namespace

// Adds the nine source pages in the order of TSourcePage, so each index AddPage returns equals its
// enum value (spName 0 through spComplete 8). Adding, removing or reordering a page here shifts
// every page number the enum stands for.
void TWizardFrm::BuildSourceWizard() {
    SourceWizard = new TWizardControl(tr("Clipwagon Video Source Wizard"),
                                      style()->standardIcon(QStyle::SP_DirOpenIcon));
    SourceWizard->AddPage(tr("Give the video source a name"), NewNamePage());
    SourceWizard->AddPage(tr("Source video type"), NewTypePage());

    SourcePathED = new TBrowseEdit(TBrowseEdit::bmFolder);
    IncludeSubfoldersCB = new QCheckBox(tr("Include subfolders"));
    SourceWizard->AddPage(
        tr("Location of video on your system"),
        NewPage(PathPageText, {NewRow(tr("Path:"), SourcePathED), IncludeSubfoldersCB}));

    SourceMaskED = new QLineEdit;
    SourceWizard->AddPage(
        tr("Video file extension"),
        NewPage(MaskPageText,
                {NewLabelled(tr("Video file extension (e.g. *.mpg, *.ts, *.*)"), SourceMaskED)}));

    SourceCodecRG = new TRadioGroup(tr("Video codec"), CodecTitles, 2);
    SourceCommercialsCB = new QComboBox;
    SourceCommercialsCB->addItems(CommercialsNames);
    SourceCopyPictureCB = new QCheckBox(tr("Copy the picture when the player can show it"));
    SourceKeepCaptionsCB = new QCheckBox(tr("Keep captions"));
    // The commercials text is joined to the codec text, so this one page carries both explanations
    // and all four controls.
    SourceWizard->AddPage(
        tr("Encoding format"),
        NewPage(CodecPageText + CommercialsPageText,
                {SourceCodecRG, SourceCopyPictureCB, SourceKeepCaptionsCB,
                 NewRow(tr("Commercial breaks:"), SourceCommercialsCB)}));

    SourceQualityRG = new TRadioGroup(tr("Video Quality"), QualityNames, 3);
    SourceWizard->AddPage(tr("Encoding quality"), NewPage(QualityPageText, {SourceQualityRG}));

    SourceWizard->AddPage(tr("Video resolution (iPod type)"), NewSizePage());
    SourceWizard->AddPage(tr("Video source setup summary"), NewSummaryPage());
    SourceWizard->AddPage(tr("Video source setup complete"), NewPage(SourceCompletePageText));
}

QWidget* TWizardFrm::NewNamePage() {
    // The page starts on creating a new source: create new is checked and the source list is
    // disabled.
    CreateNewRB = new QRadioButton(tr("Create a new video source"));
    CreateNewRB->setChecked(true);
    SourceNameED = new QLineEdit;
    // Built hidden and holding the rules text. NameRulesText and NameTakenText are the two
    // messages this label is meant to show.
    NameWarningLB = new QLabel(NameRulesText);
    NameWarningLB->setWordWrap(true);
    // Only WindowText is changed, so the label keeps the rest of the dialog's palette. The red is
    // chosen once, from the window colour at build time.
    QPalette warning = NameWarningLB->palette();
    warning.setColor(QPalette::WindowText, WarningColour(warning));
    NameWarningLB->setPalette(warning);
    NameWarningLB->hide();
    EditExistingRB = new QRadioButton(tr("Edit an existing video source"));
    SourcesCB = new QComboBox;
    // Editable so a name can be typed to pick a source. NoInsert keeps the typed text from being
    // added as a new item.
    SourcesCB->setEditable(true);
    SourcesCB->setInsertPolicy(QComboBox::NoInsert);
    SourcesCB->setEnabled(false);

    auto* name = new QWidget;
    auto* nameGrid = new QGridLayout(name);
    // The 24-pixel left margin indents the name controls under their radio button; the
    // existing-source row uses the same indent.
    nameGrid->setContentsMargins(24, 0, 0, 0);
    auto* nameLabel = new QLabel(tr("Video source name:"));
    nameLabel->setBuddy(SourceNameED);
    nameGrid->addWidget(nameLabel, 0, 0);
    nameGrid->addWidget(SourceNameED, 0, 1);
    nameGrid->addWidget(new QLabel(tr("(e.g. TV shows, Movies)")), 1, 1);
    // The warning spans both grid columns on the third row, under the example text.
    nameGrid->addWidget(NameWarningLB, 2, 0, 1, 2);

    auto* existing = new QWidget;
    auto* existingRow = new QHBoxLayout(existing);
    existingRow->setContentsMargins(24, 0, 0, 0);
    existingRow->addWidget(SourcesCB, 1);

    auto* page = NewPage(QString(), {CreateNewRB, name, EditExistingRB, existing});
    // With no text, NewPage's column holds the four controls at indexes 0 to 3, followed by the
    // stretch. The spacing index therefore depends on NewPage adding nothing before them.
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->insertSpacing(3, 16);
    return page;
}

QWidget* TWizardFrm::NewTypePage() {
    SourceTypeED = new TRadioGroup(tr("What type of video is in this source?"), VideoTypeNames, 2);
    // Nothing is chosen for the user: a recorder taken silently would set the wrong mask.
    TVShowTypeRG = new TRadioGroup(tr("Which recorder made these files?"), RecorderNames, 2);
    return NewPage(QString(), {SourceTypeED, TVShowTypeRG});
}

QWidget* TWizardFrm::NewSizePage() {
    SourceResoutionRG = new TRadioGroup(tr("Resolution"), ResolutionNames, 2);
    auto* sizes = new QWidget;
    WidthResED = NewSizeEdit(320, sizes);
    HeightResED = NewSizeEdit(240, sizes);
    WidthResED->setEnabled(false);
    HeightResED->setEnabled(false);
    auto* row = new QHBoxLayout(sizes);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(WidthResED);
    row->addWidget(new QLabel(QStringLiteral("X")));
    row->addWidget(HeightResED);
    // "Custom" ends the first column; the sizes go beside it.
    SourceResoutionRG->Grid()->addWidget(sizes, 2, 1);
    return NewPage(SizePageText, {SourceResoutionRG});
}

QWidget* TWizardFrm::NewSummaryPage() {
    // A two-column list used as a read-only table. It has no header, no tree lines, no selection
    // and no focus. The first column is fixed at 110 pixels for the keys, and the second stretches
    // for the values.
    SummaryList = new QTreeWidget;
    SummaryList->setColumnCount(2);
    SummaryList->setHeaderHidden(true);
    SummaryList->setRootIsDecorated(false);
    SummaryList->setSelectionMode(QAbstractItemView::NoSelection);
    SummaryList->setFocusPolicy(Qt::NoFocus);
    SummaryList->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    SummaryList->header()->resizeSection(0, 110);
    SummaryList->header()->setStretchLastSection(true);
    // Creates the seven key rows once, in this order, with their value column left empty.
    for (const QString& key :
         {tr("Source name"), tr("Video type"), tr("File mask"), tr("Source path"), tr("Codec"),
          tr("Size/Quality"), tr("Commercials")}) {
        auto* row = new QTreeWidgetItem(SummaryList);
        row->setText(0, key);
    }
    return NewPage(SummaryPageText, {SummaryList});
}

// Adds the eight setup pages in the order of TSetupPage (upWelcome 0 through upAllComplete 7), so
// each index matches its enum value.
void TWizardFrm::BuildSetupWizard() {
    StartupWizard = new TWizardControl(tr("Clipwagon Setup Wizard"),
                                       style()->standardIcon(QStyle::SP_ComputerIcon));
    StartupWizard->AddPage(tr("Welcome to Clipwagon"), NewWelcomePage());

    iPodVideoFolderED = new TBrowseEdit(TBrowseEdit::bmFolder);
    StartupWizard->AddPage(
        tr("Select a transcoded iPod video folder"),
        NewPage(FolderPageText, {NewLabelled(tr("iPod video folder"), iPodVideoFolderED)}));

    AddToiTunesCB = new QCheckBox(tr("Add transcoded videos to the media library"));
    UpdateiPodAfterQueDoneCB =
        new QCheckBox(tr("Update iPod after transcoding queue has completed"));
    StartupWizard->AddPage(tr("Set up media library and iPod synchronization options"),
                           NewPage(iTunesPageText, {AddToiTunesCB, UpdateiPodAfterQueDoneCB}));

    FFMPEGTPRG = NewPriorityGroup();
    StartupWizard->AddPage(tr("Set video encoder CPU priority"),
                           NewPage(PriorityPageText, {FFMPEGTPRG}));

    StartupWizard->AddPage(tr("Enable transcoding time window"), NewSchedulePage());

    EnableLoggingCB = new QCheckBox(tr("Enable logging"));
    StartupWizard->AddPage(tr("Enable Clipwagon activity log"),
                           NewPage(LoggingPageText, {EnableLoggingCB}));

    LMDButton1 = new QPushButton(
        tr("Click here to finish the setup wizard without setting up video sources \n"
           "(you can run the video source setup wizard later)"));
    // Auto-default is off so the button does not take Return when focused, and Return still
    // reaches next. The extra 16 pixels of height make room for the two-line caption.
    LMDButton1->setAutoDefault(false);
    LMDButton1->setMinimumHeight(LMDButton1->sizeHint().height() + 16);
    StartupWizard->AddPage(tr("Basic setup complete"),
                           NewPage(BasicCompletePageText, {LMDButton1}));

    // Bold plain text, so the reminder stands apart from the page text above it.
    auto* reminder = new QLabel(ReminderText);
    reminder->setTextFormat(Qt::PlainText);
    QFont bold = reminder->font();
    bold.setBold(true);
    reminder->setFont(bold);
    StartupWizard->AddPage(tr("Setup Complete!"), NewPage(AllCompletePageText, {reminder}));
}

QWidget* TWizardFrm::NewWelcomePage() {
    WelcomeBrowser = new QTextBrowser;
    // Our own page from the program's resources; links open nothing.
    WelcomeBrowser->setOpenLinks(false);
    DontShowWizardCB = new QCheckBox(tr("Do not show this wizard on startup"));
    DontShowWizardCB->setChecked(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The browser runs edge to edge and takes all spare height. Only the check box row is indented
    // by 24, like the content of the other pages.
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(WelcomeBrowser, 1);
    auto* checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(24, 0, 24, 0);
    checkRow->addWidget(DontShowWizardCB);
    column->addLayout(checkRow);
    return page;
}

QWidget* TWizardFrm::NewSchedulePage() {
    auto* schedule = new QGroupBox(tr("Scheduled transcoding"));
    LimitTranscodeTimeCB = new QCheckBox(tr("Only transcode from "));
    FromTimeED = NewTimeEdit();
    ToTimeED = NewTimeEdit();
    auto* times = new QHBoxLayout;
    times->addSpacing(16);
    times->addWidget(FromTimeED);
    times->addWidget(new QLabel(tr("to")));
    times->addWidget(ToTimeED);
    times->addStretch(1);
    auto* box = new QVBoxLayout(schedule);
    box->addWidget(LimitTranscodeTimeCB);
    box->addLayout(times);
    // The times mean nothing while transcoding is not limited to them.
    FromTimeED->setEnabled(false);
    ToTimeED->setEnabled(false);
    // The times start disabled to match the box, which starts unchecked. From then on these
    // connections make their enabled state follow the box, including when the box is checked from
    // code, because toggled fires on any change of state.
    connect(LimitTranscodeTimeCB, &QCheckBox::toggled, FromTimeED, &QWidget::setEnabled);
    connect(LimitTranscodeTimeCB, &QCheckBox::toggled, ToTimeED, &QWidget::setEnabled);
    return NewPage(SchedulePageText, {schedule});
}
