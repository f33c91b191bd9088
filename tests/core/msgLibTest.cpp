/*
 * Tests the message library: the English defaults of its texts, language packs that replace them,
 * %s substitution in FormatMessage, and the confirm, warning and information boxes. Pack tests use
 * PackFixture to write packs into the install folder and load them by name. Box tests run two
 * ways: through a fake service with scripted answers, and through real modal QMessageBox dialogs.
 * For the real boxes, AnswerNextBox arms a polling timer before the blocking call. The timer then
 * fires inside the box's modal event loop, records the box and answers it.
 */
#include "core/msgLib.h"
#include "tests/core/PackFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class MsgLib : public PackFixture {
protected:
    // Messages are reset after the fixture's own setup so each test starts from the English texts.
    // TearDown resets them again so a loaded pack cannot leak into the tests that do not use this
    // fixture.
    void SetUp() override
    {
        PackFixture::SetUp();
        ResetMessages();
    }
    void TearDown() override { ResetMessages(); }
};

// Each row ties a pack key to the global text it fills and to that text's English default.
// lineBreaks says whether a backslash-n escape in the pack becomes a real line break for that
// text.
struct KeyedText {
    const char* key;
    QString* text;
    const char* english;
    bool lineBreaks;
};

// Texts outside this table, such as m_InputName, are checked separately as fixed English texts
// that no pack replaces.
const KeyedText Keyed[] = {
    {"m_NotValidRLFile", &m_NotValidRLFile, "This is not a validate randomlist file!", false},
    {"m_NotValidRLFileItem", &m_NotValidRLFileItem, "This is not a folder or a validate randomlist %s file", true},
    {"m_LsRandomInfo", &m_LsRandomInfo, "Total %s items (%s)", false},
    {"m_NoFolder", &m_NoFolder, "No folder", false},
    {"m_Found", &m_Found, "Found: %s files", true},
    {"m_SearchStandby", &m_SearchStandby, "Ready to search", true},
    {"m_SearchFinish", &m_SearchFinish, "Search finished", true},
    {"m_HotKeyConflict", &m_HotKeyConflict, "Hotkey conflict!", true},
    {"m_HasModified", &m_HasModified, "This setting has been modified, do you want to save it?", true},
    {"m_MainFileMissed", &m_MainFileMissed, "Cannot find the installed folder, please reinstall Kestrava Vurada 4.0",
     true},
};

}  // namespace

TEST_F(MsgLib, EnglishDefaultsAndFixedTexts)
{
    for (const KeyedText& k : Keyed) EXPECT_EQ(*k.text, k.english) << k.key;
    EXPECT_EQ(m_InputName, "Please input the name!");
    EXPECT_EQ(m_NoFileInList, "There is no file in the list!");
    EXPECT_EQ(m_NoSelectedSchedule, "There is no selected schedule!");
}

TEST_F(MsgLib, BackslashNBecomesALineBreakOnlyWhereTheTableSaysSo)
{
    QByteArray pack = "[Messages]\n";
    // Each value holds both a lowercase \n and an uppercase \N escape. Rows marked lineBreaks must
    // turn both into line breaks, and all other rows must keep both as literal characters.
    for (const KeyedText& k : Keyed) pack += QByteArray(k.key) + "=First line\\nsecond\\Nthird\n";
    // m_InputName is present in the pack but must still read its English text afterwards.
    pack += "m_InputName=never\n";
    WritePack("Lines", pack);
    LoadMessages("Lines");
    for (const KeyedText& k : Keyed)
        EXPECT_EQ(*k.text, k.lineBreaks ? "First line\nsecond\nthird" : "First line\\nsecond\\Nthird") << k.key;
    EXPECT_EQ(m_InputName, "Please input the name!");
}

TEST_F(MsgLib, AKeyThePackLacksGivesTheEnglishTextNotThatOfThePackBefore)
{
    // Switching from one language to another leaves nothing of the first where the second has
    // no key.
    WritePack("Deutsch", "[Messages]\nm_Found=Gefunden: %s Dateien\nm_NoFolder=Kein Ordner\n");
    // Partial has no m_Found key, so after it loads, m_Found must fall back to English rather than
    // keep the German text. m_SearchFinish is present but empty.
    WritePack("Partial", "[Messages]\nm_NoFolder=Pas de dossier\nm_SearchFinish=\n");
    LoadMessages("Deutsch");
    LoadMessages("Partial");
    EXPECT_EQ(m_Found, "Found: %s files");
    EXPECT_EQ(m_NoFolder, "Pas de dossier");
    EXPECT_EQ(m_SearchFinish, "") << "a present, empty key gives an empty text";
    EXPECT_EQ(m_HasModified, "This setting has been modified, do you want to save it?");
    // A pack name that does not exist and an empty name both leave the current texts untouched. A
    // partial pack behaves differently: it resets every key it lacks.
    LoadMessages("Missing");
    LoadMessages("");
    EXPECT_EQ(m_NoFolder, "Pas de dossier") << "without a pack nothing changes";
}

