#include "saver/SaverFixture.h"
#include "support/WaitUntil.h"

#include <QTest>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <thread>

#include "platform/database/Ado.h"

using kvtest::SaverTest;

namespace {

// Moves the mouse over the window to a new place each time; true when the window closed by then.
int MovesUntilClosed(TfrmScreen& frm, int limit)
{
    QWindow* w = frm.windowHandle();
    for (int i = 1; i <= limit; ++i) {
        QTest::mouseMove(w, QPoint(100 + i, 100 + (i % 2)));
        if (frm.isHidden())
            return i;
    }
    return 0;
}

}  // namespace

class ScreenClose : public SaverTest {
protected:
    // A window showing the error display (no random list).
    std::unique_ptr<TfrmScreen> ErrorDisplay()
    {
        auto frm = Show();
        EXPECT_EQ(frm->StartCode, TfrmScreen::scNoRandomList);
        return frm;
    }
    // A window that chose no list (form type 0): counts moves as the picture show does.
    std::unique_ptr<TfrmScreen> PlainShow()
    {
        AddList("A", 3, {File("a.jpg")});
        AddSchedule(Daily("Every day", {4242}));
        auto frm = Show();
        EXPECT_EQ(frm->FormType, 0);
        return frm;
    }
};

TEST_F(ScreenClose, ErrorDisplayClosesAtTheSixthMove)
{
    auto frm = ErrorDisplay();
    MouseMoveBudget = 0;  // the error display gives a fresh budget
    frm = nullptr;
    frm = ErrorDisplay();
    EXPECT_EQ(MovesUntilClosed(*frm, 20), 6);
}

TEST_F(ScreenClose, PlainShowClosesAtTheSixthMoveAfterSixMovesThatChangedThePlace)
{
    auto frm = PlainShow();
    EXPECT_EQ(MovesUntilClosed(*frm, 30), 12);
}

TEST_F(ScreenClose, InputThatClosesAndInputThatDoesNot)
{
    struct Case {
        const char* what;
        std::function<void(QWindow*)> input;
        bool closes;
    };
    const QList<Case> cases = {
        {"a letter", [](QWindow* w) { QTest::keyClick(w, Qt::Key_A); }, true},
        {"Escape", [](QWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
        {"Shift", [](QWindow* w) { QTest::keyPress(w, Qt::Key_Shift); }, true},
        {"Alt", [](QWindow* w) { QTest::keyPress(w, Qt::Key_Alt); }, false},
        {"F10", [](QWindow* w) { QTest::keyClick(w, Qt::Key_F10); }, false},
        {"Alt+X", [](QWindow* w) { QTest::keyClick(w, Qt::Key_X, Qt::AltModifier); }, false},
        {"left button", [](QWindow* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
        {"right button", [](QWindow* w) { QTest::mousePress(w, Qt::RightButton, {}, QPoint(5, 5)); }, true},
        {"middle button", [](QWindow* w) { QTest::mousePress(w, Qt::MiddleButton, {}, QPoint(5, 5)); }, false},
        {"wheel",
         [](QWindow* w) {
             QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
             QGuiApplication::sendEvent(w, &e);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto frm = ErrorDisplay();
            c.input(frm->windowHandle());
            EXPECT_EQ(frm->isHidden(), c.closes);
            if (!c.closes)
                QTest::mousePress(frm->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_TRUE(frm->isHidden());
        }
        {
            auto frm = PlainShow();
            c.input(frm->windowHandle());
            EXPECT_EQ(frm->isHidden(), c.closes);
        }
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
    }
}

TEST_F(ScreenClose, ClosingStopsTheTimersAndTheInputWatch)
{
    auto frm = PlainShow();
    frm->Timer->SetEnabled(true);
    QTest::keyClick(frm->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(frm->isHidden());
    EXPECT_TRUE(frm->Closing);
    EXPECT_FALSE(frm->Timer->Enabled());
    EXPECT_FALSE(frm->TimerMusic->Enabled());
    const int budget = MouseMoveBudget;
    QTest::mouseMove(frm->windowHandle(), QPoint(300, 300));
    EXPECT_EQ(MouseMoveBudget, budget);
}

TEST_F(ScreenClose, TheScheduleLogWaitsForAnotherProgramsLongWrite)
{
    // Another program holds the write lock for longer than one busy timeout: the log written at
    // close waits on and is kept.
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t sid = AddSchedule(Daily("Every day", {a}));
    auto frm = std::make_unique<TfrmScreen>();
    frm->CurrentFile = "/shown/after the lock.scr";
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        platform::Connection other;
        other.SetConnectionString("Data Source=" + dbFile + ";Jet OLEDB:Database Password=" + DbPassword);
        other.Open();
        other.Execute("BEGIN IMMEDIATE");
        locked = true;
        QThread::msleep(platform::kBusyTimeoutMs + 1500);
        other.Execute("COMMIT");
    });
    while (!locked) QThread::msleep(5);
    frm->close();
    holder.join();
    EXPECT_EQ(LogOf(sid).LastFile, "/shown/after the lock.scr");
}

// Events that parts of the program send their own windows (a web view that moves its focus on
// as it goes away sends its window a Tab) are not the user's input: they never end the show.
TEST_F(ScreenClose, InputThatTheProgramSendsItsOwnWindowsDoesNotClose)
{
    auto frm = PlainShow();
    QWindow other;
    other.show();
    for (QWindow* w : {frm->windowHandle(), &other}) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &tab);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &click);
        for (int i = 0; i < 20; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(10 + i, 10), QPointF(10 + i, 10), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(w, &move);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(frm->isHidden());
    EXPECT_FALSE(frm->Closing);
    QTest::keyClick(frm->windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(frm->isHidden()) << "the user's Tab";
}

namespace {

// A window that notes whether the show was still up when a key reached it.
class KeyWitness : public QWindow {
public:
    explicit KeyWitness(TfrmScreen& show) : show_(show) {}
    bool shownAtKey = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            shownAtKey = !show_.isHidden();
        return QWindow::event(e);
    }

private:
    TfrmScreen& show_;
};

}  // namespace

// The window that the key went to may go with the show (a cover, the player's view): the show
// closes once the key has reached it.
TEST_F(ScreenClose, TheShowClosesAfterTheKeyThatEndsItHasBeenDelivered)
{
    auto frm = PlainShow();
    KeyWitness other(*frm);
    other.show();
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_TRUE(other.shownAtKey);
    EXPECT_TRUE(frm->isHidden());
}
