/*
 * Finds files of one kind under a folder and adds the ticked ones to a random list editor's file
 * list. SearchFolder walks a folder with readdir, optionally recursing into plain subfolders, and
 * reports each match and each subfolder it enters through callbacks. TfrmSearch runs it on a
 * worker thread. The worker hands batches into pending_ under mutex_ and queues Drain on the GUI
 * thread, which appends titles to the model and paths to Results at the same row. Folder history
 * is loaded from the database on show and saved on close. OK stops any search, then appends the
 * checked paths to the editor.
 */
#include "agent/dialogs/fSearch.h"
#include "platform/system/FindFile.h"

#include "agent/dialogs/fFlashRandomListEditor.h"
#include "agent/dialogs/fRandomListEditor.h"
#include "core/DbController.h"
#include "core/dlgLib.h"
#include "core/ioLib.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "platform/flash/FlashControl.h"
#include "platform/transition/PicShow.h"
#include "ui_fSearch.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <cstring>

// ---------------------------------------------------------------------------------------
// The search

namespace {

// Deleter that lets unique_ptr close the directory stream on every return path.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The extensions of a kind, in lower case, as GetFileKind knows them.
const std::vector<QByteArray>& KindExtensions(uint8_t kind)
{
    // Any other kind gets the empty list; no name then passes HasKindExtension, so that search
    // finds nothing.
    static const std::vector<QByteArray> none, savers{"scr"}, flash{"swf"}, pictures{"jpg", "jpeg", "bmp", "gif"};
    switch (kind) {
        case fkScreenSaver:
            return savers;
        case fkFlash:
            return flash;
        case fkPicture:
            return pictures;
        default:
            return none;
    }
}

// The name's extension is one of the kind's (checked on the raw name, before any decoding).
bool HasKindExtension(const char* name, size_t length, const std::vector<QByteArray>& extensions)
{
    // Worked example: "a.b.JPG" with length 7 has its last dot at index 3, giving n = 7 - 3 - 1 =
    // 3 bytes, and the comparison ignores case, so it matches "jpg". A name ending in a dot has n
    // = 0 and matches nothing.
    const char* dot = static_cast<const char*>(memrchr(name, '.', length));
    if (!dot)
        return false;
    const size_t n = size_t(name + length - dot - 1);
    for (const QByteArray& ext : extensions)
        if (size_t(ext.size()) == n && strncasecmp(dot + 1, ext.constData(), n) == 0)
            return true;
    return false;
}

bool IsKindName(const QString& name, uint8_t kind)
{
    // GetFileKind on the decoded name has the final say; a screen saver named tovrasaver.scr, in
    // any letter case, is never listed.
    if (GetFileKind(name) != kind)
        return false;
    return kind != fkScreenSaver || name.compare(QLatin1String("tovrasaver.scr"), Qt::CaseInsensitive) != 0;
}

// A plain folder: a folder itself (not a link), not hidden, writable by someone.
bool IsPlainFolder(const QByteArray& path, unsigned char type)
{
    // DT_UNKNOWN falls through to lstat, because not every file system fills d_type. lstat does
    // not follow links, so a link to a folder is rejected, and a folder with no write bit set at
    // all is skipped.
    if (type != DT_DIR && type != DT_UNKNOWN)
        return false;
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

QString TitleOf(const QString& path, const QString& name, unsigned char type, const QLocale& locale)
{
    // A regular file that is not a screen saver is titled by its name; the rest as the lists
    // title their entries.
    const QString title = (type == DT_REG && GetFileKind(name) != fkScreenSaver) ? name : ItemTitle(path);
    // Titles are upper-cased using the user's locale.
    return locale.toUpper(title);
}

}  // namespace

void SearchFolder(const QString& folder, bool recurse, uint8_t kind, const std::atomic<bool>& stop,
                  const std::function<void(TFoundFile&&)>& found, const std::function<void(const QString&)>& entering)
{
    // Names are passed to the system in the local file name encoding. folder always ends with a
    // slash, so folder + name forms the full path.
    const QByteArray encoded = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(encoded.constData()));
    if (!dir)
        return;
    const std::vector<QByteArray>& extensions = KindExtensions(kind);
    const QLocale locale;
    QStringList subFolders;
    while (const dirent* entry = readdir(dir.get())) {
        const char* raw = entry->d_name;
        // Skips "." and "..".
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (!platform::FileNameRoundTrips(raw, strlen(raw)))
            continue;  // no text names it: it could never be opened from the list
        // Hidden entries are never descended into. Subfolders are collected now and searched only
        // after this stream is closed, so at most one directory handle is open at a time.
        if (recurse && raw[0] != '.' && IsPlainFolder(encoded + raw, entry->d_type))
            subFolders << QFile::decodeName(raw);
        // The extension is tested on the raw bytes first, so most entries are rejected without
        // decoding a QString.
        if (!HasKindExtension(raw, strlen(raw), extensions))
            continue;
        const QString name = QFile::decodeName(raw);
        if (IsKindName(name, kind)) {
            const QString path = folder + name;
            found(TFoundFile{path, TitleOf(path, name, entry->d_type, locale)});
        }
    }
    dir.reset();
    // stop is checked only between subfolders, not while a folder's entries are read, so a stop
    // takes effect at the next subfolder.
    for (const QString& sub : std::as_const(subFolders)) {
        if (stop)
            return;
        const QString next = folder + sub + QLatin1Char('/');
        if (entering)
            entering(next);
        SearchFolder(next, recurse, kind, stop, found, entering);
    }
}

