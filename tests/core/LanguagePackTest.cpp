// The language packs shipped with the programs.
#include "buildconfig.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/system/IniFile.h"
#include "platform/system/Registry.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The build's source folder; the packs are read from its data folder, not from an installation.
const QString Source = QStringLiteral(KV_SOURCE_DIR);
const QStringList Shipped = {"English", "Deutsch"};

// Opens data/Language/<language>.ini.
platform::IniFile Pack(const QString& language)
{
    return platform::IniFile(Source + "/data/Language/" + language + ".ini");
}

// Case folds and sorts, so two key lists compare without regard to case or order in the file.
QStringList Folded(QStringList keys)
{
    for (QString& k : keys) k = k.toCaseFolded();
    keys.sort();
    return keys;
}

// Shipped packs are read from the source tree as the installed folder.
class ShippedPacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the installed path at the source data folder, so the code under test finds the
        // shipped packs there.
        platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, Source + "/data");
        // Called here and in TearDown, so each test starts and ends with the reset message texts.
        ResetMessages();
    }
    void TearDown() override { ResetMessages(); }
    kvtest::TempHome home_;
};

}  // namespace

TEST_F(ShippedPacks, AreListedAndHoldTheSameKeys)
{
    QStringList names = ListLanguages(Source + "/data/Language");
    // Sorted first, so only the set of names is checked, not the listing order.
    names.sort();
    EXPECT_EQ(names, QStringList({"Deutsch", "English"}));

    const platform::IniFile english = Pack("English");
    const platform::IniFile german = Pack("Deutsch");
    // Every English text has its German one. (The English pack leaves out texts that controls of
    // the same name show differently in different windows: each window keeps its own, and a
    // window translated into German and back takes its own texts again.)
    for (const char* section : {"Messages", "Info"})
        EXPECT_EQ(Folded(english.Keys(section)), Folded(german.Keys(section))) << section;
    const QStringList germanKeys = Folded(german.Keys("Translations"));
    // Translations only need English to be a subset of German; German may hold more keys.
    for (const QString& key : Folded(english.Keys("Translations")))
        EXPECT_TRUE(germanKeys.contains(key)) << key.toStdString();
    EXPECT_GT(english.Keys("Translations").size(), 300);
    // Ten, the same count as the message texts checked below.
    EXPECT_EQ(english.Keys("Messages").size(), 10);

    for (const QString& language : Shipped) {
        const platform::IniFile pack = Pack(language);
        QStringList tips, styles;
        // Fills the list from the section's numbered keys; comparing its size with the raw key
        // count catches numbering that skips.
        ReadNumberedList("Tips", pack, tips);
        ReadNumberedList("Style Name", pack, styles);
        EXPECT_GE(tips.size(), 5) << language.toStdString();
        EXPECT_EQ(tips.size(), pack.Keys("Tips").size()) << "no tip after a gap";
        // Both languages must name all 152 styles, as many as the style combo box gets below.
        ASSERT_EQ(styles.size(), 152) << language.toStdString();
        EXPECT_EQ(styles.size(), pack.Keys("Style Name").size());
        // Every pack must give the same default font.
        EXPECT_EQ(pack.ReadString("Info", "DefaultFontName", ""), "Arial");
        EXPECT_EQ(pack.ReadInteger("Info", "DefaultFontSize", 0), 8);
    }
}

TEST_F(ShippedPacks, EnglishStyleNamesAreTheTransitionList)
{
    QStringList styles;
    ReadNumberedList("Style Name", Pack("English"), styles);
    ASSERT_EQ(styles.size(), 152);
    EXPECT_EQ(styles[0], "Random All");
    EXPECT_EQ(styles[1], "Custom");
    EXPECT_EQ(styles[2], "Expand from right");
    // Some names repeat: 34 equals 19 and 35 equals 26, so names are not unique.
    EXPECT_EQ(styles[34], styles[19]);
    EXPECT_EQ(styles[35], styles[26]);
    EXPECT_EQ(styles[77], "Unven shred from bottom");
    EXPECT_EQ(styles[119], "Fade");
    EXPECT_EQ(styles[135], "Push and sqeeze down");
    EXPECT_EQ(styles[151], "Rotational star");
}

