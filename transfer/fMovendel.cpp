/*
 * A window that copies one configuration database into another. The user picks both files through
 * a replaceable chooser. The transfer opens the source read-only and closes every agent that uses
 * the destination file. Then, inside one destination transaction, it copies random lists,
 * wallpaper, music, other data and schedules, and the closed agents are started again afterwards.
 * Random list ids are renumbered by the destination, so OldListIds and NewListIds record the pairs
 * that the later steps map through; they are filled first and cleared on every exit from Transfer.
 * Each step reports through ShowStatus, which advances the bar and waits through the replaceable
 * pause_.
 */
#include "transfer/fMovendel.h"

#include "core/DbController.h"
#include "core/Schedule.h"
#include "core/colorLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/Launcher.h"
#include "platform/system/WindowMessenger.h"
#include "ui_fMovendel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Both texts are shown in warning boxes by Transfer.
const char kOpenFailed[] = "Failed to open source and destination configuration file";
const char kTransferFailed[] = "Sorry, transfering encounters error...";

// A colour text that cannot be read back as a colour is not copied.
void CheckColourText(const QString& text)
{
    // The converted value is discarded; the call serves only as a check.
    StringToColor(text);  // throws for anything but a colour name or a number
}

// An empty colour text (the record of an empty table reads so) is the loaders' default for a
// colour that is not there; any other is checked.
void TakeColourText(QString& text)
{
    // The text is changed in place, so the copy that is later saved holds clBlack, not an empty
    // text.
    if (text.isEmpty())
        text = QStringLiteral("clBlack");
    CheckColourText(text);
}

void SetBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool TQtFileChooser::ChooseFile(QWidget* parent, const Request& request, QString& fileName)
{
    QFileDialog dlg(parent, QStringLiteral("Open"), request.initialDir, request.filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog, so that hidden files are listed too.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Hidden is added to the dialog's current filter, which keeps its other flags.
    dlg.setFilter(dlg.filter() | QDir::Hidden);
    // Cancelling or selecting nothing returns false and leaves fileName untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().constFirst();
    return true;
}

// ---------------------------------------------------------------------------------------

TfrmMovendel::TfrmMovendel(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TfrmMovendel),
      pause_([](int ms) { QThread::msleep(ulong(ms)); })
{
    ui->setupUi(this);

    QFont title = ui->RzLabel1->font();
    title.setBold(true);
    title.setPixelSize(16);
    ui->RzLabel1->setFont(title);
    QPalette titlePalette = ui->RzLabel1->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0, 64, 128));
    ui->RzLabel1->setPalette(titlePalette);
    // A white copy with zero blur, offset one pixel down and right, gives the title a sharp raised
    // edge.
    auto* raised = new QGraphicsDropShadowEffect(ui->RzLabel1);
    raised->setOffset(1, 1);
    raised->setBlurRadius(0);
    raised->setColor(Qt::white);
    ui->RzLabel1->setGraphicsEffect(raised);
    for (QWidget* w : {static_cast<QWidget*>(ui->labSource), static_cast<QWidget*>(ui->labDest),
                       static_cast<QWidget*>(ui->labProgress)})
        SetBold(w);
    ui->btTransfer->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui->btClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    connect(ui->txtSource, &TButtonEdit::ButtonClick, this, &TfrmMovendel::txtSourceButtonClick);
    connect(ui->txtDest, &TButtonEdit::ButtonClick, this, &TfrmMovendel::txtDestButtonClick);
    connect(ui->btTransfer, &QPushButton::clicked, this, &TfrmMovendel::btTransferClick);
    connect(ui->btClose, &QPushButton::clicked, this, &TfrmMovendel::btCloseClick);

    // The size is settled before centring, because the centring reads rect().
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    ui->txtSource->setFocus();
}

TfrmMovendel::~TfrmMovendel()
{
    delete ui;
}

void TfrmMovendel::SetFileChooser(TFileChooser* chooser)
{
    chooser_ = chooser;
}

// ---------------------------------------------------------------------------------------
// File buttons