// ---------------------------------------------------------------------------------------
// The result rows

void TFoundListModel::Append(const QStringList& titles)
{
    // An empty batch adds no rows and emits no signals.
    if (titles.isEmpty())
        return;
    const int first = int(titles_.size());
    // Worked example: with 3 rows present, appending 2 announces rows 3 to 4.
    beginInsertRows({}, first, first + int(titles.size()) - 1);
    titles_ << titles;
    // checked_ keeps the same length as titles_, and new rows start unchecked.
    checked_.resize(size_t(titles_.size()), 0);
    endInsertRows();
}

void TFoundListModel::Clear()
{
    beginResetModel();
    titles_.clear();
    checked_.clear();
    endResetModel();
}

void TFoundListModel::SetChecked(int row, bool on)
{
    // row must be a valid row index.
    checked_[size_t(row)] = on;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void TFoundListModel::SetAllChecked(bool on)
{
    // Stores 1 or 0 for every row, then signals one change covering the whole range.
    std::fill(checked_.begin(), checked_.end(), char(on));
    if (!titles_.isEmpty())
        emit dataChanged(index(0), index(int(titles_.size()) - 1), {Qt::CheckStateRole});
}

int TFoundListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant TFoundListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= titles_.size())
        return {};
    if (role == Qt::DisplayRole)
        return titles_[index.row()];
    if (role == Qt::CheckStateRole)
        return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TFoundListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    // Any value other than Checked unticks the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TFoundListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------
// The dialog

