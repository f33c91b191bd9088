#pragma once
// The wallpaper options dialog: placement, order, interval, auto resize, auto colour, border and
// its colour, and the activate switch of the wallpaper record. The controls hold the values
// between opening and OK; the dialog stores nothing and leaves the timer alone.
#include "core/DbController.h"

#include <QDialog>

namespace Ui {
class frmWallpaperOption;
}

class TfrmWallpaperOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWallpaperOption(QWidget* parent = nullptr);
    ~TfrmWallpaperOption() override;

    // Puts the record into the controls and applies the enabling rules.
    void LoadRecord(const TWallpaper& w);
    // Reads every control back into the record, also the disabled ones.
    void ReadRecord(TWallpaper& w) const;

    // The enabling rules.
    void chkBorderClick();
    void chkAutoResizeClick();
    void cboxIntervalTypeChange();

    Ui::frmWallpaperOption* ui;

protected:
    // Neither button is the default or the cancel button: Enter and Escape do nothing.
    void keyPressEvent(QKeyEvent* e) override;
};

// Runs the dialog on the record; true when the user confirmed with OK, and only then is the
// record changed.
bool EditWallpaperOption(TWallpaper& w, QWidget* parent = nullptr);