void TfrmMovendel::ChooseInto(QLineEdit* edit)
{
    // The real dialog is one instance shared by every window and used whenever no chooser has been
    // set.
    static TQtFileChooser realChooser;
    TFileChooser& chooser = chooser_ ? *chooser_ : realChooser;
    QString fileName;
    // Both buttons use the one dlgFile_, so an InitialDir set by the destination button also
    // applies to later source choices.
    if (!chooser.ChooseFile(this, {dlgFile_.Filter, dlgFile_.InitialDir}, fileName))
        return;
    const QFileInfo fi(fileName);
    // The check applies to whatever any chooser returns, including one set through SetFileChooser;
    // a folder or a missing path only raises a warning.
    if (fi.exists() && !fi.isDir())
        edit->setText(fileName);
    else
        ShowWarning(fileName + QStringLiteral(" does not exist!"));
}

void TfrmMovendel::txtSourceButtonClick()
{
    try {
        ChooseInto(ui->txtSource);
    } catch (const std::exception& e) {
        ShowWarning(QString::fromStdString(e.what()));
    }
}

void TfrmMovendel::txtDestButtonClick()
{
    try {
        // The Data folder beside the programs, or the user's own where a system install keeps it.
        const QString programs = programFolder_.isEmpty() ? platform::ProgramFolder() : programFolder_;
        QString data = QDir(programs).filePath(QStringLiteral("Data"));
        // For programs "/opt/kv" the dialog starts in "/opt/kv/Data"; failing that, in the folder
        // of ConfigurationFile(programs); if neither is a folder, the last InitialDir is kept.
        if (!QFileInfo(data).isDir())
            data = QFileInfo(ConfigurationFile(programs)).absolutePath();
        if (QFileInfo(data).isDir())
            dlgFile_.InitialDir = data;
        ChooseInto(ui->txtDest);
    } catch (const std::exception& e) {
        ShowWarning(QString::fromStdString(e.what()));
    }
}

void TfrmMovendel::btCloseClick()
{
    close();
}

// ---------------------------------------------------------------------------------------
// Transfer

void TfrmMovendel::btTransferClick()
{
    // The window takes no input while the transfer runs: the clicks that came meanwhile (a
    // double click) reach disabled buttons once it has ended, and do nothing.
    const QList<QPushButton*> buttons = {ui->btTransfer, ui->btClose};
    for (QPushButton* b : buttons) b->setEnabled(false);
    // The guard fires on every return from this slot, after any warning box has closed.
    const auto enable = qScopeGuard([&buttons] {
        QCoreApplication::processEvents();
        for (QPushButton* b : buttons) b->setEnabled(true);
    });
    try {
        Transfer();
    } catch (const std::exception& e) {
        ShowWarning(QString::fromStdString(e.what()));
    }
}

