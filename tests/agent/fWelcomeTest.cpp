// The welcome panel in the main window under the offscreen platform.
#include "AgentTestSupport.h"
#include "agent/AgentStartup.h"
#include "agent/panels/fWelcome.h"
#include "ui_fMain.h"
#include "ui_fWelcome.h"

#include <QSignalSpy>
#include <QTest>

using kvtest::AgentFixture;

// Each test gets an agent started on the database it makes, and reaches the welcome panel through
// the main window.
class WelcomePanel : public AgentFixture {
protected:
    // The agent started on an empty installation, and its welcome panel.
    TfrmWelcome* Start()
    {
        MakeDb("UPDATE Preference SET runtimes=4;");
        EXPECT_TRUE(StartAgent(agent, {}));
        // Gives null when the agent made no main window, and null also when the welcome slot holds
        // another type, so callers assert before use.
        return agent.frmMain ? qobject_cast<TfrmWelcome*>(agent.frmMain->Panel(TfrmMain::piWelcome)) : nullptr;
    }
    TAgent agent;
};

namespace {

// The four amount texts of the panel and one letter per status light, in the order lists,
// schedules, music, wallpaper.
struct Shown {
    QString lists, schedules, music, wallpaper;
    QString lights;  // R or G per row
};

Shown Read(TfrmWelcome& w)
{
    Shown s{w.ui->labRLAmount->text(), w.ui->labScheduleAmount->text(), w.ui->labMusicAmount->text(),
            w.ui->labWallpaperStatus->text(), QString()};
    // Takes the first letter of each light's kvLight property, so "Green" becomes G and a red
    // light R.
    for (QLabel* light : {w.ui->imgRandomList, w.ui->imgSchedule, w.ui->imgMusic, w.ui->imgWallpaper})
        s.lights += light->property("kvLight").toString().left(1);
    return s;
}

}  // namespace

TEST_F(WelcomePanel, IsShownAtStartWithTheCountsOfTheModel)
{
    // Each row gives SQL for a fresh database and what the panel should show. The empty row
    // expects zeros, NO and four red lights.
    struct Row {
        const char* sql;
        Shown want;
    } rows[] = {
        {"", {"0", "0", "0", "NO", "RRRR"}},
        {"INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'a', '', 3), (2, 'b', '', 1);"
         "INSERT INTO MusicList (orderid, filename) VALUES (0, '/m/1.mp3'), (1, '/m/2.mp3'), (2, '/m/3.mp3');"
         "UPDATE Wallpaper SET Activate=-1, IntervalType=2;",
         {"2", "1", "3", "YES", "GGGG"}},
    };
    for (const Row& r : rows) {
        // The previous row's file is removed so each row starts from a new database.
        QFile::remove(DbFile());
        MakeDb(QString("UPDATE Preference SET runtimes=4;") + r.sql);
        // Schedules are not made by the SQL. One is added through TSchedule whenever the row
        // expects a non-zero schedule count.
        if (r.want.schedules != "0") {
            TSchedule schedule;
            TScheduleRecord evening;
            evening.sname = "Evening";
            schedule.AddSchedule(evening);
        }
        // A new agent per row, so each start reads its own database.
        TAgent started;
        ASSERT_TRUE(StartAgent(started, {}));
        auto* welcome = qobject_cast<TfrmWelcome*>(started.frmMain->Panel(TfrmMain::piWelcome));
        ASSERT_TRUE(welcome);
        // At start the welcome panel is both the current panel and showing.
        EXPECT_EQ(started.frmMain->CurrentPanel, welcome);
        EXPECT_TRUE(welcome->Showing());
        const Shown s = Read(*welcome);
        EXPECT_EQ(s.lists, r.want.lists) << r.sql;
        EXPECT_EQ(s.schedules, r.want.schedules) << r.sql;
        EXPECT_EQ(s.music, r.want.music) << r.sql;
        EXPECT_EQ(s.wallpaper, r.want.wallpaper) << r.sql;
        EXPECT_EQ(s.lights, r.want.lights) << r.sql;
    }
}

