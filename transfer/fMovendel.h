#pragma once
// Movendel's one window: copies the configuration of the earlier version's database into a
// current database file, step by step, reporting each step.
#include "platform/system/WindowMessenger.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLineEdit;
class TDbController;
class TSchedule;

namespace Ui {
class TfrmMovendel;
}

// Runs a file-open dialog for an existing file; tests put a fake in place of the real one.
class TFileChooser {
public:
    struct Request {
        QString filter;      // "Name (*.ext)"
        QString initialDir;  // empty: wherever the dialog opens by default
    };
    virtual ~TFileChooser() = default;
    // True, with the chosen file, when the user confirms.
    virtual bool ChooseFile(QWidget* parent, const Request& request, QString& fileName) = 0;
};

// The real dialog: existing files only, hidden files shown.
class TQtFileChooser : public TFileChooser {
public:
    bool ChooseFile(QWidget* parent, const Request& request, QString& fileName) override;
};

// The window's file dialog settings, shared by both file buttons.
struct TOpenDialog {
    QString Filter = QStringLiteral("Tovra Configuration File (*.dat)");
    QString InitialDir;
};

class TfrmMovendel : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMovendel(QWidget* parent = nullptr);
    ~TfrmMovendel() override;

    // nullptr puts the real dialog back. The chooser is not owned.
    void SetFileChooser(TFileChooser* chooser);
    // The folder whose "Data" sub-folder the destination dialog starts in; the program's own
    // folder unless set.
    void SetProgramFolder(const QString& folder) { programFolder_ = folder; }
    // The pause after each status step (milliseconds); sleeps unless replaced.
    void SetPause(std::function<void(int)> pause) { pause_ = std::move(pause); }

public slots:
    void txtSourceButtonClick();
    void txtDestButtonClick();
    void btTransferClick();
    void btCloseClick();

private:
    // Runs the dialog and puts an existing chosen file into the edit.
    void ChooseInto(QLineEdit* edit);
    void Transfer();
    // An agent writes the configuration file it uses when it closes, over what a transfer into
    // that file wrote: every agent of the user's that uses dest, on whatever display and of
    // whatever installation, is asked to close first. closed tells which closed; raises
    // KvError when one stays.
    void CloseAgentsWriting(const QString& dest, QVector<platform::TClassWindow>& closed);
    // The agents that use dest as their configuration file, found as each finds it: from its
    // program's folder and its own environment.
    static QVector<platform::TClassWindow> AgentsWriting(const QString& dest);
    // Each closed agent runs again, its own program on its own display, in the environment it ran in.
    static void StartAgentsAgain(const QVector<platform::TClassWindow>& closed);
    void ShowStatus(const QString& text);
    void CheckSourceColours(TDbController& source, TSchedule& schedules);
    void TransferRandomLists(TDbController& source, TDbController& dest);
    void TransferWallpaper(TDbController& source, TDbController& dest);
    void TransferMusic(TDbController& source, TDbController& dest);
    void TransferOtherData(TDbController& source, TDbController& dest);
    void TransferSchedules(TSchedule& source, TSchedule& dest);
    // The id that the copy of the source's list id received; raises when no list had it.
    int64_t MapListId(int64_t oldId) const;

    Ui::TfrmMovendel* ui;
    TOpenDialog dlgFile_;
    TFileChooser* chooser_ = nullptr;
    QString programFolder_;  // empty: the program's own
    std::function<void(int)> pause_;
    // Random list ids of one transfer, as decimal texts: position k of both is one list.
    QStringList OldListIds;
    QStringList NewListIds;
};
