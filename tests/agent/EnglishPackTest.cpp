// The shipped English language pack is the windows' own texts: translating any window into it
// changes no caption, hint, item or column title (translators start from it, and the other
// packs follow its keys).
#include "AgentTestSupport.h"
#include "AllWindows.h"
#include "WindowTexts.h"
#include "core/langLib.h"

namespace {

using kvtest::Differences;
using kvtest::Texts;

// Every text a translation may set but the status tips: the windows give their controls tool
// tips only, and a pack's hint sets the status tip as well.
Texts TextsOf(QWidget* window)
{
    Texts t = kvtest::TextsOf(window);
    for (auto it = t.begin(); it != t.end();)
        it = it.key().endsWith(QLatin1String(".StatusTip")) ? t.erase(it) : std::next(it);
    return t;
}

class EnglishPack : public kvtest::AgentFixture {};

}  // namespace

TEST_F(EnglishPack, ChangesNoTextOfAnyWindow)
{
    MakeDb();
    TfrmMain main;
    ASSERT_TRUE(main.ModelLoaded());
    TfrmRandomListEditor editor;
    const std::vector<kvtest::WindowMaker> makers = kvtest::AllWindowMakers(main, editor);
    // Made and read without a pack, then translated into the shipped English one.
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<Texts> before;
    for (const auto& make : makers) {
        windows.push_back(make());
        before.push_back(TextsOf(windows.back().get()));
    }
    const Texts mainBefore = TextsOf(&main);
    CopyPack("English");
    CopyPack("Deutsch");
    windows.push_back(nullptr);  // the main window, which the test does not own
    before.push_back(mainBefore);
    // Into English at once, and into German and back: the same texts.
    for (const QStringList& languages : {QStringList{"English"}, QStringList{"Deutsch", "English"}}) {
        for (size_t i = 0; i < windows.size(); ++i) {
            QWidget* window = windows[i] ? windows[i].get() : &main;
            for (const QString& language : languages) TranslateForm(language, window);
            EXPECT_EQ(Differences(before[i], TextsOf(window)).join('\n').toStdString(), "")
                << window->objectName().toStdString() << " after " << languages.join(", ").toStdString();
        }
    }
    // German did change them.
    TranslateForm("Deutsch", &main);
    EXPECT_NE(Differences(mainBefore, TextsOf(&main)), QStringList());
}
