/*
 * Implements the random list editor. Files is the single list of entries: each command edits it
 * and then calls RefreshFileList. RefreshFileList rebuilds TFileListModel from Files, stopping at
 * the first entry that is neither of Kind nor an existing folder. The model works out titles and
 * type names lazily, per row, when the view first asks for them. Selection changes feed the status
 * panes and the derived editors' preview through lsFilesSelectItem. Save writes a TRLItem to the
 * database and to the panel's list. Every close goes through done, which asks about unsaved
 * changes before FormClose ends the preview.
 */
#include "agent/dialogs/fRandomListEditor.h"

#include "agent/dialogs/fSearch.h"
#include "agent/widgets/ListMoves.h"
#include "agent/widgets/MenuItem.h"
#include "core/dlgLib.h"
#include "core/formatLib.h"
#include "core/ioLib.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "platform/system/Launcher.h"
#include "ui_fRandomListEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QShowEvent>
#include <algorithm>

namespace {

// Upper case of the letters a to z only, as list titles are shown.
QString AsciiUpper(QString text)
{
    // Example: "photo_é.jpg" becomes "PHOTO_é.JPG". Letters outside a to z keep their case, unlike
    // with QString::toUpper.
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The file list's rows

void TFileListModel::Reset(const QStringList& entries, int count, bool fileNames)
{
    // A model reset, not row inserts, so the view drops every cached row in one step.
    beginResetModel();
    fileNames_ = fileNames;
    rows_.clear();
    rows_.reserve(count);
    // Only the first count entries become rows, so count must not exceed entries.size(). Name and
    // type stay empty until Work fills them.
    for (int i = 0; i < count; ++i) rows_.append(Row{entries[i], {}, {}, false});
    endResetModel();
}

int TFileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

void TFileListModel::Work(const Row& row) const
{
    // known makes the work run at most once per row until the next Reset.
    if (row.known)
        return;
    // In file-name view a folder shows its full path and a file its upper-cased title. In path
    // view every row shows its path.
    row.name = fileNames_ ? (FolderExists(row.path) ? row.path : AsciiUpper(ItemTitle(row.path))) : row.path;
    row.type = ShellTypeName(row.path);
    row.known = true;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const
{
    // A row past the end yields nothing.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    // The icon is looked up on every draw, not cached with the row.
    if (role == Qt::DecorationRole && index.column() == colIcon)
        return FileIcon(row.path);
    // The tooltip shows the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
        case colName:
            Work(row);
            return row.name;
        case colType:
            Work(row);
            return row.type;
        // The hidden path column needs no work.
        case colPath:
            return row.path;
        default:
            return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Captions come from captions_, which setHeaderData fills when the form is translated. The
    // icon and path headers start empty.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TFileListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Only horizontal edit-role captions within the four columns are stored; anything else is
    // refused.
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= ColumnCount)
        return false;
    captions_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// ---------------------------------------------------------------------------------------
// Creation

TfrmRandomListEditor::TfrmRandomListEditor(QWidget* parent) : QDialog(parent), ui(new Ui::frmRandomListEditor)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont bold = ui->labTitle->font();
    bold.setBold(true);
    ui->labTitle->setFont(bold);

    // The model is a member of the editor, not owned by the view.
    ui->lsFiles->setModel(&model_);
    QHeaderView* header = ui->lsFiles->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The icon column is fixed at 20 pixels, Name takes the spare width, and Type starts at 140
    // and can be dragged. The path column stays in the model but is hidden.
    header->setSectionResizeMode(TFileListModel::colIcon, QHeaderView::Fixed);
    header->resizeSection(TFileListModel::colIcon, 20);
    header->setSectionResizeMode(TFileListModel::colName, QHeaderView::Stretch);
    header->setSectionResizeMode(TFileListModel::colType, QHeaderView::Interactive);
    header->resizeSection(TFileListModel::colType, 140);
    ui->lsFiles->setColumnHidden(TFileListModel::colPath, true);
    // The list widget carries the Delete action, so the action's shortcut, if it has one, can
    // reach it from the list.
    ui->lsFiles->addAction(ui->actDelete);
    // Only newly selected ranges are passed on, so a deselection leaves the panes showing the last
    // previewed row.
    connect(ui->lsFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { Guarded([&] { OnSelectionChanged(selected); }); });
    connect(ui->lsFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuList->popup(ui->lsFiles->viewport()->mapToGlobal(pos)); });

    ssTotal = new QLabel(ui->statusBar);
    ssTotal->setObjectName(QStringLiteral("ssTotal"));
    ssFileDate = new QLabel(ui->statusBar);
    ssFileDate->setObjectName(QStringLiteral("ssFileDate"));
    // The file-name pane: the row's icon, then its title.
    auto* namePane = new QWidget(ui->statusBar);
    auto* nameLayout = new QHBoxLayout(namePane);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(3);
    ssFileGlyph = new QLabel(namePane);
    ssFileGlyph->setObjectName(QStringLiteral("ssFileGlyph"));
    ssFileName = new QLabel(namePane);
    ssFileName->setObjectName(QStringLiteral("ssFileName"));
    nameLayout->addWidget(ssFileGlyph);
    nameLayout->addWidget(ssFileName, 1);
    ssDimension = new QLabel(ui->statusBar);
    ssDimension->setObjectName(QStringLiteral("ssDimension"));
    for (QLabel* pane : {ssTotal, ssFileDate, ssFileName, ssDimension}) pane->setProperty(KindProperty, "None");
    // The total pane shows zero files and zero size until the first refresh.
    ssTotal->setText(FormatMessage(m_LsRandomInfo, {QStringLiteral("0"), QStringLiteral("0.0MB")}));
    ui->statusBar->addWidget(ssTotal, 2);
    ui->statusBar->addWidget(ssFileDate, 2);
    ui->statusBar->addWidget(namePane, 3);
    ui->statusBar->addWidget(ssDimension, 1);

    BuildMenus();
    // bind wraps each action's member handler in Guarded, so every command handler runs inside the
    // same guard.
    const auto bind = [this](QAction* action, void (TfrmRandomListEditor::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->actAddFromFile, &TfrmRandomListEditor::actAddFromFileExecute);
    bind(ui->actAddFromDir, &TfrmRandomListEditor::actAddFromDirExecute);
    bind(ui->actFromSearch, &TfrmRandomListEditor::actFromSearchExecute);
    bind(ui->actDelete, &TfrmRandomListEditor::actDeleteExecute);
    bind(ui->actMoveup, &TfrmRandomListEditor::actMoveupExecute);
    bind(ui->actMovedown, &TfrmRandomListEditor::actMovedownExecute);
    bind(ui->actClear, &TfrmRandomListEditor::actClearExecute);
    bind(ui->actSave, &TfrmRandomListEditor::actSaveExecute);
    bind(ui->actProperties, &TfrmRandomListEditor::actPropertiesExecute);
    bind(ui->actViewName, &TfrmRandomListEditor::actViewNameExecute);
    // View Path shares the handler with View Name, because the toggle sets the checks of both
    // items.
    bind(ui->actViewPath, &TfrmRandomListEditor::actViewNameExecute);
    bind(ui->actConfig, &TfrmRandomListEditor::actConfigExecute);
    // Cancel closes through reject(), which asks first when there are changes.
    connect(ui->actCancel, &QAction::triggered, this, [this] { reject(); });

    // Each button copies its action's text and tips and triggers the action, so a button and its
    // menu item run the same handler. Enabled state is not shared, which is why SetChangedValue
    // enables btSave and actSave separately.
    const std::pair<QPushButton*, QAction*> buttons[] = {
        {ui->btDelete, ui->actDelete},     {ui->btClear, ui->actClear}, {ui->btMoveup, ui->actMoveup},
        {ui->btMovedown, ui->actMovedown}, {ui->btSave, ui->actSave},   {ui->btCancel, ui->actCancel},
    };
    for (const auto& [button, action] : buttons) {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setStatusTip(action->statusTip());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    // Add Items has no action of its own: its button only opens the menu.
    ui->btAddItems->setMenu(mnuAddItems);
    // Save is the only default button, so Enter saves. The others have autoDefault off, so focus
    // on them does not take Enter.
    ui->btSave->setDefault(true);
    ui->btSave->setAutoDefault(true);
    for (QPushButton* b : {ui->btAddItems, ui->btDelete, ui->btClear, ui->btMoveup, ui->btMovedown, ui->btCancel})
        b->setAutoDefault(false);
    ui->splMain->setStretchFactor(0, 1);
    ui->palRight->setStretchFactor(1, 1);
    // The name and description connections are made after this line, so this initial value is not
    // undone here. FormShow clears the flag again after its refresh.
    SetChangedValue(false);

    connect(ui->txtName, &QLineEdit::textChanged, this, [this] { SetChangedValue(true); });
    connect(ui->txtDesc, &QLineEdit::textChanged, this, [this] { SetChangedValue(true); });
}

TfrmRandomListEditor::~TfrmRandomListEditor()
{
    delete ui;
}

void TfrmRandomListEditor::BuildMenus()
{
    // mnuAddItems drops down from btAddItems. mnuList is the list's context menu and repeats the
    // add actions in a submenu.
    mnuAddItems = new QMenu(this);
    mnuAddItems->setObjectName(QStringLiteral("mnuAddItems"));
    mnuAddItems->setTitle(QStringLiteral("Add Items"));
    AddMenuItem(mnuAddItems, QStringLiteral("mnuAddFromFile"), ui->actAddFromFile);
    AddMenuItem(mnuAddItems, QStringLiteral("mnuAddFromDir"), ui->actAddFromDir);
    AddMenuItem(mnuAddItems, QStringLiteral("mnuAddFromSearch"), ui->actFromSearch);

    mnuList = new QMenu(this);
    mnuList->setObjectName(QStringLiteral("mnuList"));
    QMenu* add = mnuList->addMenu(QStringLiteral("Add Items"));
    add->setObjectName(QStringLiteral("mnuListAddItems"));
    add->addActions({ui->actAddFromFile, ui->actAddFromDir, ui->actFromSearch});
    mnuList->addSeparator();
    AddMenuItem(mnuList, QStringLiteral("mnuDelete"), ui->actDelete);
    AddMenuItem(mnuList, QStringLiteral("mnuClear"), ui->actClear);
    // Shown only by the screen saver editor.
    mnuConfig = AddMenuItem(mnuList, QStringLiteral("mnuConfig"), ui->actConfig);
    mnuConfig->setVisible(false);
    mnuList->addSeparator();
    AddMenuItem(mnuList, QStringLiteral("mnuMoveup"), ui->actMoveup);
    AddMenuItem(mnuList, QStringLiteral("mnuMovedown"), ui->actMovedown);
    mnuList->addSeparator();
    AddMenuItem(mnuList, QStringLiteral("mnuViewFileName"), ui->actViewName);
    AddMenuItem(mnuList, QStringLiteral("mnuViewFullPath"), ui->actViewPath);
    mnuList->addSeparator();
    AddMenuItem(mnuList, QStringLiteral("mnuProperties"), ui->actProperties);
}

// ---------------------------------------------------------------------------------------
// Showing and the list

void TfrmRandomListEditor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous shows, which come from the window system, do not rerun FormShow. Rerunning it
    // would refresh the list and clear the changed flag.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfrmRandomListEditor::FormShow()
{
    // Translation runs first, so the title label copies the translated window title.
    TranslateForm(CurrentLanguage, this);
    ui->labTitle->setText(windowTitle());
    // RefreshFileList marks the editor changed, and the next line undoes that, so opening a list
    // does not count as a change.
    RefreshFileList();
    SetChangedValue(false);
}

void TfrmRandomListEditor::ClearEditor()
{
    ui->txtName->clear();
    ui->txtDesc->clear();
    // Clearing Files and the model together keeps the rows and entries in step.
    Files.clear();
    model_.Clear();
    // Nothing of the last list's files shows in the next.
    for (QLabel* pane : {ssFileDate, ssFileName, ssDimension, ssFileGlyph}) pane->clear();
}

void TfrmRandomListEditor::SetChangedValue(bool value)
{
    Changed = value;
    ui->btSave->setEnabled(value);
    ui->actSave->setEnabled(value);
}

bool TfrmRandomListEditor::ViewFileName() const
{
    return viewFileName_;
}

void TfrmRandomListEditor::RefreshFileList()
{
    // The rows go in in one go: no input can reach the list while it is half built.
    model_.Clear();
    // total adds the size of each entry of Kind; folders add nothing.
    int64_t total = 0;
    int valid = 0;
    // valid counts the entries checked so far, and on any stop only those become rows.
    for (; valid < Files.size(); ++valid) {
        const QString& p = Files[valid];
        if (IsFileKind(p, Kind)) {
            try {
                total += FileSizeOf(p);
            } catch (...) {
                // A file that cannot be read ends the refresh: the rows before it stay.
                model_.Reset(Files, valid, ViewFileName());
                throw;
            }
        } else if (!FolderExists(p)) {
            // Example: with entries A.jpg, notes.txt and B.jpg and Kind pictures, only the A.jpg
            // row shows, with the warning. The totals and changed flag keep their old values, and
            // notes.txt and B.jpg stay in Files.
            model_.Reset(Files, valid, ViewFileName());
            ShowWarning(FormatMessage(m_NotValidRLFileItem, {FileKindName(Kind)}));
            return;
        }
    }
    model_.Reset(Files, valid, ViewFileName());
    // This line is reached only when every entry passed, so the count equals the rows shown.
    ssTotal->setText(FormatMessage(m_LsRandomInfo, {QString::number(Files.size()), SizeInKB(total)}));
    SetChangedValue(true);
}

bool TfrmRandomListEditor::ExchangeItems(int a, int b)
{
    // Exchanges two entries; the view changes only on the next refresh.
    return ExchangeListItems(Files, a, b);
}

QVector<int> TfrmRandomListEditor::SelectedRows() const
{
    return SelectedListRows(ui->lsFiles);
}

// ---------------------------------------------------------------------------------------
// Commands

void TfrmRandomListEditor::actAddFromFileExecute()
{
    // A kind with no filter offers no file dialog.
    const QString filter = FileKindFilter(Kind);
    if (filter.isEmpty())
        return;
    const std::optional<QStringList> chosen = FileDialogs().OpenFiles(this, QString(), filter);
    if (!chosen)
        return;
    // Screen savers for which IsOwnScreenSaver holds are left out. Duplicates are not checked, so
    // a file chosen twice is entered twice.
    for (const QString& path : *chosen)
        if (Kind != fkScreenSaver || !IsOwnScreenSaver(path))
            Files << path;
    RefreshFileList();
}

void TfrmRandomListEditor::actAddFromDirExecute()
{
    const std::optional<QString> folder = FileDialogs().SelectFolder(this, QString());
    if (!folder)
        return;
    // The folder goes in as one entry, not as its files.
    Files << *folder;
    RefreshFileList();
}

void TfrmRandomListEditor::actFromSearchExecute()
{
    SearchFiles(*this);
}

void TfrmRandomListEditor::actDeleteExecute()
{
    // By row: two entries that differ only in letter case are two files here.
    if (EditSelectedRows(ui->lsFiles, Files, RemoveRows<QStringList>))
        RefreshFileList();
}

void TfrmRandomListEditor::actMoveupExecute()
{
    // The list refreshes only when EditSelectedRows reports that it did something.
    if (EditSelectedRows(ui->lsFiles, Files, MoveRowsUp<QStringList>))
        RefreshFileList();
}

void TfrmRandomListEditor::actMovedownExecute()
{
    if (EditSelectedRows(ui->lsFiles, Files, MoveRowsDown<QStringList>))
        RefreshFileList();
}

void TfrmRandomListEditor::actClearExecute()
{
    // Unlike the other commands, this skips RefreshFileList, so the total pane keeps its last
    // figures.
    model_.Clear();
    Files.clear();
    SetChangedValue(true);
}

void TfrmRandomListEditor::actViewNameExecute()
{
    // Either item flips both (a checkable item has already flipped itself): one view or the other.
    viewFileName_ = !viewFileName_;
    ui->actViewName->setChecked(viewFileName_);
    ui->actViewPath->setChecked(!viewFileName_);
    // The refresh rebuilds the rows with the new view and marks the editor changed.
    RefreshFileList();
}

void TfrmRandomListEditor::actPropertiesExecute()
{
    const QVector<int> rows = SelectedRows();
    // Only the first selected row counts, and the size check guards against a row past the end of
    // Files.
    if (!rows.isEmpty() && rows.first() < Files.size())
        ShowProperties(Files[rows.first()]);
}

void TfrmRandomListEditor::actConfigExecute()
{
    const QVector<int> rows = SelectedRows();
    if (rows.isEmpty() || rows.first() >= Files.size())
        return;
    const QString& path = Files[rows.first()];
    // Configuration runs only for screen-saver entries; folders and other files do nothing.
    if (IsFileKind(path, fkScreenSaver))
        platform::ShellExecute(QStringLiteral("config"), path);
}

void TfrmRandomListEditor::actSaveExecute()
{
    // A failed save keeps the dialog open with its changes.
    if (SaveList())
        accept();
}

bool TfrmRandomListEditor::SaveList()
{
    // An empty name stops the save before anything is written.
    if (ui->txtName->text().isEmpty()) {
        ShowWarning(m_InputName);
        return false;
    }
    // The entries decide, not the view: a view that stopped at an invalid entry may be empty
    // while entries remain. An empty list is said so and stays changed.
    if (Files.isEmpty()) {
        ShowWarning(m_NoFileInList);
        return false;
    }
    TRLItem item;
    item.Name = ui->txtName->text();
    item.Description = ui->txtDesc->text();
    item.FormType = Kind;
    // Entries are stored as they are, including any past an invalid one at which the view stopped.
    item.Items = THashedStringList(Files);
    // For a new list this id is replaced by the id AddRandomList returns, narrowed to 16 bits.
    item.rlsId = uint16_t(ListId);
    {
        // The block scope destroys the controller before OnSaved runs.
        TDbController db;
        if (Mode == 1) {
            item.rlsId = uint16_t(db.AddRandomList(item));
            if (RandomLists)
                RandomLists->append(item);
        } else {
            db.UpdateRandomList(item);
            if (RandomLists) {
                // Finds the panel's copy by id. If no copy has that id, the panel's list stays as
                // it was even though the database was updated.
                auto it = std::find_if(RandomLists->begin(), RandomLists->end(),
                                       [&](const TRLItem& r) { return r.rlsId == item.rlsId; });
                if (it != RandomLists->end())
                    *it = item;
            }
        }
    }
    if (OnSaved)
        OnSaved();
    // Clearing the flag means the close that follows a save does not ask again.
    SetChangedValue(false);
    return true;
}

// ---------------------------------------------------------------------------------------
// Selection and preview

QString TfrmRandomListEditor::PreviewFile(int row) const
{
    // Out-of-range rows return empty, so callers may pass any index.
    if (row < 0 || row >= Files.size() || !FileExists(Files[row]))
        return QString();
    return Files[row];
}

void TfrmRandomListEditor::OnSelectionChanged(const QItemSelection& selected)
{
    // Each row that has just become selected, top to bottom.
    QVector<int> rows;
    // selected holds one index per cell, so keeping column 0 gives one entry per row.
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0)
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    // Rows selected together (all, or a range) show the last of them that has a file: the one
    // that would stay shown; previewing each on the way would hold the window for seconds.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        if (!PreviewFile(*row).isEmpty()) {
            // Only one row is shown, so each selection change loads at most one preview.
            lsFilesSelectItem(*row);
            return;
        }
}

void TfrmRandomListEditor::lsFilesSelectItem(int row)
{
    const QString file = PreviewFile(row);
    if (file.isEmpty())
        return;
    // The file date is shown in the short format of the user's locale.
    ssFileDate->setText(QLocale().toString(DateTimeToQDateTime(FileDateOf(file)), QLocale::ShortFormat));
    ssFileName->setText(ItemTitle(file));
    // The glyph is sized to the text line height and rendered at the screen's pixel ratio.
    const int side = ssFileName->fontMetrics().height();
    ssFileGlyph->setPixmap(FileIcon(file).pixmap(QSize(side, side), devicePixelRatio()));
    int32_t w = 0, h = 0;
    // A picture whose size is not read (a GIF) shows none, not the last one's.
    if (IsFileKind(file, fkPicture))
        ssDimension->setText(GetImageSize(file, w, h) ? QStringLiteral("%1X%2").arg(w).arg(h) : QString());
}

// ---------------------------------------------------------------------------------------
// Closing

bool TfrmRandomListEditor::FormCloseQuery()
{
    // Without changes, the close goes ahead with no question.
    if (!Changed)
        return true;
    switch (ConfirmYesNoCancel(m_HasModified)) {
        case mrYes:
            // Yes closes only if the save succeeds, so an empty name or list keeps the editor
            // open.
            return SaveList();
        case mrNo:
            return true;
        // Cancel, or any other answer, keeps the editor open.
        default:
            return false;
    }
}

void TfrmRandomListEditor::done(int result)
{
    // allowed starts false, so the editor stays open unless FormCloseQuery returns true inside
    // Guarded.
    bool allowed = false;
    Guarded([&] { allowed = FormCloseQuery(); });
    if (!allowed)
        return;
    // FormClose runs only once the close is allowed, and then the dialog's result is set.
    Guarded([this] { FormClose(); });
    QDialog::done(result);
}
