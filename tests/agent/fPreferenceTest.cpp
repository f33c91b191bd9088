// The preference dialog under the offscreen platform: the hot-key boxes' rules, the switches,
// OK and Cancel, and moving the window by dragging.
#include "DialogHelpers.h"
#include "agent/dialogs/fPreference.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "support/FakeHotKeys.h"
#include "ui_fPreference.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

namespace {

// Opens TfrmPreference on a TPreference record, either directly with Open or through
// EditPreference with kvtest::WhenModal working the modal dialog, and types into the hot-key boxes
// with QTest. It then checks what the boxes show, the keys the dialog holds in ActivateKey,
// ExecuteKey and NextKey, and what reaches the record. Each key is one upper-case character shown
// as Ctrl + Alt + that character, and an empty key shows an empty box. boxes records the message
// boxes instead of showing them, which lets the tests check for the conflict warning.
class PreferenceDialog : public ::testing::Test {
protected:
    // A dialog on the record, shown (as EditPreference shows it, without the modal loop).
    std::unique_ptr<TfrmPreference> Open(const TPreference& record)
    {
        // The dialog is shown without its modal loop, so each test drives it directly, and it is
        // destroyed along with the returned pointer.
        auto dialog = std::make_unique<TfrmPreference>();
        dialog->Preference = record;
        dialog->show();
        return dialog;
    }

    // Width, Height, language and runtimes get values no control shows, so the OK test can check
    // that they come back untouched.
    static TPreference Record(const QString& activate, const QString& execute, const QString& next)
    {
        TPreference p;
        p.activateHotKey = activate;
        p.executeHotKey = execute;
        p.nextHotKey = next;
        p.Width = 700;
        p.Height = 500;
        p.selectedlanguage = "English";
        p.runtimes = 9;
        return p;
    }

    msgLib::FakeMessageBoxService boxes;
    kvtest::FakeHotKeys hotKeys;
};

}  // namespace

TEST_F(PreferenceDialog, ShowsTheRecord)
{
    TPreference record = Record("", "", "W");
    record.menuEffect = true;
    auto d = Open(record);
    EXPECT_EQ(d->ui->txtActivate->text(), "");
    EXPECT_EQ(d->ui->txtExecute->text(), "");
    // A single key W renders with the fixed Ctrl + Alt prefix, and the empty keys render as
    // nothing.
    EXPECT_EQ(d->ui->txtNext->text(), "Ctrl + Alt + W");
    EXPECT_TRUE(d->ui->chkMenuEffect->isChecked());
    EXPECT_FALSE(d->ui->chkStartup->isChecked());
    EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d->windowRole(), "frmPreference");
    EXPECT_FALSE(d->ui->txtNext->accessibleName().isEmpty());
}

TEST_F(PreferenceDialog, ShowsNoHints)
{
    auto d = Open(Record("", "", ""));
    ASSERT_FALSE(d->ui->chkStartup->toolTip().isEmpty());  // kept for the language packs
    for (QWidget* w : {static_cast<QWidget*>(d->ui->chkStartup), static_cast<QWidget*>(d->ui->chkMenuEffect)}) {
        // A tool-tip help event is sent straight to each check box; no tip may appear even though
        // a text is set.
        QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &hint);
        EXPECT_FALSE(QToolTip::isVisible()) << w->objectName().toStdString();
    }
}

TEST_F(PreferenceDialog, KeyRules)
{
    // Each row types one key into the Activate box of a fresh dialog. For example, 'n' while
    // Execute already holds N is refused with a warning and Activate keeps A, but 'n' while
    // Activate itself holds N is no conflict.
    struct Row {
        const char* what;
        QString activate, execute, next;  // the record
        Qt::Key key;
        char text;                  // the character typed (0: none)
        const char* activateShows;  // what the Activate box shows afterwards
        bool conflict;
    } rows[] = {
        {"a letter is taken in upper case", "", "", "", Qt::Key_N, 'n', "Ctrl + Alt + N", false},
        {"a digit", "A", "", "", Qt::Key_7, '7', "Ctrl + Alt + 7", false},
        {"punctuation", "", "", "", Qt::Key_Period, '.', "Ctrl + Alt + .", false},
        {"a character of another box", "A", "N", "", Qt::Key_N, 'n', "Ctrl + Alt + A", true},
        {"the box's own character", "N", "E", "X", Qt::Key_N, 'n', "Ctrl + Alt + N", false},
        {"Delete clears", "A", "E", "N", Qt::Key_Delete, 0, "", false},
        {"Backspace clears", "A", "E", "N", Qt::Key_Backspace, 0, "", false},
        {"a key without a character changes nothing", "A", "", "", Qt::Key_F5, 0, "Ctrl + Alt + A", false},
    };
    for (const Row& r : rows) {
        // Boxes from the previous row are cleared so the count applies to this row alone.
        boxes.shown.clear();
        auto d = Open(Record(r.activate, r.execute, r.next));
        // Keys that have a character are typed as that character so the event carries text;
        // Delete, Backspace and F5 are sent as bare keys.
        if (r.text)
            QTest::keyClick(d->ui->txtActivate, r.text);
        else
            QTest::keyClick(d->ui->txtActivate, r.key);
        EXPECT_EQ(d->ui->txtActivate->text(), r.activateShows) << r.what;
        ASSERT_EQ(boxes.shown.size(), r.conflict ? 1 : 0) << r.what;
        if (r.conflict) {
            EXPECT_EQ(boxes.shown[0].text, "Hotkey conflict!");
            EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Warning);
        }
        // The other boxes never change.
        EXPECT_EQ(d->ExecuteKey, r.execute) << r.what;
        EXPECT_EQ(d->NextKey, r.next) << r.what;
    }
}

