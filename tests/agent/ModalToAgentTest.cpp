// The agent's dialogs while the tray is used, under the offscreen platform: what an open modal
// window blocks, and the tray's Close with dialogs open.
#include "AgentTestSupport.h"
#include "DialogHelpers.h"
#include "agent/dialogs/fPreference.h"
#include "ui_fMain.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using kvtest::AgentFixture;

namespace {

// Notes which windows the application blocks, as it tells them.
class BlockedWindows : public QObject {
public:
    void Watch(QWidget* w)
    {
        w->winId();
        w->windowHandle()->installEventFilter(this);
    }
    bool Blocked(QWidget* w) const { return blocked_.contains(w->windowHandle()); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked)
            blocked_.insert(watched);
        if (e->type() == QEvent::WindowUnblocked)
            blocked_.remove(watched);
        return false;
    }

private:
    QSet<QObject*> blocked_;
};

// A dialog that stays open when it is closed, as an editor whose changes the user keeps.
class StayingDialog : public QDialog {
public:
    using QDialog::QDialog;
    void done(int) override {}
};

}  // namespace

class ModalToAgent : public AgentFixture {};

TEST_F(ModalToAgent, ADialogBlocksTheAgentsWindowsButNotAWindowOfItsOwnSuchAsTheTrayIcon)
{
    MakeDb();
    TfrmMain w;
    w.show();
    QWidget trayIcon;  // the tray icon's window: a window of the application without a parent
    trayIcon.show();
    QDialog other(&w);  // another dialog of the main window, not shown modal
    other.show();
    BlockedWindows watch;
    for (QWidget* window : {static_cast<QWidget*>(&w), &trayIcon, static_cast<QWidget*>(&other)}) watch.Watch(window);

    bool checkedBox = false;
    kvtest::WhenModal<TfrmPreference>([&](TfrmPreference* preference) {
        EXPECT_TRUE(watch.Blocked(&w));
        EXPECT_TRUE(watch.Blocked(&other));
        EXPECT_FALSE(watch.Blocked(&trayIcon));
        watch.Watch(preference);
        // A message box (no parent) over the dialog blocks the dialog too, not the tray icon.
        kvtest::WhenModal<QMessageBox>([&](QMessageBox* box) {
            EXPECT_TRUE(watch.Blocked(preference));
            EXPECT_TRUE(watch.Blocked(&w));
            EXPECT_FALSE(watch.Blocked(&trayIcon));
            checkedBox = true;
            box->close();
        });
        ShowWarning(QStringLiteral("over the dialog"));
    });
    msgLib::SetMessageBoxService(nullptr);  // the real boxes for this test
    w.ui->actPreference->trigger();
    EXPECT_TRUE(checkedBox);
    EXPECT_FALSE(watch.Blocked(&w));
    EXPECT_FALSE(watch.Blocked(&other));
}

TEST_F(ModalToAgent, CloseClosesTheOpenDialogsFirstThenTheAgentKeepingThePreference)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    TfrmMain w;
    w.show();
    QSignalSpy closed(&w, &TfrmMain::closed);
    QDialog outer(&w);
    int innerResult = -1;
    kvtest::WhenModal<QDialog>([&](QDialog*) {
        QDialog inner(&outer);
        kvtest::WhenModal<QDialog>([&](QDialog* d) {
            EXPECT_EQ(d, &inner);
            w.ui->actClose->trigger();  // from the tray menu
            EXPECT_FALSE(inner.isVisible());
            EXPECT_FALSE(outer.isVisible());
        });
        innerResult = inner.exec();
    });
    EXPECT_EQ(outer.exec(), QDialog::Rejected);
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(StoredPreference().runtimes, 4);
}

TEST_F(ModalToAgent, ADialogThatStaysOpenKeepsTheAgentRunningInFront)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    TfrmMain w;
    w.show();
    QSignalSpy closed(&w, &TfrmMain::closed);
    StayingDialog editor(&w);
    kvtest::WhenModal<QDialog>([&](QDialog* d) {
        w.ui->actClose->trigger();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        d->QDialog::done(QDialog::Rejected);
    });
    editor.exec();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(StoredPreference().runtimes, 3);
}
