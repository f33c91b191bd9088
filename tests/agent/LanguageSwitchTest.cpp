// Choosing another language in the running agent: after German, English (or a pack without
// translations) shows in every window, panel and dialog exactly what a start in English shows,
// also where German has keys that English lacks.
#include "AgentTestSupport.h"
#include "AllWindows.h"
#include "WindowTexts.h"
#include "agent/AgentStartup.h"
#include "ui_fMain.h"

#include <QMenu>
#include <QPushButton>
#include <map>

namespace {

using kvtest::Differences;
using kvtest::Texts;
using kvtest::TextsOf;

using WindowTexts = std::map<QString, Texts>;

class LanguageSwitch : public kvtest::AgentFixture {
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        CopyPack("English");
        CopyPack("Deutsch");
        // The font of the English pack, and not one text.
        WritePack("Blank", "[Info]\nDefaultFontName=Arial\nDefaultFontSize=8\n[Translations]\n");
    }

    // Starts the agent in language, as a user who has started it before (no wizard, hidden).
    void Start(TAgent& agent, const QString& language)
    {
        QFile::remove(DbFile());
        MakeDb(QStringLiteral("UPDATE Preference SET runtimes=3, selectedlanguage='%1';").arg(language));
        ASSERT_TRUE(StartAgent(agent, {}));
        ASSERT_EQ(CurrentLanguage, language);
    }

    // Shows each panel through its action, ending with the music panel.
    static void ShowEveryPanel(TfrmMain& w)
    {
        for (QAction* a :
             {w.ui->actWelcome, w.ui->actRandomList, w.ui->actSchedule, w.ui->actWallpaper, w.ui->actMusic})
            a->trigger();
    }

    static void ChooseLanguage(TfrmMain& w, const QString& language)
    {
        for (QAction* item : w.ui->mnuLanguage->actions())
            if (item->data().toString() == language)
                return item->trigger();
        ADD_FAILURE() << "no language item " << language.toStdString();
    }

    // The texts of the main window, of each panel as the main window shows it, and of each dialog
    // made now.
    static WindowTexts AllTexts(TfrmMain& w)
    {
        WindowTexts all;
        ShowEveryPanel(w);
        all["frmMain"] = TextsOf(&w);
        // The tip is one of the pack's, chosen at random.
        all["frmMain"].remove("labTips.Caption");
        for (int id = 0; id < TfrmMain::PanelCount; ++id)
            if (TPanelForm* panel = w.Panel(TfrmMain::TPanelId(id)))
                all[panel->objectName()] = TextsOf(panel);
        TfrmRandomListEditor editor;
        for (const kvtest::WindowMaker& make : kvtest::DialogMakers(w, editor)) {
            const std::unique_ptr<QWidget> dialog = make();
            all[dialog->objectName()] = TextsOf(dialog.get());
        }
        return all;
    }

    // The texts of every window of an agent started in English.
    WindowTexts EnglishStartTexts()
    {
        TAgent agent;
        Start(agent, "English");
        return agent.frmMain ? AllTexts(*agent.frmMain) : WindowTexts();
    }

    static QStringList AllDifferences(const WindowTexts& want, const WindowTexts& got)
    {
        QStringList out;
        for (const auto& [window, texts] : want) {
            const auto found = got.find(window);
            for (const QString& d : Differences(texts, found == got.end() ? Texts() : found->second))
                out << window + ": " + d;
        }
        return out;
    }
};

}  // namespace

TEST_F(LanguageSwitch, FromGermanEveryWindowShowsWhatAnEnglishStartShows)
{
    WindowTexts english;
    ASSERT_NO_FATAL_FAILURE(english = EnglishStartTexts());
    ASSERT_EQ(english.size(), size_t(1 + TfrmMain::PanelCount + 11));
    // The languages chosen after a start in German; the last is English or has no text at all.
    const QStringList paths[] = {
        {"English"}, {"Blank"}, {"English", "Deutsch", "English"}, {"Blank", "Deutsch", "Blank"}};
    for (const QStringList& languages : paths) {
        TAgent agent;
        ASSERT_NO_FATAL_FAILURE(Start(agent, "Deutsch"));
        TfrmMain& w = *agent.frmMain;
        // Every panel shown in German, twice (a panel is translated at each show), the music
        // panel last: it is the one on show when the language changes, the others are
        // translated when they show again.
        ShowEveryPanel(w);
        ShowEveryPanel(w);
        ASSERT_EQ(w.findChild<QPushButton*>("btAddFiles")->text(), "&Hinzufügen");
        for (const QString& language : languages) {
            ChooseLanguage(w, language);
            ASSERT_EQ(CurrentLanguage, language);
            ShowEveryPanel(w);
        }
        EXPECT_EQ(AllDifferences(english, AllTexts(w)).join('\n').toStdString(), "")
            << "German, then " << languages.join(", ").toStdString();
    }
}

TEST_F(LanguageSwitch, GermanDiffersFromEnglishInTheMainWindowAndEveryPanel)
{
    // The comparison above sees the German texts where the agent keeps its windows (the dialogs
    // are made anew each time).
    WindowTexts english;
    ASSERT_NO_FATAL_FAILURE(english = EnglishStartTexts());
    TAgent agent;
    ASSERT_NO_FATAL_FAILURE(Start(agent, "Deutsch"));
    const WindowTexts german = AllTexts(*agent.frmMain);
    QStringList kept = {"frmMain"};
    for (int id = 0; id < TfrmMain::PanelCount; ++id)
        kept << agent.frmMain->Panel(TfrmMain::TPanelId(id))->objectName();
    for (const QString& window : kept)
        EXPECT_NE(Differences(english.at(window), german.at(window)), QStringList()) << window.toStdString();
}