TEST_F(ShippedPacks, EnglishMessagesAreTheDefaultsAndGermanKeepsPlaceholders)
{
    // The ten message globals, read through pointers so their values can be compared after each
    // load.
    const QVector<QString*> texts = {&m_NotValidRLFile, &m_NotValidRLFileItem, &m_LsRandomInfo, &m_NoFolder,
                                     &m_Found,          &m_SearchStandby,      &m_SearchFinish, &m_HotKeyConflict,
                                     &m_HasModified,    &m_MainFileMissed};
    QStringList defaults;
    // Copied before loading German, because LoadMessages overwrites these very globals.
    for (QString* t : texts) defaults << *t;
    LoadMessages("Deutsch");
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_NE(*texts[i], defaults[i]);
        // Each German text differs from the default but keeps the same number of %s placeholders,
        // and no literal backslash-n is left.
        EXPECT_EQ(texts[i]->count("%s"), defaults[i].count("%s")) << defaults[i].toStdString();
        EXPECT_FALSE(texts[i]->contains("\\n")) << "line breaks are turned";
    }
    // Here the pack's escape became a real line break.
    EXPECT_TRUE(m_HasModified.contains('\n'));
    LoadMessages("English");
    // Loading English must restore every default exactly.
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(*texts[i], defaults[i]);
}

TEST_F(ShippedPacks, GermanThenEnglishGivesTheBuiltInTextsBack)
{
    // Part of the wallpaper options dialog with its built-in English texts.
    QWidget form;
    // Object names are set as in the real dialog, since the pack's texts are matched to controls
    // by name.
    form.setObjectName("frmWallpaperOption");
    form.setWindowTitle("Wallpaper Options");
    auto* layout = new QVBoxLayout(&form);
    // Leading spaces are part of the text; the German title below keeps them.
    auto* placement = new QGroupBox("   Placement");
    placement->setObjectName("gboxPlacement");
    auto* resize = new QCheckBox("Auto resize if image size is larger than screen");
    resize->setObjectName("chkAutoResize");
    resize->setToolTip(
        "If the size of wallpaper is larger than the screen size, the image will be resized to fit the screen "
        "according to the scale. ");
    auto* interval = new QComboBox;
    interval->setObjectName("cboxIntervalType");
    interval->addItems({"By Time", "Every Startup", "Every Day", "Every Week", "Every Month"});
    auto* title = new QLabel("Wallpaper Options");
    title->setObjectName("labWallpaperOptionTitle");
    for (QWidget* w : std::initializer_list<QWidget*>{placement, resize, interval, title}) layout->addWidget(w);
    // Collects window title, group title, check box text, tooltip, label and every combo item, so
    // one comparison covers all.
    auto texts = [&] {
        QStringList t = {form.windowTitle(), placement->title(), resize->text(), resize->toolTip(), title->text()};
        for (int i = 0; i < interval->count(); ++i) t << interval->itemText(i);
        return t;
    };
    const QStringList builtIn = texts();

    TranslateForm("Deutsch", &form);
    const QStringList german = texts();
    EXPECT_EQ(german[0], "Hintergrundoptionen");
    EXPECT_EQ(german[1], "   Anordnung");
    // Every built-in text must have been changed.
    for (int i = 0; i < builtIn.size(); ++i) EXPECT_NE(german[i], builtIn[i]) << builtIn[i].toStdString();

    TranslateForm("English", &form);
    EXPECT_EQ(texts(), builtIn);

    // The schedule editor's style list follows the pack as well.
    QWidget editor;
    editor.setObjectName("frmScheduleEditor");
    auto* styles = new QComboBox(&editor);
    // The object name is kept exactly as written, since the pack's texts are looked up by it.
    styles->setObjectName("cboxPicutreStyle");
    styles->addItem("Random All");
    TranslateForm("Deutsch", &editor);
    // One built-in item grows to 152 after translation: the list is filled from the style names.
    EXPECT_EQ(styles->count(), 152);
    EXPECT_EQ(styles->itemText(151), "Drehender Stern");
    TranslateForm("English", &editor);
    EXPECT_EQ(styles->itemText(151), "Rotational star");
}