TEST_F(MsgLib, PackFoundThroughTheInstalledFolder)
{
    WritePack("Deutsch", "[Messages]\nm_NoFolder=Kein Ordner\n");
    // With the registry's installed-path value pointing at a folder that holds no pack, loading
    // keeps English. Pointing it back at the install folder finds the pack, so packs are looked up
    // under that value.
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, install_.path() + "/elsewhere");
    LoadMessages("Deutsch");
    EXPECT_EQ(m_NoFolder, "No folder");
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, install_.path());
    LoadMessages("Deutsch");
    EXPECT_EQ(m_NoFolder, "Kein Ordner");
}

TEST(FormatMessage, ReplacesPercentSOnly)
{
    // Each %s takes the next argument in order, while every other % sequence stays, including %S.
    // In "%%s" only the second % forms %s, giving "%A". Inserted arguments are not scanned again.
    // Missing arguments leave %s in place, and extra arguments are dropped.
    struct Row {
        QString text;
        QStringList args;
        QString expected;
    } rows[] = {
        {"Total %s items (%s)", {"12", "3,456KB"}, "Total 12 items (3,456KB)"},
        {"%n %x %d %p %%s %S", {"A"}, "%n %x %d %p %A %S"},
        {"Found: %s files", {"%s and %n"}, "Found: %s and %n files"},
        {"%s and %s", {"one"}, "one and %s"},
        {"no placeholder", {"unused"}, "no placeholder"},
        {"100%", {"x"}, "100%"},
        {"%s%s", {"a", "b", "c"}, "ab"},
    };
    for (const Row& r : rows) EXPECT_EQ(FormatMessage(r.text, r.args), r.expected) << r.text.toStdString();
}

TEST(MessageBoxes, FakeAnswersAndRecordsEachBox)
{
    // While the fake exists, it takes the place of the current service and consumes one queued
    // answer per confirm box, in order. ConfirmYesNo is true only for mrYes. ConfirmYesNoCancel
    // maps yes, no and cancel to 6, 7 and 2.
    FakeMessageBoxService fake;
    fake.Answer(mrYes);
    fake.Answer(mrNo);
    fake.Answer(mrCancel);
    fake.Answer(mrYes);
    fake.Answer(mrNo);
    fake.Answer(mrCancel);
    EXPECT_TRUE(ConfirmYesNo("Save?"));
    EXPECT_FALSE(ConfirmYesNo("Save?"));
    EXPECT_FALSE(ConfirmYesNo("Save?"));
    EXPECT_EQ(ConfirmYesNoCancel("Keep?"), 6);
    EXPECT_EQ(ConfirmYesNoCancel("Keep?"), 7);
    EXPECT_EQ(ConfirmYesNoCancel("Keep?"), 2);
    ShowWarning("Careful");
    ShowInfo("Done");

    // The eight boxes are six confirms, then the warning, then the information box. Index 3 is the
    // first yes/no/cancel box.
    ASSERT_EQ(fake.shown.size(), 8);
    const BoxRequest& yesNo = fake.shown[0];
    EXPECT_EQ(yesNo.kind, BoxKind::Confirm);
    EXPECT_EQ(yesNo.title, "Confirm");
    EXPECT_EQ(yesNo.text, "Save?");
    EXPECT_EQ(yesNo.buttons, (QVector<BoxResult>{mrYes, mrNo}));
    EXPECT_EQ(fake.shown[3].buttons, (QVector<BoxResult>{mrYes, mrNo, mrCancel}));
    EXPECT_EQ(fake.shown[6].kind, BoxKind::Warning);
    EXPECT_EQ(fake.shown[6].title, "Warning");
    EXPECT_EQ(fake.shown[6].buttons, QVector<BoxResult>{mrOK});
    EXPECT_EQ(fake.shown[7].kind, BoxKind::Information);
    EXPECT_EQ(fake.shown[7].title, "Information");
    EXPECT_EQ(fake.shown[7].text, "Done");
}

TEST(MessageBoxes, FakeRestoresThePreviousService)
{
    // The nested fakes show that each one restores the service that was active when it was built.
    // When inner ends, outer is current again, not the real service.
    MessageBoxService* real = &MessageBoxes();
    {
        FakeMessageBoxService outer;
        {
            FakeMessageBoxService inner;
            EXPECT_EQ(&MessageBoxes(), &inner);
        }
        EXPECT_EQ(&MessageBoxes(), &outer);
    }
    EXPECT_EQ(&MessageBoxes(), real);
}

