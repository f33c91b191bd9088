#pragma once
// The schedule editor: a modal dialog that edits a copy of one schedule (name, description,
// random lists, plan and the settings of each kind of show and of the music) and hands the
// copy back when the user confirms. It never touches the database.
#include "agent/dialogs/fRandomListLoader.h"
#include "core/Schedule.h"

#include <QDialog>
#include <cstdint>

namespace Ui {
class frmScheduleEditor;
}
class QMenu;

class TfrmScheduleEditor : public QDialog {
    Q_OBJECT
public:
    enum TEditMode : uint8_t { emNew = 1, emModify = 2 };

    // randomLists: the main window's random lists (not owned; must outlive the window).
    explicit TfrmScheduleEditor(const QVector<TRLItem>& randomLists, QWidget* parent = nullptr);
    ~TfrmScheduleEditor() override;

    uint8_t Mode = emNew;
    // The working copy; filled from the controls when the user confirms.
    TScheduleRecord Schedule;
    // The schedule's random lists in order: records of the main window's list.
    TRLPointerList WorkList;

    void LoadSchedule();
    void LoadWorkList();
    void RefreshList();
    // Swaps two entries of WorkList; false and no change unless both are valid and differ.
    bool ExchangeItems(int a, int b);

    void actEnableMusicExecute();
    void actLoadRLExecute();
    void actRemoveExecute();
    void actMoveupExecute();
    void actMovedownExecute();
    void actSaveExecute();

    Ui::frmScheduleEditor* ui;
    QMenu* menuList;

protected:
    void showEvent(QShowEvent* e) override;
    // Escape does not close it (it has no cancel button): what was typed stays.
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormShow();
    void FormResize();
    int SelectedIndex() const;

    const QVector<TRLItem>& randomLists_;
};

// Runs the editor on record (mode 1 new, 2 modify). True when the user confirmed: record then
// holds the edited schedule; otherwise it is unchanged.
bool EditSchedule(uint8_t mode, TScheduleRecord& record, const QVector<TRLItem>& randomLists,
                  QWidget* parent = nullptr);
