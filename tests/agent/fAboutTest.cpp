// The About and credits windows under the offscreen platform.
#include "AgentTestSupport.h"
#include "DialogHelpers.h"
#include "agent/dialogs/fAbout.h"
#include "support/FakeLauncher.h"
#include "ui_fAbout.h"
#include "ui_fCredit.h"

#include <QTest>

using kvtest::AgentFixture;

// Each test builds a fresh AgentFixture; nothing is shared between the tests here.
class AboutWindow : public AgentFixture {};

TEST_F(AboutWindow, ShowsTheProductAndClosesWithEnter)
{
    bool seen = false;
    // The handler is registered before ShowAbout is called, and seen proves it ran by the time
    // ShowAbout returned.
    kvtest::WhenModal<TfrmAbout>([&](TfrmAbout* about) {
        seen = true;
        EXPECT_EQ(about->ui->labAboutTitle->text(), "Kestrava Vurada 4.20");
        EXPECT_EQ(about->ui->btCredit->toolTip(), "Check credits of Tovra");
        EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(about->windowRole(), "frmAbout");
        EXPECT_FALSE(about->ui->Image2->pixmap().isNull());
        EXPECT_FALSE(about->ui->Image2->accessibleName().isEmpty());
        // Return closes the dialog, so it is already hidden when the next line checks.
        QTest::keyClick(about, Qt::Key_Return);
        EXPECT_FALSE(about->isVisible());
    });
    ShowAbout();
    EXPECT_TRUE(seen);
}

TEST_F(AboutWindow, MovesOnlyWithTheLeftButtonOnItsSurfaceAndText)
{
    TfrmAbout about;
    about.show();
    about.move(50, 60);
    // A right-button drag must leave the window where it is.
    kvtest::Drag(about.ui->labNotice, Qt::RightButton, QPoint(4, 4), QPoint(25, 25));
    EXPECT_EQ(about.pos(), QPoint(50, 60));
    kvtest::Drag(about.ui->labNotice, Qt::LeftButton, QPoint(4, 4), QPoint(25, 10));
    // The left drag moves the window by (25, 10), from (50, 60) to (75, 70).
    EXPECT_EQ(about.pos(), QPoint(75, 70));
    // The same drag started on the OK button leaves the window in place: only the surface and text
    // start a move.
    kvtest::Drag(about.ui->btOK, Qt::LeftButton, QPoint(4, 4), QPoint(25, 10));
    EXPECT_EQ(about.pos(), QPoint(75, 70));
}

TEST_F(AboutWindow, TheLogoOpensTheWebSite)
{
    kvtest::FakeLauncher launcher;
    TfrmAbout about;
    about.show();
    QTest::mouseClick(about.ui->Image2, Qt::LeftButton);
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].kind, kvtest::FakeLauncher::Call::Url);
    EXPECT_EQ(launcher.calls[0].program, HomepageAddress);
}

TEST_F(AboutWindow, DraggingFromTheLogoNeitherMovesTheWindowNorOpensTheSite)
{
    kvtest::FakeLauncher launcher;
    TfrmAbout about;
    about.show();
    about.move(50, 60);
    // A release point 30 pixels past the logo's bottom-right corner lands outside it, so the press
    // does not count as a click and the launcher gets no call.
    const QPoint beyond(about.ui->Image2->width() + 30, about.ui->Image2->height() + 30);
    kvtest::Drag(about.ui->Image2, Qt::LeftButton, QPoint(4, 4), beyond);
    EXPECT_EQ(about.pos(), QPoint(50, 60));
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(AboutWindow, FollowsTheLanguagePackButTheCreditsNever)
{
    // The pack gives RzLabel1 a caption both bare and with the frmCredit prefix; the credits
    // window still keeps its built-in texts.
    WritePack("Pirate",
              "[Translations]\nlabAboutTitle.Caption=Kestrava Arrr\nRzLabel1.Caption=Crew\n"
              "frmCredit.RzLabel1.Caption=Crew\n");
    langLib::CurrentLanguage = "Pirate";
    QString aboutTitle, creditTitle, credits;
    kvtest::WhenModal<TfrmAbout>([&](TfrmAbout* about) {
        aboutTitle = about->ui->labAboutTitle->text();
        kvtest::WhenModal<TfrmCredit>([&](TfrmCredit* credit) {
            creditTitle = credit->ui->RzLabel1->text();
            credits = credit->ui->RzLabel2->text();
            EXPECT_EQ(credit->windowTitle(), "Credits");
            // Closing the credits lets the About handler go on, and accepting the About window
            // then lets ShowAbout return.
            credit->ui->RzBitBtn1->click();
        });
        about->ui->btCredit->click();  // the credits open over the About window
        about->accept();
    });
    ShowAbout();
    EXPECT_EQ(aboutTitle, "Kestrava Arrr");
    EXPECT_EQ(creditTitle, "Credits");
    EXPECT_EQ(credits, "The following people have all helped with \nKestrava in some way (in no particular order)");
}