TEST_F(WelcomePanel, CountsAreASnapshotUntilWelcomeIsChosenAgain)
{
    TfrmWelcome* welcome = Start();
    ASSERT_TRUE(welcome);
    TfrmMain& main = *agent.frmMain;
    // The model changes after the panel was filled, and the label keeps the old count.
    main.MusicList << "/m/new.mp3";
    main.Wallpaper.Activate = true;
    EXPECT_EQ(welcome->ui->labMusicAmount->text(), "0");
    // Choosing Welcome again refills the counts, the wallpaper status and the lights from the
    // model.
    main.ui->actWelcome->trigger();
    EXPECT_EQ(welcome->ui->labMusicAmount->text(), "1");
    EXPECT_EQ(welcome->ui->labWallpaperStatus->text(), "YES");
    EXPECT_EQ(welcome->ui->imgMusic->property("kvLight"), "Green");
}

TEST_F(WelcomePanel, DoubleClicksOnTheTitlesOpenTheirPanels)
{
    TfrmWelcome* welcome = Start();
    ASSERT_TRUE(welcome);
    TfrmMain& main = *agent.frmMain;
    const std::pair<QLabel*, QAction*> rows[] = {
        {welcome->ui->labRandomlistCount, main.ui->actRandomList},
        {welcome->ui->labScheduleCount, main.ui->actSchedule},
        {welcome->ui->labMusicCount, main.ui->actMusic},
        {welcome->ui->labWallpaperStatusTitle, main.ui->actWallpaper},
    };
    for (const auto& [label, action] : rows) {
        // One spy per action, created just before its double-click, so each count covers only that
        // click.
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::mouseDClick(label, Qt::LeftButton);
        EXPECT_EQ(triggered.count(), 1) << label->objectName().toStdString();
    }
    // The values themselves do nothing.
    QSignalSpy any(main.ui->actRandomList, &QAction::triggered);
    // A double-click on the amount label does not trigger the action.
    QTest::mouseDClick(welcome->ui->labRLAmount, Qt::LeftButton);
    EXPECT_EQ(any.count(), 0);
}

TEST_F(WelcomePanel, ALongTranslatedTitleLeavesTheWindowItsWidth)
{
    // The window and its left pane as they open in English.
    MakeDb("UPDATE Preference SET runtimes=4;");
    int englishLeft = 0;
    {
        TAgent english;
        ASSERT_TRUE(StartAgent(english, {}));
        english.frmMain->show();
        // Posted layout requests are processed so width and splitter sizes are final before they
        // are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_EQ(english.frmMain->width(), 607);
        // The left pane's English width is the reference each translated start is compared with.
        englishLeft = english.frmMain->ui->splMain->sizes().value(0);
        ASSERT_GT(englishLeft, 0);
    }
    QFile::remove(DbFile());
    // 46 copies of an 11-character word with its trailing space give 506 characters.
    const QByteArray title = QByteArray("Gesamtzahl ").repeated(46);  // 506 characters
    MakeDb("UPDATE Preference SET runtimes=4, selectedlanguage='Long';");
    for (const char* key : {"labRandomlistCount", "labScheduleCount", "labMusicCount", "labWallpaperStatusTitle"}) {
        SCOPED_TRACE(key);
        // Each pass writes a pack that translates only this one title, so a growing window is
        // traced to the title that caused it.
        WritePack("Long", "[Translations]\n" + QByteArray(key) + ".Caption=" + title + "\n");
        TAgent agent;
        ASSERT_TRUE(StartAgent(agent, {}));
        TfrmMain& main = *agent.frmMain;
        auto* welcome = qobject_cast<TfrmWelcome*>(main.Panel(TfrmMain::piWelcome));
        ASSERT_NE(welcome, nullptr);
        main.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The label shows the long text. trimmed drops the final space, which the label text is
        // expected to lack.
        ASSERT_EQ(welcome->findChild<QLabel*>(key)->text(), QString::fromLatin1(title.trimmed()));
        // The long title changes neither the window's 607 by 420 size, its minimum width nor the
        // left pane's English width.
        EXPECT_EQ(main.width(), 607);
        EXPECT_EQ(main.height(), 420);
        EXPECT_LE(main.minimumSizeHint().width(), 607);
        EXPECT_EQ(main.ui->splMain->sizes().value(0), englishLeft);
    }
}