void TfrmMovendel::Transfer()
{
    // The id pairs begin empty for each transfer; the guard below empties them again on every
    // exit.
    OldListIds.clear();
    NewListIds.clear();
    const auto forgetIds = qScopeGuard([this] {
        OldListIds.clear();
        NewListIds.clear();
    });

    const QString source = ui->txtSource->text();
    const QString dest = ui->txtDest->text();
    std::unique_ptr<TDbController> sourceDb, destDb;
    std::unique_ptr<TSchedule> sourceSchedule, destSchedule;
    try {
        // The source is only read: it may be on read-only media or another user's.
        sourceDb = std::make_unique<TDbController>(source, OldDbPassword, TDbAccess::ReadOnly);
        sourceSchedule = TSchedule::CreateForFile(source, OldDbPassword, TDbAccess::ReadOnly);
    } catch (...) {
        // A controller that opened before the schedule failed is released here; nothing has yet
        // touched the destination or the agents.
        sourceDb.reset();
        ShowWarning(QString::fromLatin1(kOpenFailed));
        return;
    }

    QVector<platform::TClassWindow> closed;
    try {
        // closed is filled even when this throws, so the agents that did close are started again.
        CloseAgentsWriting(dest, closed);
    } catch (const KvError& e) {
        StartAgentsAgain(closed);  // nothing was written
        ShowWarning(e.message());
        return;
    }
    // Locals are destroyed in reverse order, so this runs when Transfer returns: after the files
    // are released below and after any warning box is dismissed.
    const auto restartAgents = qScopeGuard([&] { StartAgentsAgain(closed); });

    bool failed = false;
    try {
        // Each transfer shows its progress from the start.
        ui->bar->setValue(0);
        ShowStatus(QStringLiteral("Opening source configuration file..."));
        destSchedule = TSchedule::CreateForFile(dest, DbPassword);
        // Both on one connection, so that one transaction takes every write of the transfer.
        destDb = std::make_unique<TDbController>(*destSchedule, TDbShare::Connection);
        ShowStatus(QStringLiteral("Opening destination configuration file..."));
        // A bad colour throws here, before the transaction exists, and ends in the transfer-failed
        // warning.
        CheckSourceColours(*sourceDb, *sourceSchedule);
        {
            // The destination takes the whole transfer or nothing of it: a step that fails
            // leaves it as it was, and a transfer repeated then copies each list once.
            TDbTransaction whole(*destSchedule);
            // The random lists go first, because the wallpaper and schedule steps map their list
            // ids through the pairs recorded here.
            TransferRandomLists(*sourceDb, *destDb);
            ShowStatus(QStringLiteral("Transfering random list configuration data..."));
            TransferWallpaper(*sourceDb, *destDb);
            ShowStatus(QStringLiteral("Transfering wallpaper configuration data..."));
            TransferMusic(*sourceDb, *destDb);
            ShowStatus(QStringLiteral("Transfering music data..."));
            TransferOtherData(*sourceDb, *destDb);
            ShowStatus(QStringLiteral("Transfering other configuration data..."));
            // The controllers are released before the schedules are copied, while the transaction
            // on destSchedule stays open.
            sourceDb.reset();
            destDb.reset();
            TransferSchedules(*sourceSchedule, *destSchedule);
            whole.Commit();
        }
        ShowStatus(QStringLiteral("Transfering schedule configuration data..."));
        sourceSchedule.reset();
        destSchedule.reset();
        ShowStatus(QStringLiteral("Finished"));
        ui->bar->setValue(100);
    } catch (...) {
        // Any exception from any step is caught here, so the warning waits until the files have
        // been released.
        failed = true;
    }
    // Release the files before the box waits for the user.
    sourceDb.reset();
    destDb.reset();
    sourceSchedule.reset();
    destSchedule.reset();
    if (failed)
        ShowWarning(QString::fromLatin1(kTransferFailed));
}

void TfrmMovendel::CloseAgentsWriting(const QString& dest, QVector<platform::TClassWindow>& closed)
{
    const QVector<platform::TClassWindow> agents = AgentsWriting(dest);
    // A close request is posted to each agent first; the loop below only watches for their windows
    // to vanish.
    for (const platform::TClassWindow& agent : agents) platform::PostMessageToWindow(agent, WM_CLOSEAGENT);
    // closed is rebuilt on each call, so it always lists the agents gone at the last check. With
    // no agents the first check succeeds at once.
    const auto allClosed = [&] {
        closed.clear();
        for (const platform::TClassWindow& agent : agents)
            if (!platform::WindowExists(agent))
                closed << agent;
        return closed.size() == agents.size();
    };
    // The agents ask first about what their open windows hold unsaved.
    const QDeadlineTimer deadline(30000);
    bool done = allClosed();
    // The windows are polled every 100 ms for up to 30 seconds, blocking this thread meanwhile.
    for (; !done && !deadline.hasExpired(); done = allClosed()) QThread::msleep(100);
    if (!done)
        throw KvError(QStringLiteral("Tovra-Agent is still running: close it, then transfer again."));
}

QVector<platform::TClassWindow> TfrmMovendel::AgentsWriting(const QString& dest)
{
    QVector<platform::TClassWindow> agents;
    // The canonical path is empty when dest does not exist, so nothing is closed for a missing
    // file; comparing canonical paths makes relative paths and symbolic links to the same file
    // match.
    const QString file = QFileInfo(dest).canonicalFilePath();
    if (file.isEmpty())
        return agents;
    for (const platform::TClassWindow& agent : platform::FindWindowsOnAllDisplays(AgentWindowClass)) {
        const QString folder = QFileInfo(agent.program).absolutePath();
        // An agent with no known program is skipped: it has no folder to test and nothing to
        // restart.
        if (!agent.program.isEmpty() &&
            QFileInfo(ConfigurationFileOf(folder, agent.environment)).canonicalFilePath() == file)
            agents << agent;
    }
    return agents;
}

