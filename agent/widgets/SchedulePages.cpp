/*
 * Implements the four schedule settings pages. Each constructor builds its form, wires its
 * enabling rule and loads NewScheduleDefaults, so a new page shows a new schedule. Load puts the
 * record's fields into the controls and applies the enabling rule once the controlling selection
 * is set. Save writes the fields back; a combo box with no selection leaves its field as stored.
 * Spin values are read as typed, and colours go through the colour edit's text.
 */
#include "agent/widgets/SchedulePages.h"

#include "agent/widgets/DateTimeEdits.h"
#include "platform/transition/PicShow.h"
#include "ui_ScheduleFlashPage.h"
#include "ui_SchedulePicturePage.h"
#include "ui_SchedulePlanPage.h"
#include "ui_ScheduleSaverPage.h"

#include <cmath>

namespace {

// A spin edit's number as typed, brought into its range (the dialog may be confirmed with the
// keyboard while the edit still has the focus).
int TypedValue(QSpinBox* box)
{
    // Commits text the user has typed but not confirmed; value() then gives the number, brought
    // into the box's range.
    box->interpretText();
    return box->value();
}

}  // namespace

void ShowComboCode(QComboBox* box, int code)
{
    // With 3 items, code 5 selects index -1: no item, so ReadComboCode keeps the stored 5.
    box->setCurrentIndex(code >= 0 && code < box->count() ? code : -1);
}

TScheduleRecord NewScheduleDefaults()
{
    // Fields not set here keep the defaults of TScheduleRecord.
    TScheduleRecord r;
    r.saverinterval = 500;
    r.Flash.flashbackground = QStringLiteral("clBlack");
    r.Picture.picinterval = 5;
    r.Picture.step = 20;
    r.Picture.picbackground = QStringLiteral("clBlack");
    return r;
}

// ---- Plan

TSchedulePlanPage::TSchedulePlanPage(QWidget* parent) : QWidget(parent), ui(new Ui::SchedulePlanPage)
{
    ui->setupUi(this);
    // Checking the custom-plan button unchecks this one, so one toggled connection sees both
    // choices.
    connect(ui->rbBuildinPlan, &QRadioButton::toggled, this, [this] { rbBuildinPlanClick(); });
    Load(NewScheduleDefaults());
}

TSchedulePlanPage::~TSchedulePlanPage()
{
    delete ui;
}

void TSchedulePlanPage::rbBuildinPlanClick()
{
    const bool builtIn = ui->rbBuildinPlan->isChecked();
    ui->cboxBuildinPlan->setEnabled(builtIn);
    for (QWidget* w : {static_cast<QWidget*>(ui->labPlanBegin), static_cast<QWidget*>(ui->labPlaEnd),
                       static_cast<QWidget*>(ui->txtBeginDate), static_cast<QWidget*>(ui->txtBeginTime),
                       static_cast<QWidget*>(ui->txtEndDate), static_cast<QWidget*>(ui->txtEndTime)})
        w->setEnabled(!builtIn);
}

void TSchedulePlanPage::Load(const TScheduleRecord& r)
{
    (r.plantype == 0 ? ui->rbBuildinPlan : ui->rbCustomizePlan)->setChecked(true);
    // setChecked on a button that is already checked emits no toggled signal, so the enabling rule
    // is applied here directly.
    rbBuildinPlanClick();
    ShowComboCode(ui->cboxBuildinPlan, r.planid);
    // Day 0 of the date-time shows as an empty date edit.
    ShowDateTime(r.cbegin, *ui->txtBeginDate, *ui->txtBeginTime);
    ShowDateTime(r.cend, *ui->txtEndDate, *ui->txtEndTime);
}

void TSchedulePlanPage::Save(TScheduleRecord& r) const
{
    // Plan type 0 is the built-in plan; any other choice is stored as 1.
    r.plantype = ui->rbBuildinPlan->isChecked() ? 0 : 1;
    ReadComboCode(ui->cboxBuildinPlan, r.planid);
    // An empty date edit reads as 0 days, so the value is the time of day alone.
    r.cbegin = DateTimeOf(*ui->txtBeginDate, *ui->txtBeginTime);
    r.cend = DateTimeOf(*ui->txtEndDate, *ui->txtEndTime);
}

// ---- Screen savers

TScheduleSaverPage::TScheduleSaverPage(QWidget* parent) : QWidget(parent), ui(new Ui::ScheduleSaverPage)
{
    ui->setupUi(this);
    Load(NewScheduleDefaults());
}

TScheduleSaverPage::~TScheduleSaverPage()
{
    delete ui;
}

