#pragma once
// The schedule panel: the main window's schedules in a list, with Create, Modify (also a
// double click) and Delete. Each change goes to the database first and then to the main
// window's list, so a failed store leaves the list as it was.
#include "agent/panels/PanelForm.h"

namespace Ui {
class frmSchedule;
}
class TfrmMain;

class TfrmSchedule : public TPanelForm {
    Q_OBJECT
public:
    explicit TfrmSchedule(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmSchedule() override;

    // Rebuilds the list from the main window's schedules.
    void RefreshSchedules();
    void RefreshView() override { RefreshSchedules(); }

    void btSDCreateClick();
    void btSDModifyClick();
    void btSDDeleteClick();

    Ui::frmSchedule* ui;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The list takes the keyboard focus.
    void FormShow() override;

private:
    void palListButtonResize();
    int SelectedIndex() const;

    TfrmMain& main_;
};