TfrmSearch::TfrmSearch(TfrmRandomListEditor& editor, QWidget* parent)
    : QDialog(parent), Target(&editor.Files), Kind(editor.Kind), ui(new Ui::frmSearch), editor_(editor)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont bold = ui->labSearchTitle->font();
    bold.setBold(true);
    ui->labSearchTitle->setFont(bold);
    ui->btSelectFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->btSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    ui->btStop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    ui->btOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->btCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ssStatus = new QLabel(ui->statusBar);
    ssStatus->setObjectName(QStringLiteral("ssStatus"));
    ssInfo = new QLabel(ui->statusBar);
    ssInfo->setObjectName(QStringLiteral("ssInfo"));
    for (QLabel* pane : {ssStatus, ssInfo}) pane->setProperty(KindProperty, "None");
    ui->statusBar->addWidget(ssStatus, 3);
    ui->statusBar->addWidget(ssInfo, 1);
    // The preview pane starts closed; the user drags it open.
    ui->splSearch->setStretchFactor(0, 1);
    // SetPreviewOpen(false) gives the pane width 0.
    ui->splSearch->setCollapsible(1, true);
    SetPreviewOpen(false);

    auto* previewLayout = new QVBoxLayout(ui->palPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // Only flash and picture kinds get a preview widget. Screen savers preview through the pane's
    // window id in lsSearchClick.
    if (Kind == fkFlash) {
        Guarded([&] { flash_ = platform::CreateFlashControl(ui->palPreview); });  // else no preview
        Flash = flash_.get();
        if (Flash)
            Flash->SetScaleMode(0);
        // Only a flash control that is a QWidget is placed in the layout.
        if (auto* w = dynamic_cast<QWidget*>(Flash))
            previewLayout->addWidget(w);
    } else if (Kind == fkPicture) {
        PicShow = new TPicShow(ui->palPreview);
        PicShow->SetStretch(true);
        PicShow->SetStretchFine(true);
        previewLayout->addWidget(PicShow);
    }

    const auto bind = [this](QPushButton* button, void (TfrmSearch::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->btSelectFolder, &TfrmSearch::btSelectFolderClick);
    bind(ui->btSearch, &TfrmSearch::btSearchClick);
    bind(ui->btStop, &TfrmSearch::btStopClick);
    bind(ui->btCheck, &TfrmSearch::btCheckClick);
    connect(ui->btOK, &QPushButton::clicked, this, [this] {
        // accept runs after this Guarded call returns.
        Guarded([this] { btOKClick(); });
        accept();
    });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->lsSearch->setModel(&found_);
    connect(ui->lsSearch, &QListView::clicked, this, [this] { Guarded([this] { lsSearchClick(); }); });
    connect(ui->cboxFolder, qOverload<int>(&QComboBox::activated), this,
            [this] { ui->cboxFolder->setToolTip(ui->cboxFolder->currentText()); });
}

TfrmSearch::~TfrmSearch()
{
    // The worker uses this object's members, so it is stopped and joined before ui is deleted.
    EndSearch();
    delete ui;
}

void TfrmSearch::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfrmSearch::FormShow()
{
    TranslateForm(CurrentLanguage, this);
    ssStatus->setText(m_SearchStandby);
    LoadFolderHistory();
}

bool TfrmSearch::PreviewOpen() const
{
    // The pane counts as open while its splitter size is above 0.
    return ui->splSearch->sizes().value(1) > 0;
}

void TfrmSearch::SetPreviewOpen(bool open)
{
    // Worked example: a splitter 300 wide is treated as 400, so open gives sizes 217 and 183, and
    // closed gives 400 and 0.
    const int total = std::max(ui->splSearch->width(), 400);
    ui->splSearch->setSizes(open ? QList<int>{total - 183, 183} : QList<int>{total, 0});
}

// ---------------------------------------------------------------------------------------
// Folder history

void TfrmSearch::LoadFolderHistory()
{
    ui->cboxFolder->clear();
    QStringList folders;
    {
        TDbController db;
        folders = db.LoadSearchFolders();
    }
    // At most SearchFoldersStored folders are shown, and the first empty entry ends the list.
    for (int i = 0; i < folders.size() && i < SearchFoldersStored; ++i) {
        if (folders[i].isEmpty())
            break;
        ui->cboxFolder->addItem(folders[i]);
    }
    // The most recent folder is selected, or none when the history is empty.
    ui->cboxFolder->setCurrentIndex(ui->cboxFolder->count() > 0 ? 0 : -1);
}

void TfrmSearch::btSelectFolderClick()
{
    if (const std::optional<QString> folder = FileDialogs().SelectFolder(this, QString()))
        AddFolderToHistory(*folder);
}

void TfrmSearch::AddFolderToHistory(QString folder)
{
    // A trailing slash is added, so "/a" and "/a/" count as the same folder.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QComboBox* box = ui->cboxFolder;
    // Exactly: "/Pics/" and "/pics/" are two folders here.
    const int pos = box->findText(folder, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A folder found lower down is moved to the top; one already at the top stays put.
    if (pos > 0)
        box->removeItem(pos);
    if (pos != 0) {
        // A new folder is inserted at the top, and the box is then cut back to SearchHistoryShown
        // entries.
        box->insertItem(0, folder);
        while (box->count() > SearchHistoryShown) box->removeItem(SearchHistoryShown);
    }
    box->setCurrentIndex(0);
    box->setEditText(folder);
}

// ---------------------------------------------------------------------------------------
// Searching

void TfrmSearch::btSearchClick()
{
    // While a search runs, another click does nothing.
    if (Searching())
        return;
    Stopped = false;
    QString folder = ui->cboxFolder->currentText();
    if (folder.isEmpty()) {
        ssStatus->setText(m_NoFolder);
        return;
    }
    // A relative folder is taken from the working folder: the list keeps whole paths.
    folder = QDir(folder).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Both are cleared together, so row i of the model stays paired with Results[i].
    found_.Clear();
    Results.clear();
    const bool recurse = ui->chkSubFolder->isChecked();
    // The first Check click after a search ticks every row.
    CheckAllNext = true;
    ui->btSearch->hide();
    ui->btStop->show();
    ssInfo->clear();

    stop_ = false;
    workerDone_ = false;
    const uint8_t kind = Kind;
    // The folder, recurse flag and kind are captured by value, so the worker never reads the
    // widgets.
    worker_ = std::thread([this, folder, recurse, kind] {
        const auto post = [this] {
            // One drain at a time is queued; it takes everything found until it runs.
            if (!drainPosted_) {
                drainPosted_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { Drain(); }, Qt::QueuedConnection);
            }
        };
        // Files go over in small batches, at the latest when the next folder starts.
        std::vector<TFoundFile> batch;
        const auto hand = [&](const QString* sub) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::move(batch.begin(), batch.end(), std::back_inserter(pending_));
            batch.clear();
            if (sub)
                pendingFolder_ = *sub;
            post();
        };
        // Entering a subfolder hands over the pending batch together with the folder's path, so
        // the status shows the folder being searched.
        SearchFolder(
            folder, recurse, kind, stop_,
            [&](TFoundFile&& file) {
                batch.push_back(std::move(file));
                // Worked example: the 256th match flushes the batch without waiting for the next
                // folder.
                if (batch.size() >= 256)
                    hand(nullptr);
            },
            [&](const QString& sub) { hand(&sub); });
        // Hands over the last, partial batch.
        hand(nullptr);
        std::lock_guard<std::mutex> lock(mutex_);
        // done is set under the lock after the final batch, so a Drain that sees done also takes
        // every file found.
        workerDone_ = true;
        post();
    });
}