void TScheduleSaverPage::Load(const TScheduleRecord& r)
{
    ShowComboCode(ui->cboxSaverRandomType, r.saverrt);
    ui->txtSaverInterval->setValue(r.saverinterval);
    ui->chkSaverMute->setChecked(r.savermute);
}

void TScheduleSaverPage::Save(TScheduleRecord& r) const
{
    ReadComboCode(ui->cboxSaverRandomType, r.saverrt);
    // After TypedValue the number lies in the spin box's range.
    r.saverinterval = uint16_t(TypedValue(ui->txtSaverInterval));
    r.savermute = ui->chkSaverMute->isChecked();
}

// ---- Flash movies

TScheduleFlashPage::TScheduleFlashPage(QWidget* parent) : QWidget(parent), ui(new Ui::ScheduleFlashPage)
{
    ui->setupUi(this);
    connect(ui->cboxFlashSwitch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { cboxFlashSwitchClick(); });
    Load(NewScheduleDefaults());
}

TScheduleFlashPage::~TScheduleFlashPage()
{
    delete ui;
}

void TScheduleFlashPage::cboxFlashSwitchClick()
{
    // No selection (a code this version does not know) counts as waiting for the interval.
    const bool interval = ui->cboxFlashSwitch->currentIndex() != 0;
    ui->txtFlashInterval->setEnabled(interval);
    ui->labFlashInterval->setEnabled(interval);
}

void TScheduleFlashPage::Load(const TScheduleRecord& r)
{
    ShowComboCode(ui->cboxFlashRandomType, r.Flash.flashrt);
    ShowComboCode(ui->cboxFlashSize, r.Flash.flashsize);
    ShowComboCode(ui->cboxFlashSwitch, r.Flash.switch_);
    // currentIndexChanged does not fire when Load selects the index already shown, so the rule is
    // applied here directly.
    cboxFlashSwitchClick();
    // The interval is loaded even when disabled, so Save writes it back unchanged.
    ui->txtFlashInterval->setValue(r.Flash.flashinterval);
    ui->chkFlashMute->setChecked(r.Flash.flashmute);
    ui->txtFlashBackground->SetColorText(r.Flash.flashbackground);
}

void TScheduleFlashPage::Save(TScheduleRecord& r) const
{
    ReadComboCode(ui->cboxFlashRandomType, r.Flash.flashrt);
    ReadComboCode(ui->cboxFlashSize, r.Flash.flashsize);
    ReadComboCode(ui->cboxFlashSwitch, r.Flash.switch_);
    r.Flash.flashinterval = uint16_t(TypedValue(ui->txtFlashInterval));
    r.Flash.flashmute = ui->chkFlashMute->isChecked();
    // A colour text that could not be read is saved as clBlack.
    r.Flash.flashbackground = ui->txtFlashBackground->ColorText();
}

// ---- Pictures

TSchedulePicturePage::TSchedulePicturePage(QWidget* parent) : QWidget(parent), ui(new Ui::SchedulePicturePage)
{
    ui->setupUi(this);
    LoadPictureStyles();
    Load(NewScheduleDefaults());
}

TSchedulePicturePage::~TSchedulePicturePage()
{
    delete ui;
}

void TSchedulePicturePage::LoadPictureStyles()
{
    // Item 0 is Random All and style s sits at item s + 1, so an item's index is the stored style
    // code: style 0 is code 1.
    QStringList styles{RandomAllStyleText};
    for (int style = 0; style <= TPicShow::MaxStyle; ++style) styles << TPicShow::StyleName(style);
    // Clearing first keeps a repeated call from listing the styles twice.
    ui->cboxPicutreStyle->clear();
    ui->cboxPicutreStyle->addItems(styles);
    ui->cboxPicutreStyle->setCurrentIndex(0);
}

void TSchedulePicturePage::Load(const TScheduleRecord& r)
{
    ShowComboCode(ui->cboxPictureSize, r.Picture.picsize);
    // The style code is the item index, so a style beyond the list leaves no item selected.
    ShowComboCode(ui->cboxPicutreStyle, r.Picture.style);
    ui->txtPictureInterval->setValue(r.Picture.picinterval);
    ui->txtStep->setValue(r.Picture.step);
    ui->txtPicBackground->SetColorText(r.Picture.picbackground);
}

void TSchedulePicturePage::Save(TScheduleRecord& r) const
{
    ReadComboCode(ui->cboxPictureSize, r.Picture.picsize);
    ReadComboCode(ui->cboxPicutreStyle, r.Picture.style);
    r.Picture.picinterval = uint16_t(TypedValue(ui->txtPictureInterval));
    r.Picture.step = uint16_t(TypedValue(ui->txtStep));
    r.Picture.picbackground = ui->txtPicBackground->ColorText();
}
