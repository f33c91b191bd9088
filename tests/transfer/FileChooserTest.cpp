// The real file dialog of the transfer window, answered by the test.
#include "transfer/fMovendel.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {

// Runs handle on the file dialog once it is open (or gives up after a few seconds, which
// leaves the dialog to the caller's timeout).
void WhenDialogOpens(std::function<void(QFileDialog&)> handle)
{
    // The timer is made before the caller opens the dialog; its slot runs inside the dialog's
    // modal event loop, checking every 10 ms whether the active modal widget is a file dialog.
    auto* poll = new QTimer;
    // The deadline is copied into the slot: after ten seconds with no dialog the timer stops
    // without calling handle.
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg && !deadline.hasExpired())
            return;
        // Stopped and then deleted through deleteLater, since the timer is deleted from within its
        // own running slot.
        poll->stop();
        poll->deleteLater();
        if (dlg)
            handle(*dlg);
    });
    poll->start(10);
}

void Touch(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(FileChooser, OpensExistingConfigurationFilesIncludingHiddenOnes)
{
    QTemporaryDir dir;
    Touch(dir.filePath("configuration.dat"));
    Touch(dir.filePath(".hidden.dat"));
    bool asked = false;
    WhenDialogOpens([&](QFileDialog& dlg) {
        asked = true;
        EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dlg.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dlg.nameFilters(), QStringList({"Tovra Configuration File (*.dat)"}));
        // Canonical paths compare equal even when the temporary folder is reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // Hidden must be in the dialog's filter for ".hidden.dat" to be listed and chosen.
        EXPECT_TRUE(dlg.filter() & QDir::Hidden);
        dlg.selectFile(dir.filePath(".hidden.dat"));
        // Accepting ends the modal loop, so ChooseFile returns with the selected file.
        static_cast<QDialog&>(dlg).accept();
    });
    TQtFileChooser chooser;
    QString chosen;
    EXPECT_TRUE(chooser.ChooseFile(nullptr, {"Tovra Configuration File (*.dat)", dir.path()}, chosen));
    EXPECT_TRUE(asked);
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(dir.filePath(".hidden.dat")).canonicalFilePath());
}

TEST(FileChooser, CancelledDialogChoosesNothing)
{
    WhenDialogOpens([](QFileDialog& dlg) { dlg.reject(); });
    TQtFileChooser chooser;
    QString chosen = "unchanged";
    // A cancelled dialog must return false and leave the out parameter as it was.
    EXPECT_FALSE(chooser.ChooseFile(nullptr, {"Tovra Configuration File (*.dat)", QString()}, chosen));
    EXPECT_EQ(chosen, "unchanged");
}
