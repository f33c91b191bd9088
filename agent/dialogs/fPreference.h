#pragma once
// The preference dialog: start with the session, the menu look and the three hot-key
// characters (Ctrl + Alt + the character) of Activate, Execute and Next Wallpaper.
#include "agent/dialogs/FramelessDialog.h"
#include "core/DbController.h"

namespace Ui {
class frmPreference;
}
class QLineEdit;

// The text a hot-key box shows for its character.
inline const QString HotKeyPrefix = QStringLiteral("Ctrl + Alt + ");

class TfrmPreference : public TFramelessDialog {
    Q_OBJECT
public:
    explicit TfrmPreference(QWidget* owner = nullptr);
    ~TfrmPreference() override;

    // The dialog's copy of the caller's record; OK writes the controls into it.
    TPreference Preference;
    // The working characters: empty (no hot key) or one character.
    QString ActivateKey;
    QString ExecuteKey;
    QString NextKey;

    Ui::frmPreference* ui;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormShow();
    // A key pressed in one of the hot-key boxes; true when the box must not see it.
    bool HotKeyPress(QLineEdit* edit, QString& own, QKeyEvent* e);
    void Render(QLineEdit* edit, const QString& own);
    void btOKClick();
};

// Runs the dialog on a copy of the record; on OK copies it back and returns true.
bool EditPreference(TPreference& preference, QWidget* owner = nullptr);