void TfrmMovendel::StartAgentsAgain(const QVector<platform::TClassWindow>& closed)
{
    for (const platform::TClassWindow& agent : closed)
        platform::Launcher().StartDetachedIn(agent.program, {}, agent.environment);
}

void TfrmMovendel::ShowStatus(const QString& text)
{
    ui->labStatus->setText(text);
    // No event loop runs during the transfer, so repaint() paints at once where update() would
    // wait.
    ui->labStatus->repaint();
    // Each step adds 10, capped at the maximum.
    ui->bar->setValue(std::min(ui->bar->maximum(), ui->bar->value() + 10));
    ui->bar->repaint();
    // The default pause sleeps the GUI thread for the given time.
    pause_(100);
}

int64_t TfrmMovendel::MapListId(int64_t oldId) const
{
    // The ids are kept as decimal texts, so the lookup compares texts and the first match wins.
    // With Old ["4", "9"] and New ["12", "13"], 9 maps to 13, and 5 throws, which fails the
    // transfer.
    const int k = OldListIds.indexOf(QString::number(oldId));
    if (k < 0)
        throw KvError(QStringLiteral("List index out of bounds (-1)"));
    return NewListIds[k].toLongLong();
}

void TfrmMovendel::CheckSourceColours(TDbController& source, TSchedule& schedules)
{
    // Before anything is written: a colour that cannot be read ends the transfer with the
    // destination as it was. A source that cannot be read this far fails in its own step.
    std::optional<TWallpaper> wallpaper;
    // A KvError leaves whatever was loaded before it; a source that cannot be read fails later in
    // its own step.
    try {
        wallpaper = source.LoadWallpaper();
        schedules.LoadSchedules();
    } catch (const KvError&) {
    }
    if (wallpaper)
        TakeColourText(wallpaper->BorderColor);
    for (TScheduleRecord& r : schedules.Items) {
        TakeColourText(r.Flash.flashbackground);
        TakeColourText(r.Picture.picbackground);
    }
    // Emptying Items keeps this check's copies from being added by TransferSchedules.
    schedules.Items.clear();  // the transfer loads them again
}

void TfrmMovendel::TransferRandomLists(TDbController& source, TDbController& dest)
{
    const QVector<TRLItem> lists = source.LoadRandomLists();
    for (const TRLItem& item : lists) {
        // The destination assigns the new id; the old and new ids are appended together, keeping
        // position k paired.
        const int32_t newId = dest.AddRandomList(item);
        OldListIds.append(QString::number(item.rlsId));
        NewListIds.append(QString::number(newId));
    }
}

void TfrmMovendel::TransferWallpaper(TDbController& source, TDbController& dest)
{
    TWallpaperRLs ids = source.LoadWallpaperRLs();
    // Every wallpaper list id is mapped to its copy's id before saving; an unknown id throws
    // inside the transaction.
    for (uint16_t& id : ids) id = uint16_t(MapListId(id));
    dest.SaveWallpaperRLs(ids);
    TWallpaper w = source.LoadWallpaper();
    // An empty border colour is saved as clBlack.
    TakeColourText(w.BorderColor);
    dest.SaveWallpaper(w);
}

void TfrmMovendel::TransferMusic(TDbController& source, TDbController& dest)
{
    dest.SaveMusicList(source.LoadMusicList());
}

void TfrmMovendel::TransferOtherData(TDbController& source, TDbController& dest)
{
    dest.SaveSearchFolders(source.LoadSearchFolders());
    dest.SavePreference(source.LoadPreference());
}

void TfrmMovendel::TransferSchedules(TSchedule& source, TSchedule& dest)
{
    // The schedules are loaded again here, because CheckSourceColours emptied them.
    source.LoadSchedules();
    QVector<TScheduleRecord> records = source.TakeList();
    for (TScheduleRecord& r : records) {
        // Every list id of a schedule is mapped to the id its copy received, and the colours are
        // filled in as in the check, before the record is added.
        for (int32_t& id : r.RLs) id = int32_t(MapListId(id));
        TakeColourText(r.Flash.flashbackground);
        TakeColourText(r.Picture.picbackground);
        dest.AddSchedule(r);
    }
}