namespace {

// Holds what the timer callback read from the live box, because the box is gone once the blocking
// call returns.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Waits (within a bounded time) for the modal box, records it and answers it with answer.
void AnswerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> answer)
{
    // Both objects are allocated on the heap because the callback outlives this function. The
    // callback frees them once it finds a box, or once it gives up after 10 seconds.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, &seen, answer] {
        // Until the blocking call opens its box, there may be no visible modal QMessageBox. The
        // callback then simply returns and tries again on the next 10 ms tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (clock->elapsed() > 10000) {
                ADD_FAILURE() << "no message box appeared";
                timer->stop();
                timer->deleteLater();
                delete clock;
            }
            return;
        }
        // The timer is stopped first so it cannot fire into a later box. deleteLater is used
        // because this code is still running inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        delete clock;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // The box is answered last, because answering closes it.
        answer(box);
    });
    timer->start(10);
}

auto Key(Qt::Key key)
{
    return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}

// Closing the box acts like the title-bar close button, which the results tell apart from Escape.
auto CloseBox()
{
    return [](QMessageBox* box) { box->close(); };
}

}  // namespace

TEST(MessageBoxes, RealYesNoBox)
{
    struct Row {
        const char* how;
        std::function<void(QMessageBox*)> answer;
        bool yes;
    } rows[] = {
        {"Y", Key(Qt::Key_Y), true},  {"Enter", Key(Qt::Key_Return), true},
        {"N", Key(Qt::Key_N), false}, {"Escape", Key(Qt::Key_Escape), false},
        {"close", CloseBox(), false},
    };
    for (const Row& r : rows) {
        SeenBox seen;
        AnswerNextBox(seen, r.answer);
        // Y and Enter, which presses the default Yes, give true. N, Escape and closing give false.
        // The newline and the tags must reach the box unchanged.
        EXPECT_EQ(ConfirmYesNo("Line one\nline <b>two</b>"), r.yes) << r.how;
        EXPECT_EQ(seen.title, "Confirm");
        EXPECT_EQ(seen.text, "Line one\nline <b>two</b>");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_TRUE(seen.buttons.contains("&Yes") && seen.buttons.contains("&No"));
        EXPECT_EQ(seen.defaultButton, "&Yes");
    }
}

// Closing the box gives mrCancel even when Cancel is not one of its buttons. Escape on a yes/no
// box gives mrNo, and Return on the OK-only warning gives mrOK.
TEST(MessageBoxes, RealServiceTellsTheCloseButtonFromEscape)
{
    QtMessageBoxService real;
    const BoxRequest yesNo{BoxKind::Confirm, "Confirm", "Save?", {mrYes, mrNo}};
    SeenBox seen;
    AnswerNextBox(seen, CloseBox());
    EXPECT_EQ(real.Show(yesNo), mrCancel);
    AnswerNextBox(seen, Key(Qt::Key_Escape));
    EXPECT_EQ(real.Show(yesNo), mrNo);
    AnswerNextBox(seen, CloseBox());
    EXPECT_EQ(real.Show({BoxKind::Warning, "Warning", "x", {mrOK}}), mrCancel);
    AnswerNextBox(seen, Key(Qt::Key_Return));
    EXPECT_EQ(real.Show({BoxKind::Warning, "Warning", "x", {mrOK}}), mrOK);
}

TEST(MessageBoxes, RealYesNoCancelBox)
{
    struct Row {
        const char* how;
        std::function<void(QMessageBox*)> answer;
        int result;
    } rows[] = {
        {"Y", Key(Qt::Key_Y), 6},
        {"N", Key(Qt::Key_N), 7},
        {"Escape", Key(Qt::Key_Escape), 2},
        {"close", CloseBox(), 2},
        {"Cancel button",
         [](QMessageBox* box) {
             // The lambda clicks the button whose text is exactly "Cancel", which has no
             // ampersand, unlike "&Yes".
             for (QAbstractButton* b : box->buttons())
                 if (b->text() == "Cancel")
                     b->click();
         },
         2},
    };
    for (const Row& r : rows) {
        SeenBox seen;
        AnswerNextBox(seen, r.answer);
        EXPECT_EQ(ConfirmYesNoCancel("Save it?"), r.result) << r.how;
        EXPECT_EQ(seen.buttons.size(), 3);
        EXPECT_TRUE(seen.buttons.contains("Cancel"));
    }
}

// The warning and information boxes each offer only OK. Return, closing and Escape each dismiss
// them.
TEST(MessageBoxes, RealWarningAndInformation)
{
    SeenBox warning;
    AnswerNextBox(warning, Key(Qt::Key_Return));
    ShowWarning("Hotkey conflict!");
    EXPECT_EQ(warning.title, "Warning");
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.buttons, QStringList{"OK"});

    SeenBox info;
    AnswerNextBox(info, CloseBox());
    ShowInfo("There is no last wallpaper file!");
    EXPECT_EQ(info.title, "Information");
    EXPECT_EQ(info.icon, QMessageBox::Information);
    EXPECT_EQ(info.text, "There is no last wallpaper file!");

    SeenBox escaped;
    AnswerNextBox(escaped, Key(Qt::Key_Escape));
    ShowInfo("Escape closes it too");
    EXPECT_EQ(escaped.buttons, QStringList{"OK"});
}
