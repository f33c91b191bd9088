#pragma once
// The welcome panel: how many random lists, schedules and music files there are and whether
// the wallpaper changes by itself, each with a red or green light. A double click on a row's
// title opens the panel where that item is edited.
#include "agent/panels/PanelForm.h"

#include <QPixmap>

namespace Ui {
class frmWelcome;
}
class QLabel;
class TfrmMain;

class TfrmWelcome : public TPanelForm {
    Q_OBJECT
public:
    explicit TfrmWelcome(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmWelcome() override;

    // Refills the four rows from the main window's model.
    void RefreshStatus();
    void RefreshView() override { RefreshStatus(); }

    QPixmap RedBitmap;
    QPixmap GreenBitmap;
    Ui::frmWelcome* ui;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetLight(QLabel* image, bool green);

    TfrmMain& main_;
};
