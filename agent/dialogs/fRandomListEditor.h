#pragma once
// The random list editor: the modal window in which the user builds one random list (its
// name, description and entries: full paths of files of the list's kind, or folders). The
// base form holds all of the editing; the three kinds (screen savers, Flash movies, pictures)
// derive from it, fix Kind and add their preview in palPreview.
#include "core/DbController.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

namespace Ui {
class frmRandomListEditor;
}
class QLabel;
class QMenu;
class QModelIndex;
class QItemSelection;

// The rows of the editor's file list: one per entry, in order. Titles, type names and icons
// are worked out when a row is first drawn, so that long lists show at once.
class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colIcon, colName, colType, colPath, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the first count entries; names are file titles in upper case, or the paths.
    void Reset(const QStringList& entries, int count, bool fileNames);
    void Clear() { Reset({}, 0, true); }
    const QString& Path(int row) const { return rows_[row].path; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Header captions, as the translation sets them.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    struct Row {
        QString path;
        mutable QString name;
        mutable QString type;
        mutable bool known = false;
    };
    void Work(const Row& row) const;

    QVector<Row> rows_;
    bool fileNames_ = true;
    QStringList captions_{QString(), QStringLiteral("Name"), QStringLiteral("Type"), QString()};
};

class TfrmRandomListEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRandomListEditor(QWidget* parent = nullptr);
    ~TfrmRandomListEditor() override;

    // ---- Set by the random list panel before it shows the editor ----
    // The main window's random lists, which Save updates (not owned).
    QVector<TRLItem>* RandomLists = nullptr;
    // Runs after a save changed RandomLists (the panel rebuilds its view).
    std::function<void()> OnSaved;

    bool Changed = false;
    QStringList Files;
    uint8_t Kind = 0;
    int32_t ListId = 0;
    uint8_t Mode = 1;  // 1 a new list, 2 an existing one

    Ui::frmRandomListEditor* ui;
    QMenu* mnuAddItems = nullptr;
    QMenu* mnuList = nullptr;
    QAction* mnuConfig = nullptr;
    QLabel* ssTotal = nullptr;
    QLabel* ssFileDate = nullptr;
    QLabel* ssFileName = nullptr;
    QLabel* ssFileGlyph = nullptr;  // the icon beside ssFileName
    QLabel* ssDimension = nullptr;

    void ClearEditor();
    // Rebuilds the view from Files, checks each entry, shows the totals and marks the editor
    // changed; an entry that is neither of Kind nor an existing folder ends it with a warning.
    void RefreshFileList();
    void SetChangedValue(bool value);
    bool ExchangeItems(int a, int b);
    // The rows selected, top to bottom.
    QVector<int> SelectedRows() const;
    // File names (true) or full paths in the Name column.
    bool ViewFileName() const;
    TFileListModel& FileList() { return model_; }

    void actAddFromFileExecute();
    void actAddFromDirExecute();
    void actFromSearchExecute();
    void actDeleteExecute();
    void actMoveupExecute();
    void actMovedownExecute();
    void actClearExecute();
    // Save and close; stays open when the name or the list is empty.
    void actSaveExecute();
    void actPropertiesExecute();
    void actViewNameExecute();
    void actConfigExecute();

    // Every close (Save, Cancel, Escape, the close box) passes here: with changes, the user is
    // asked first; the preview ends only once the close is allowed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    // The kind sets Kind, then calls the base show steps.
    virtual void FormShow();
    // A row became selected: the status panes, then the kind's preview.
    virtual void lsFilesSelectItem(int row);
    // The editor is closing: the kinds end their preview.
    virtual void FormClose() {}
    // The existing file of row i, or empty for a folder, a missing file or no row.
    QString PreviewFile(int row) const;

private:
    // Save steps 1 to 6; true when the list was stored.
    bool SaveList();
    bool FormCloseQuery();
    void BuildMenus();
    void OnSelectionChanged(const QItemSelection& selected);

    TFileListModel model_;
    bool viewFileName_ = true;
};