TEST_F(PreferenceDialog, ACharacterThatNoKeyTypesIsRefused)
{
    auto d = Open(Record("A", "", ""));
    QTest::keyClick(d->ui->txtActivate, 'x');
    EXPECT_EQ(d->ActivateKey, "X");
    // The press carries a character but an unknown key code, so no key could type it; the box
    // keeps X.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x4E2D)));
    QApplication::sendEvent(d->ui->txtActivate, &press);
    EXPECT_EQ(d->ActivateKey, "X");
    EXPECT_EQ(d->ui->txtActivate->text(), "Ctrl + Alt + X");
}

TEST_F(PreferenceDialog, TextPutIntoABoxIsReplacedByItsRendering)
{
    auto d = Open(Record("A", "", ""));
    // Text set from code is overruled: Activate returns to its key's rendering and the empty
    // Execute box stays empty.
    d->ui->txtActivate->setText("anything");
    EXPECT_EQ(d->ui->txtActivate->text(), "Ctrl + Alt + A");
    d->ui->txtExecute->setText("x");
    EXPECT_EQ(d->ui->txtExecute->text(), "");
}

TEST_F(PreferenceDialog, OkWritesTheControlsAndKeepsTheRest)
{
    TPreference record = Record("A", "E", "N");
    record.menuEffect = true;
    // The lambda runs on the modal dialog that EditPreference opens and ends it with Return.
    kvtest::WhenModal<TfrmPreference>([](TfrmPreference* d) {
        QTest::keyClick(d->ui->txtNext, Qt::Key_Delete);
        QTest::keyClick(d->ui->txtExecute, 'b');
        d->ui->chkStartup->setChecked(true);
        QTest::keyClick(d, Qt::Key_Return);  // the default button
    });
    ASSERT_TRUE(EditPreference(record));
    // Only the hot keys and the startup switch came from the controls; every other field returns
    // as it was given.
    EXPECT_EQ(record.activateHotKey, "A");
    EXPECT_EQ(record.executeHotKey, "B");
    EXPECT_EQ(record.nextHotKey, "");
    EXPECT_TRUE(record.Autorun);
    EXPECT_TRUE(record.menuEffect);  // untouched, kept
    EXPECT_EQ(record.Width, 700);
    EXPECT_EQ(record.Height, 500);
    EXPECT_EQ(record.selectedlanguage, "English");
    EXPECT_EQ(record.runtimes, 9);
}

TEST_F(PreferenceDialog, CancelAndEscapeLeaveTheRecord)
{
    // Both ways out are tried on a fresh record after a key and a switch were edited; the record
    // must keep A and menuEffect false.
    for (bool escape : {false, true}) {
        TPreference record = Record("A", "E", "N");
        kvtest::WhenModal<TfrmPreference>([escape](TfrmPreference* d) {
            QTest::keyClick(d->ui->txtActivate, 'q');
            d->ui->chkMenuEffect->setChecked(true);
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->ui->btCancel->click();
        });
        EXPECT_FALSE(EditPreference(record)) << escape;
        EXPECT_EQ(record.activateHotKey, "A") << escape;
        EXPECT_FALSE(record.menuEffect) << escape;
    }
}

TEST_F(PreferenceDialog, DraggingTheSurfaceMovesTheWindowButNotOnControls)
{
    auto d = Open(Record("", "", ""));
    d->move(100, 100);
    const QPoint start = d->pos();
    // Dragging the group box moves the window by the drag distance. The second drag adds (-10, 5),
    // so the total is (10, 20).
    kvtest::Drag(d->ui->gboxHotKey, Qt::LeftButton, QPoint(3, 3), QPoint(20, 15));
    EXPECT_EQ(d->pos(), start + QPoint(20, 15));
    kvtest::Drag(d.get(), Qt::LeftButton, QPoint(2, 2), QPoint(-10, 5));
    EXPECT_EQ(d->pos(), start + QPoint(10, 20));
    // Dragging is reset once the button is released.
    EXPECT_FALSE(d->Dragging);
    // A right-button drag and a drag that starts on an edit box both leave the position unchanged.
    kvtest::Drag(d.get(), Qt::RightButton, QPoint(2, 2), QPoint(30, 30));
    EXPECT_EQ(d->pos(), start + QPoint(10, 20));
    kvtest::Drag(d->ui->txtActivate, Qt::LeftButton, QPoint(3, 3), QPoint(30, 30));
    EXPECT_EQ(d->pos(), start + QPoint(10, 20));
    EXPECT_FALSE(d->Dragging);
}
