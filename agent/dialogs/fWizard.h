#pragma once
// The wizard: six steps that make a beginner's first configuration. It makes a random list of
// one kind with its files, then a new schedule for it or adds it to an existing one, with
// that schedule's plan and show settings, stores both and adds them to the main window's
// model, and may start the screen saver at the end.
#include "core/DbController.h"
#include "core/Schedule.h"

#include <QDialog>
#include <QStringList>
#include <cstdint>

namespace Ui {
class frmWizard;
}
class TfrmMain;

class TfrmWizard : public QDialog {
    Q_OBJECT
public:
    // The pages, by step.
    enum TStep { stIntro, stOne, stTwo, stThree, stFour, stFive, stFinish, StepCount };

    // main: the main window whose model the wizard adds to (must outlive the wizard).
    explicit TfrmWizard(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmWizard() override;

    int Step = 0;
    uint8_t Kind = 1;  // the new list's form type: 1 screen savers, 2 Flash movies, 3 pictures
    QStringList Files;
    // The schedule recorded by step three's check for modification: its index in the main
    // window's list and its id, -1 and 0 when none.
    int ScheduleIndex = -1;
    int32_t ChosenScheduleId = 0;

    bool ValidateStep();
    void GoToStep(int n);
    void RefreshFileList();
    void RefreshSchedules();
    void LoadSchedule(int index);
    bool ExchangeItems(int a, int b);
    void LoadPictureStyles();

    void btNextStepClick();
    void btPreviousClick();
    void actAddFilesClick();
    void actRemoveClick();
    void actMoveupClick();
    void actMovedownClick();
    void rbScheduleNewClick();
    void btFinishClick();
    void actHelpClick();

    Ui::frmWizard* ui;

protected:
    void showEvent(QShowEvent* e) override;
    // Escape does not close it (it has no cancel button): what was typed stays.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    // The kind chosen in step one.
    uint8_t KindChosen() const;
    void FocusStep(int n);
    // Appends the chosen files that fit the list's kind; warns once about those that do not.
    void AddFiles(const QStringList& chosen);
    // Drops the entries that no longer fit the list's kind (after the kind changed), with a
    // warning.
    void DropEntriesOfOtherKinds();
    void WarnWrongKind();
    // The first step whose check fails on what the pages show now, or -1.
    int FirstFailingStep();
    void StoreRandomList();
    void StoreSchedule();

    TfrmMain& main_;
    int32_t storedListId_ = 0;  // the random list stored by an earlier Finish, 0 when none
};

// Runs the wizard modally; true when the user finished it with Finish.
bool ExecuteWizard(TfrmMain& main, QWidget* parent = nullptr);