void TfrmSearch::Drain()
{
    std::vector<TFoundFile> found;
    QString folder;
    bool done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes all pending results under the lock and does the GUI work after releasing it.
        found.swap(pending_);
        folder.swap(pendingFolder_);
        // Cleared under the lock, so the worker queues a fresh drain for anything found later.
        drainPosted_ = false;
        done = workerDone_;
    }
    // Folder names are shown only while the search is still running.
    if (!folder.isEmpty() && !done)
        ssStatus->setText(folder);
    if (!found.empty()) {
        QStringList titles;
        titles.reserve(qsizetype(found.size()));
        for (TFoundFile& f : found) {
            titles << std::move(f.Title);
            Results << std::move(f.Path);
        }
        found_.Append(titles);
    }
    // FinishSearch joins the worker, so the Drain it makes itself no longer sees a joinable thread
    // and does not finish twice.
    if (done && worker_.joinable())
        FinishSearch();
}

void TfrmSearch::FinishSearch()
{
    // Joins first, then drains again to collect anything handed over after the last queued Drain
    // ran.
    if (worker_.joinable())
        worker_.join();
    Drain();
    ssStatus->setText(m_SearchFinish);
    ssInfo->setText(FormatMessage(m_Found, {QString::number(Results.size())}));
    ui->btSearch->show();
    ui->btStop->hide();
    emit searchFinished();
}

