/*
 * Shows a wallpaper record in the option dialog's controls and writes the controls back after OK.
 * LoadRecord fills the controls and then runs the three enabling rules. The constructor also ties
 * those rules to the border box, the auto-resize box and the interval-type box, so the controls
 * follow each change the user makes. EditWallpaperOption runs the dialog modally between
 * LoadRecord and ReadRecord.
 */
#include "agent/dialogs/fWallpaperOption.h"

#include "core/langLib.h"
#include "ui_fWallpaperOption.h"

#include <QKeyEvent>

TfrmWallpaperOption::TfrmWallpaperOption(QWidget* parent) : QDialog(parent), ui(new Ui::frmWallpaperOption)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->chkBorder, &QCheckBox::toggled, this, [this] { chkBorderClick(); });
    connect(ui->chkAutoResize, &QCheckBox::toggled, this, [this] { chkAutoResizeClick(); });
    connect(ui->cboxIntervalType, &QComboBox::currentIndexChanged, this, [this] { cboxIntervalTypeChange(); });
}

TfrmWallpaperOption::~TfrmWallpaperOption()
{
    delete ui;
}

void TfrmWallpaperOption::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmWallpaperOption::LoadRecord(const TWallpaper& w)
{
    ui->txtHour->setValue(w.IntervalHour);
    ui->txtMinute->setValue(w.IntervalMinute);
    ui->txtSecond->setValue(w.IntervalSecond);
    ui->cboxPlacement->setCurrentIndex(w.Placement);
    ui->cboxIntervalType->setCurrentIndex(w.IntervalType);
    ui->cboxRandomType->setCurrentIndex(w.RandomType);
    ui->chkAutoResize->setChecked(w.AutoResize);
    ui->chkAutoColor->setChecked(w.AutoColor);
    ui->chkActivate->setChecked(w.Activate);
    ui->chkBorder->setChecked(w.Border);
    // A colour text that cannot be read shows as black.
    ui->txtBorderColor->SetColorText(w.BorderColor);
    // The rules run by hand here because setChecked with the value already shown emits no toggled
    // signal. Without these calls, a record that matches the form's initial state would keep the
    // enabling the form was built with.
    chkBorderClick();
    chkAutoResizeClick();
    cboxIntervalTypeChange();
}

void TfrmWallpaperOption::ReadRecord(TWallpaper& w) const
{
    // A number still being typed is brought into its range first.
    for (QSpinBox* box : {ui->txtHour, ui->txtMinute, ui->txtSecond}) box->interpretText();
    w.Placement = ui->cboxPlacement->currentIndex();
    w.IntervalType = ui->cboxIntervalType->currentIndex();
    w.IntervalHour = ui->txtHour->value();
    w.IntervalMinute = ui->txtMinute->value();
    w.IntervalSecond = ui->txtSecond->value();
    w.Activate = ui->chkActivate->isChecked();
    w.RandomType = ui->cboxRandomType->currentIndex();
    w.AutoResize = ui->chkAutoResize->isChecked();
    w.AutoColor = ui->chkAutoColor->isChecked();
    w.Border = ui->chkBorder->isChecked();
    w.BorderColor = ui->txtBorderColor->ColorText();
}

void TfrmWallpaperOption::chkBorderClick()
{
    ui->txtBorderColor->setEnabled(ui->chkBorder->isChecked());
}

void TfrmWallpaperOption::chkAutoResizeClick()
{
    // While auto resize is ticked, the placement box is greyed out, but ReadRecord still reads its
    // value.
    ui->cboxPlacement->setEnabled(!ui->chkAutoResize->isChecked());
}

void TfrmWallpaperOption::cboxIntervalTypeChange()
{
    // Index 0 is the by-time interval type. For any other index the hour, minute and second boxes
    // are greyed out and keep their values.
    const bool byTime = ui->cboxIntervalType->currentIndex() == 0;
    for (QWidget* box : {ui->txtHour, ui->txtMinute, ui->txtSecond}) box->setEnabled(byTime);
}

bool EditWallpaperOption(TWallpaper& w, QWidget* parent)
{
    // The dialog lives on the stack for this one run. It is translated before the record goes into
    // the controls.
    TfrmWallpaperOption dlg(parent);
    TranslateForm(CurrentLanguage, &dlg);
    dlg.LoadRecord(w);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.ReadRecord(w);
    return true;
}
