/*
 * Drives the six-step wizard over a tab widget whose later pages stay locked. FormShow locks every
 * page past the intro, and each check that ValidateStep passes unlocks the next page, so Next,
 * Previous and the tab bar can reach only pages already passed. Step one fixes Kind, which filters
 * the Files list edited in step two. Step three may load an existing schedule of the main window
 * into the plan and show panels that the later pages edit. Finish checks everything again with
 * FirstFailingStep, then stores the random list before the schedule, because the schedule takes
 * the list's id.
 */
#include "agent/dialogs/fWizard.h"

#include "agent/panels/PanelButtons.h"

#include "agent/dialogs/fHelp.h"
#include "agent/fMain.h"
#include "agent/fpDm.h"
#include "agent/widgets/ListMoves.h"
#include "agent/widgets/SchedulePages.h"
#include "core/dlgLib.h"
#include "core/ioLib.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "ui_SchedulePicturePage.h"
#include "ui_SchedulePlanPage.h"
#include "ui_fMain.h"
#include "ui_fWizard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

TfrmWizard::TfrmWizard(TfrmMain& main, QWidget* parent) : QDialog(parent), ui(new Ui::frmWizard), main_(main)
{
    ui->setupUi(this);
    setWindowRole(objectName());
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    const auto bind = [this](QAbstractButton* button, void (TfrmWizard::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->btNextStep, &TfrmWizard::btNextStepClick);
    bind(ui->btPrevious, &TfrmWizard::btPreviousClick);
    bind(ui->btFinish, &TfrmWizard::btFinishClick);
    // The file buttons carry their actions, whose texts the language packs translate.
    BindButtons({{ui->btAddFiles, ui->actAddFiles},
                 {ui->btRemove, ui->actRemove},
                 {ui->btMoveup, ui->actMoveup},
                 {ui->btMovedown, ui->actMovedown}});
    BindHandlers<TfrmWizard>(this, {{ui->actAddFiles, &TfrmWizard::actAddFilesClick},
                                    {ui->actRemove, &TfrmWizard::actRemoveClick},
                                    {ui->actMoveup, &TfrmWizard::actMoveupClick},
                                    {ui->actMovedown, &TfrmWizard::actMovedownClick}});
    // No button is the default: Enter in a text box does not press one.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Only rbScheduleModify's toggled signal is connected; the handler reads that button's state,
    // so the schedule list takes input just while modify is chosen.
    connect(ui->rbScheduleModify, &QRadioButton::toggled, this, [this] { rbScheduleNewClick(); });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->btHelp->setDefaultAction(ui->actHelp);
    connect(ui->actHelp, &QAction::triggered, this, [this] { Guarded([this] { actHelpClick(); }); });
    ui->actHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    ui->btHelp->setAccessibleName(QStringLiteral("Help"));
    ui->imgWizard->setPixmap(QPixmap::fromImage(TpDM::AgentPicture(64)));
    ui->imgWizard->setAccessibleName(QStringLiteral("Kestrava Vurada"));
    // Both plan buttons keep the plan's enabling rule.
    connect(ui->palPlan->ui->rbBuildinPlan, &QRadioButton::toggled, this,
            [this] { ui->palPlan->rbBuildinPlanClick(); });

    FormCreate();
}

TfrmWizard::~TfrmWizard()
{
    delete ui;
}

void TfrmWizard::FormCreate()
{
    // With header clicks off, the user cannot reorder the rows, and each row index is used as an
    // index into Files or into main_.Schedules.
    for (QTreeWidget* view : {ui->lsFiles, ui->lsSchedule}) view->header()->setSectionsClickable(false);
    ui->lsFiles->header()->resizeSection(0, 20);
    ui->lsFiles->header()->resizeSection(1, 200);
    ui->lsFiles->header()->resizeSection(2, 113);
    ui->lsSchedule->header()->resizeSection(0, 20);
    ui->lsSchedule->header()->resizeSection(1, 200);
    ui->lsSchedule->header()->resizeSection(2, 137);
    // Files is emptied once per dialog; FormShow does not clear it, so the list survives a hide
    // and a later show.
    Files.clear();
    LoadPictureStyles();
    TranslateForm(CurrentLanguage, this);
    // Translation comes first, so the schedule labels copy the already translated name and
    // description captions.
    ui->labScheduleName->setText(ui->labName->text());
    ui->labScheduleDesc->setText(ui->labDescription->text());
    // A new schedule's settings until step three loads one to modify.
    const TScheduleRecord defaults = NewScheduleDefaults();
    ui->palPlan->Load(defaults);
    ui->palSaver->Load(defaults);
    ui->palFlash->Load(defaults);
    ui->palPicture->Load(defaults);
}

void TfrmWizard::LoadPictureStyles()
{
    ui->palPicture->LoadPictureStyles();
    // The wizard offers three sizes and calls the transition's delay its step.
    QComboBox* size = ui->palPicture->ui->cboxPictureSize;
    while (size->count() > 3) size->removeItem(size->count() - 1);
    ui->palPicture->ui->labPictureDelay->setText(QStringLiteral("Step:"));
    ui->palPicture->ui->txtStep->setToolTip(QStringLiteral("The length to transform each picture"));
    ui->palPicture->ui->txtStep->setStatusTip(ui->palPicture->ui->txtStep->toolTip());
}

void TfrmWizard::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show that the program asks for resets the wizard; a spontaneous show from the window
    // system keeps the current page.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfrmWizard::FormShow()
{
    for (int i = stOne; i < StepCount; ++i) ui->pageWizard->setTabEnabled(i, false);
    ui->pageWizard->setCurrentIndex(stIntro);
    Step = 0;
    ui->btPrevious->setEnabled(false);
    // The schedule rows are rebuilt at each show from main_.Schedules, in that list's order.
    RefreshSchedules();
}

// ---- Navigation ----

void TfrmWizard::GoToStep(int n)
{
    // An n of StepCount or more changes no page; it only disables Next and enables Finish.
    ui->btPrevious->setEnabled(n > 0);
    if (n < StepCount) {
        ui->pageWizard->setCurrentIndex(n);
        // Finish is enabled only on the finish page, and Next is always the opposite of Finish.
        ui->btFinish->setEnabled(n == stFinish);
        ui->btNextStep->setEnabled(!ui->btFinish->isEnabled());
        FocusStep(n);
    } else {
        ui->btNextStep->setEnabled(false);
        ui->btFinish->setEnabled(true);
    }
}

void TfrmWizard::btNextStepClick()
{
    // Step is read from the page on show, not kept from the last click, because the tab bar can
    // move to any unlocked page.
    Step = ui->pageWizard->currentIndex();
    if (ValidateStep()) {
        Step = Step + 1;
        GoToStep(Step);
    }
}

void TfrmWizard::btPreviousClick()
{
    // On the intro page Previous is disabled, so Step never drops below 0 here.
    Step = ui->pageWizard->currentIndex() - 1;
    GoToStep(Step);
}

// The keyboard goes to the first thing to do on the page.
void TfrmWizard::FocusStep(int n)
{
    QWidget* first = nullptr;
    switch (n) {
        case stOne:
            // Focus goes to the kind already ticked; when neither Flash nor picture is ticked, it
            // goes to the screen saver button.
            first = ui->rbRLFlash->isChecked()     ? ui->rbRLFlash
                    : ui->rbRLPicture->isChecked() ? ui->rbRLPicture
                                                   : ui->rbRLScreensaver;
            break;
        case stTwo:
            first = ui->txtName;
            break;
        case stThree:
            // The cast gives both branches of the conditional one type.
            first = ui->rbScheduleModify->isChecked() ? static_cast<QWidget*>(ui->lsSchedule) : ui->rbScheduleNew;
            break;
        case stFour:
            first = ui->txtScheduleName;
            break;
        case stFive:
            first = ui->pageRL;
            break;
        case stFinish:
            first = ui->chkExecuteNow;
            break;
        default:
            first = ui->btNextStep;
            break;
    }
    first->setFocus(Qt::TabFocusReason);
}

bool TfrmWizard::ValidateStep()
{
    switch (ui->pageWizard->currentIndex()) {
        case stIntro:
            break;
        case stOne: {
            // A changed kind drops the entries of the old kind from Files at once; choosing the
            // same kind again keeps them.
            const uint8_t kind = KindChosen();
            if (kind != Kind) {
                Kind = kind;
                DropEntriesOfOtherKinds();
            }
            break;
        }
        case stTwo:
            if (ui->txtName->text().isEmpty()) {
                ShowWarning(m_InputName);
                return false;
            }
            if (Files.isEmpty()) {
                ShowWarning(m_NoFileInList);
                return false;
            }
            break;
        case stThree:
            // With modify chosen, the first selected row names the schedule by its position in
            // main_.Schedules. Its settings are loaded into the later pages over what they held;
            // for a new schedule the pages keep their settings.
            if (ui->rbScheduleModify->isChecked()) {
                const QList<QTreeWidgetItem*> selected = ui->lsSchedule->selectedItems();
                if (selected.isEmpty()) {
                    ShowWarning(m_NoSelectedSchedule);
                    return false;
                }
                ScheduleIndex = ui->lsSchedule->indexOfTopLevelItem(selected.first());
                LoadSchedule(ScheduleIndex);
            }
            break;
        case stFour:
            if (ui->txtScheduleName->text().isEmpty()) {
                ShowWarning(m_InputName);
                return false;
            }
            // The show page follows the kind: Kind 1 shows page 0, and Kind 3, pictures, shows
            // page 2.
            ui->pageRL->setCurrentIndex(Kind - 1);
            break;
        case stFive:
            break;
        // The finish page unlocks nothing further.
        default:
            return true;
    }
    // Each passed check unlocks only the page right after the one shown.
    ui->pageWizard->setTabEnabled(ui->pageWizard->currentIndex() + 1, true);
    return true;
}

uint8_t TfrmWizard::KindChosen() const
{
    if (ui->rbRLFlash->isChecked())
        return fkFlash;
    if (ui->rbRLPicture->isChecked())
        return fkPicture;
    return fkScreenSaver;
}

// ---- Step two: the files ----

void TfrmWizard::RefreshFileList()
{
    // Filled in one go: no input is handled half-way through the rows.
    ui->lsFiles->setUpdatesEnabled(false);
    ui->lsFiles->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(Files.size());
    for (const QString& entry : Files) {
        // Column 0 holds only the icon, with the entry again under Qt::UserRole; row i shows
        // Files[i].
        auto* row = new QTreeWidgetItem({QString(), entry, ShellTypeName(entry)});
        row->setIcon(0, FileIcon(entry));
        row->setData(0, Qt::UserRole, entry);
        rows.append(row);
    }
    ui->lsFiles->addTopLevelItems(rows);
    ui->lsFiles->setUpdatesEnabled(true);
}

void TfrmWizard::WarnWrongKind()
{
    ShowWarning(FormatMessage(m_NotValidRLFileItem, {FileKindName(Kind)}));
}

void TfrmWizard::AddFiles(const QStringList& chosen)
{
    bool wrong = false;
    for (const QString& path : chosen) {
        // For a screen-saver list, a path that IsOwnScreenSaver matches is skipped without a
        // warning; an existing folder is accepted for any kind.
        if (Kind == fkScreenSaver && IsOwnScreenSaver(path))
            continue;
        if (IsFileKind(path, Kind) || FolderExists(path))
            Files.append(path);
        else
            wrong = true;
    }
    RefreshFileList();
    // One warning covers all rejected paths and is shown after the list has been redrawn with the
    // accepted ones.
    if (wrong)
        WarnWrongKind();
}

void TfrmWizard::DropEntriesOfOtherKinds()
{
    const qsizetype before = Files.size();
    Files.erase(std::remove_if(Files.begin(), Files.end(),
                               [this](const QString& e) {
                                   // An entry is kept by the same test AddFiles uses. For example,
                                   // five entries of which two no longer fit drop to three, and
                                   // one warning follows.
                                   return (Kind == fkScreenSaver && IsOwnScreenSaver(e)) ||
                                          !(IsFileKind(e, Kind) || FolderExists(e));
                               }),
                Files.end());
    RefreshFileList();
    if (Files.size() != before)
        WarnWrongKind();
}

void TfrmWizard::actAddFilesClick()
{
    const std::optional<QStringList> chosen =
        FileDialogs().OpenFiles(this, QStringLiteral("Open"), FileKindFilter(Kind));
    // Cancelling the file dialog yields no value and changes nothing.
    if (chosen)
        AddFiles(*chosen);
}

void TfrmWizard::actRemoveClick()
{
    // The view is redrawn only when EditSelectedRows returns true.
    if (EditSelectedRows(ui->lsFiles, Files, RemoveRows<QStringList>))
        RefreshFileList();
}

bool TfrmWizard::ExchangeItems(int a, int b)
{
    return ExchangeListItems(Files, a, b);
}

void TfrmWizard::actMoveupClick()
{
    if (EditSelectedRows(ui->lsFiles, Files, MoveRowsUp<QStringList>))
        RefreshFileList();
}

void TfrmWizard::actMovedownClick()
{
    if (EditSelectedRows(ui->lsFiles, Files, MoveRowsDown<QStringList>))
        RefreshFileList();
}

// ---- Step three: the schedule ----

void TfrmWizard::rbScheduleNewClick()
{
    ui->lsSchedule->setEnabled(ui->rbScheduleModify->isChecked());
}

void TfrmWizard::RefreshSchedules()
{
    ui->lsSchedule->clear();
    for (const TScheduleRecord& r : main_.Schedules) {
        auto* row = new QTreeWidgetItem(ui->lsSchedule, {QString(), r.sname, r.sdesc});
        // A row gets the schedule picture only when pDM exists and holds at least four pictures;
        // it uses the one at index 3.
        if (pDM && pDM->imgRL.size() > 3)
            row->setIcon(0, pDM->imgRL[3]);
    }
}

void TfrmWizard::LoadSchedule(int index)
{
    const TScheduleRecord& r = main_.Schedules.at(index);
    // The id is kept so that Finish can tell whether the entry at ScheduleIndex is still this
    // schedule.
    ChosenScheduleId = r.sid;
    ui->txtScheduleName->setText(r.sname);
    ui->txtScheduleDesc->setText(r.sdesc);
    ui->palPlan->Load(r);
    ui->palSaver->Load(r);
    ui->palFlash->Load(r);
    ui->palPicture->Load(r);
}

// ---- Finish ----

int TfrmWizard::FirstFailingStep()
{
    // Every check runs again on what the pages show now, since a page already passed may have been
    // changed through the tab bar. The first failure warns and returns its step.
    if (ui->txtName->text().isEmpty()) {
        ShowWarning(m_InputName);
        return stTwo;
    }
    if (Files.isEmpty()) {
        ShowWarning(m_NoFileInList);
        return stTwo;
    }
    if (ui->rbScheduleModify->isChecked()) {
        // For example, a ScheduleIndex of 2 passes only while main_.Schedules has a third entry
        // whose sid still equals ChosenScheduleId; otherwise step three is returned.
        const bool recorded = ScheduleIndex >= 0 && ScheduleIndex < main_.Schedules.size() &&
                              main_.Schedules.at(ScheduleIndex).sid == ChosenScheduleId;
        if (!recorded) {
            ShowWarning(m_NoSelectedSchedule);
            return stThree;
        }
    }
    if (ui->txtScheduleName->text().isEmpty()) {
        ShowWarning(m_InputName);
        return stFour;
    }
    return -1;
}

void TfrmWizard::StoreRandomList()
{
    TRLItem item;
    item.Name = ui->txtName->text();
    item.Description = ui->txtDesc->text();
    item.FormType = Kind;
    for (const QString& f : Files) item.Items.Add(f);
    TDbController db;
    // A list stored by an earlier Finish whose schedule could not be written takes what the
    // steps show now (the user may have changed them since); one of another kind is replaced.
    const auto stored = std::find_if(main_.RandomLists.begin(), main_.RandomLists.end(), [this](const TRLItem& l) {
        return storedListId_ != 0 && l.rlsId == storedListId_;
    });
    if (stored != main_.RandomLists.end() && stored->FormType == item.FormType) {
        item.rlsId = storedListId_;
        db.UpdateRandomList(item);
        *stored = item;
        return;
    }
    if (stored != main_.RandomLists.end()) {
        db.DeleteRandomList(storedListId_);
        main_.RandomLists.erase(stored);
    }
    // Keeping the id in storedListId_ lets the lookup above find this list on a repeated Finish.
    item.rlsId = uint16_t(db.AddRandomList(item));
    storedListId_ = item.rlsId;
    main_.RandomLists.append(item);
}

void TfrmWizard::StoreSchedule()
{
    const bool modify = ui->rbScheduleModify->isChecked();
    // Modifying starts from the stored record, so the fields the pages do not set keep their
    // values; a new schedule starts from a default record.
    TScheduleRecord r = modify ? main_.Schedules.at(ScheduleIndex) : TScheduleRecord();
    r.sname = ui->txtScheduleName->text();
    r.sdesc = ui->txtScheduleDesc->text();
    r.randomtype = 0;
    ui->palPlan->Save(r);
    ui->palSaver->Save(r);
    ui->palFlash->Save(r);
    ui->palPicture->Save(r);
    // The schedule takes the id that StoreRandomList left in storedListId_, so StoreSchedule must
    // run after it.
    r.RLs.append(storedListId_);
    TSchedule schedule;
    if (modify) {
        // The main window's copy changes only after the store call returns; if the call throws,
        // the copy stays as it was.
        schedule.UpdateSchedule(r);
        main_.Schedules[ScheduleIndex] = r;
    } else {
        r.sid = uint16_t(schedule.AddSchedule(r));
        main_.Schedules.append(r);
        // The new schedule becomes the chosen one, by index and id, as if step three had picked
        // it.
        ScheduleIndex = main_.Schedules.size() - 1;
        ChosenScheduleId = r.sid;
    }
}

void TfrmWizard::btFinishClick()
{
    const int failing = FirstFailingStep();
    // The failing step's page is unlocked, in case it had not yet been reached, and then shown.
    if (failing >= 0) {
        ui->pageWizard->setTabEnabled(failing, true);
        Step = failing;
        GoToStep(failing);
        return;
    }
    // A throw from either store skips accept, so the wizard stays open with its pages unchanged.
    StoreRandomList();
    StoreSchedule();
    if (ui->chkExecuteNow->isChecked())
        main_.ui->actExecute->trigger();
    accept();
}

void TfrmWizard::actHelpClick()
{
    ShowHelp(QStringLiteral("wizard.html"));
}

bool ExecuteWizard(TfrmMain& main, QWidget* parent)
{
    TfrmWizard wizard(main, parent);
    // The wizard is built and run for this one call; what it stored stays in main's lists after it
    // is destroyed.
    return wizard.exec() == QDialog::Accepted;
}

void TfrmWizard::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