void TfrmSearch::btStopClick()
{
    // stop_ tells the worker to quit. FinishSearch then blocks until the worker reaches its next
    // check between subfolders.
    Stopped = true;
    ui->btSearch->show();
    ui->btStop->hide();
    stop_ = true;
    if (worker_.joinable())
        FinishSearch();
}

void TfrmSearch::EndSearch()
{
    // Stops and joins without draining or updating the view; used when closing.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool TfrmSearch::WaitForSearch(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Pumps events so that queued Drains can run and finish the search. Returns whether the search
    // ended before the deadline.
    while (Searching() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !Searching();
}

// ---------------------------------------------------------------------------------------
// Results

void TfrmSearch::btCheckClick()
{
    // With no rows, CheckAllNext is left unchanged.
    if (found_.rowCount() == 0)
        return;
    found_.SetAllChecked(CheckAllNext);
    CheckAllNext = !CheckAllNext;
}

void TfrmSearch::lsSearchClick()
{
    // Rows of the model and entries of Results share one index.
    const int row = ui->lsSearch->currentIndex().row();
    if (row < 0 || row >= Results.size())
        return;
    const QString& path = Results[row];
    if (!FileExists(path))
        return;
    switch (GetFileKind(path)) {
        case fkScreenSaver:
            // With the pane closed, the empty path stops the saver preview.
            ShowSaverPreview(PreviewOpen() ? path : QString(), ui->palPreview->winId());
            break;
        case fkFlash:
            if (Flash)
                FlashPreview(path, Flash, PreviewOpen());
            break;
        case fkPicture:
            if (PicShow)
                PicturePreview(path, PicShow);
            break;
        default:
            break;
    }
}

void TfrmSearch::btOKClick()
{
    // Stopping first keeps Results from growing during the copy.
    if (Searching())
        btStopClick();
    if (found_.rowCount() == 0)
        return;
    // Checked paths are appended to the editor's Files in row order, after what it already holds.
    for (int i = 0; i < found_.rowCount() && i < Results.size(); ++i)
        if (found_.IsChecked(i))
            Target->append(Results[i]);
    editor_.RefreshFileList();
}

// ---------------------------------------------------------------------------------------
// Closing

void TfrmSearch::done(int result)
{
    // A running search is stopped first: nothing may write into the dialog after it closes.
    EndSearch();
    // closed_ makes FormClose run only once, however often done is called.
    if (!closed_) {
        closed_ = true;
        Guarded([this] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmSearch::FormClose()
{
    // winId would create a native window, so the saver preview is cleared only when the pane
    // already has one.
    if (Kind == fkScreenSaver && ui->palPreview->testAttribute(Qt::WA_WState_Created))
        ShowSaverPreview(QString(), ui->palPreview->winId());
    if (Flash && Flash->Playing())
        Flash->Stop();
    if (PicShow)
        PicShow->Stop();
    QStringList folders;
    // Up to SearchFoldersStored folders are saved, padded with empty strings to
    // SearchFoldersCount; LoadFolderHistory stops at the first empty one.
    for (int i = 0; i < ui->cboxFolder->count() && i < SearchFoldersStored; ++i) folders << ui->cboxFolder->itemText(i);
    while (folders.size() < SearchFoldersCount) folders << QString();
    TDbController db;
    db.SaveSearchFolders(folders);
}

void SearchFiles(TfrmRandomListEditor& editor)
{
    // The editor is both the parent and the list the results go into.
    TfrmSearch dialog(editor, &editor);
    dialog.exec();
}
