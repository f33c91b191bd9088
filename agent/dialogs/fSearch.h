#pragma once
// The file search dialog: finds the files of one kind (screen savers, Flash movies or
// pictures) in a folder and, optionally, below it; the user previews them, ticks some, and OK
// appends the ticked ones to the random list editor of that kind. It keeps the history of
// search folders in the configuration store.
//
// The search runs on a thread of its own; found files reach the list while it runs, and Stop
// or a close ends it at once.
#include <QAbstractListModel>
#include <QDialog>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Ui {
class frmSearch;
}
class IShockwaveFlash;
class QLabel;
class TPicShow;
class TfrmRandomListEditor;

// Most folders the history box holds while the dialog is open.
constexpr int SearchHistoryShown = 20;

// One file found: its full path and its row text.
struct TFoundFile {
    QString Path;
    QString Title;  // the entry's title in upper case
};

// Appends to found the files of kind in folder (which ends in "/") and, with recurse, in its
// plain sub-folders (not hidden, not read-only, not links), depth first, a folder's own files
// before those of its sub-folders. Ends soon after stop is set, keeping what it found. Calls
// entering with each sub-folder before searching it. A screen-saver search never takes a file
// named "tovrasaver.scr" (in any case).
void SearchFolder(const QString& folder, bool recurse, uint8_t kind, const std::atomic<bool>& stop,
                  const std::function<void(TFoundFile&&)>& found,
                  const std::function<void(const QString&)>& entering = {});

// The result rows: each a title with a tick box. Rows are appended in batches while a search
// runs, so the list stays quick however many files are found.
class TFoundListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void Append(const QStringList& titles);
    void Clear();
    const QString& Title(int row) const { return titles_[row]; }
    bool IsChecked(int row) const { return checked_[size_t(row)] != 0; }
    void SetChecked(int row, bool on);
    void SetAllChecked(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList titles_;
    std::vector<char> checked_;
};

class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    TfrmSearch(TfrmRandomListEditor& editor, QWidget* parent = nullptr);
    ~TfrmSearch() override;

    QStringList* Target;  // the editor's entries, which OK appends to (not owned)
    uint8_t Kind;
    bool Stopped = false;
    QStringList Results;  // entry i belongs to result row i
    bool CheckAllNext = true;
    TPicShow* PicShow = nullptr;
    IShockwaveFlash* Flash = nullptr;

    Ui::frmSearch* ui;
    TFoundListModel& Found() { return found_; }
    QLabel* ssStatus = nullptr;
    QLabel* ssInfo = nullptr;

    void LoadFolderHistory();
    void btSelectFolderClick();
    // Puts a folder at the top of the history (as the folder button does).
    void AddFolderToHistory(QString folder);
    void btSearchClick();
    void btStopClick();
    void btCheckClick();
    void lsSearchClick();
    void btOKClick();
    bool Searching() const { return worker_.joinable(); }
    // Waits for the running search to end (tests); true when it ended within ms.
    bool WaitForSearch(int ms);
    // True when the preview pane is open.
    bool PreviewOpen() const;
    void SetPreviewOpen(bool open);

    void done(int result) override;

signals:
    void searchFinished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void FormClose();
    void Drain();
    void FinishSearch();
    void EndSearch();

    TfrmRandomListEditor& editor_;
    TFoundListModel found_;
    std::unique_ptr<IShockwaveFlash> flash_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> workerDone_{false};
    std::mutex mutex_;
    std::vector<TFoundFile> pending_;
    QString pendingFolder_;
    bool drainPosted_ = false;  // guarded by mutex_
    bool closed_ = false;
};

// Opens a search dialog for the editor's kind; OK appends the ticked files to the editor and
// refreshes it.
void SearchFiles(TfrmRandomListEditor& editor);
