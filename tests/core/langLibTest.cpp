/*
 * Tests TranslateForm and the other langLib helpers. They read a language pack, an INI file in the
 * language folder, and apply its [Translations] keys to a window's controls by object name. They
 * also set the window's font from [Info] and read the [Tips], [Style Name] and [Messages] lists.
 * Each kind of control reads its own set of Caption, Hint, Item or Columns keys, in some cases
 * preferring the form-qualified key that starts with the window's name. PackFixture gives each
 * test a language folder and WritePack writes packs into it. LangLib adds the window frmTest that
 * most tests fill with controls.
 */
#include "core/langLib.h"
#include "core/msgLib.h"
#include "platform/system/IniFile.h"
#include "tests/core/PackFixture.h"
#include "ui_langLibForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// A colour edit as later windows make it: a thin subclass that declares its kind.
class ColorEditStub : public QComboBox {
    Q_OBJECT
    Q_CLASSINFO("kvKind", "ColorEdit")
public:
    using QComboBox::QComboBox;
};

// Parents the control to the form and adds it to the form's layout when there is one, so it sits
// among the form's children as in a real window.
template <class T>
T* Add(QWidget* form, const char* name)
{
    auto* w = new T(form);
    w->setObjectName(name);
    if (form->layout())
        form->layout()->addWidget(w);
    return w;
}

// The layout is owned by the form, so Add always places controls in it.
std::unique_ptr<QWidget> NewForm(const char* name)
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(name);
    new QVBoxLayout(form.get());
    return form;
}

}  // namespace

// The window "frmTest" that most tests fill with controls and translate.
class LangLib : public PackFixture {
protected:
    template <class T>
    T* AddControl(const char* name)
    {
        return Add<T>(form_.get(), name);
    }

    // Writes a pack with these translations and translates the window with it.
    void TranslateWith(const char* pack, const QByteArray& translations)
    {
        // The section header is added here, so callers pass only the key lines.
        WritePack(pack, "[Translations]\n" + translations);
        TranslateForm(pack, form_.get());
    }

    // gtest makes a new fixture object for each test, so every test starts with an empty frmTest.
    std::unique_ptr<QWidget> form_ = NewForm("frmTest");
};

TEST_F(LangLib, WithoutInfoTheFontIsArial8Charset0)
{
    WritePack("NoInfo", "[Translations]\nfrmTest.Caption=Translated\n");
    WritePack("Fonts", "[Info]\nDefaultFontName=DejaVu Serif\nDefaultFontSize=11\nDefaultFontCharset=238\n");
    WritePack("BadSize", "[Info]\nDefaultFontName=Courier\nDefaultFontSize=big\nDefaultFontCharset=x\n");
    struct Row {
        const char* pack;
        const char* family;
        int points;
        int charset;
    } rows[] = {{"NoInfo", "Arial", 8, 0}, {"Fonts", "DejaVu Serif", 11, 238}, {"BadSize", "Courier", 8, 0}};
    for (const Row& r : rows) {
        auto form = NewForm("frmTest");
        QLabel* child = Add<QLabel>(form.get(), "labChild");
        // The window starts on another font, so the test sees the pack's font replace it.
        form->setFont(QFont("Monospace", 20));
        TranslateForm(r.pack, form.get());
        EXPECT_EQ(form->font().family(), r.family) << r.pack;
        EXPECT_EQ(form->font().pointSize(), r.points) << r.pack;
        EXPECT_EQ(form->property(CharsetProperty).toInt(), r.charset) << r.pack;
        EXPECT_EQ(child->font().family(), r.family) << "controls follow the window's font";
    }
}

TEST_F(LangLib, MissingPackChangesNothing)
{
    form_->setWindowTitle("Built in");
    form_->setFont(QFont("Monospace", 20));
    auto* box = AddControl<QComboBox>("cboxA");
    box->addItems({"a", "b"});
    box->setCurrentIndex(1);
    // A pack that is not in the folder, and the empty name, both leave title, font and combo
    // selection as they were.
    TranslateForm("Klingon", form_.get());
    TranslateForm("", form_.get());
    EXPECT_EQ(form_->windowTitle(), "Built in");
    EXPECT_EQ(form_->font().pointSize(), 20);
    EXPECT_EQ(box->currentIndex(), 1);
}

TEST_F(LangLib, BackslashNIsALineBreakInLabelsOnly)
{
    auto* labA = AddControl<QLabel>("labA");
    auto* labB = AddControl<QLabel>("labB");
    auto* chkA = AddControl<QCheckBox>("chkA");
    // In this C string \\n becomes a backslash and n in the file. Labels turn it into a line break
    // in either letter case, while other kinds keep it as it is.
    TranslateWith("Lines",
                  "labA.Caption=One\\nTwo\n"
                  "labB.Caption=One\\NTwo\\nThree\n"
                  "chkA.Caption=One\\nTwo\n"
                  "labA.Hint=Hint\\nStays\n");
    EXPECT_EQ(labA->text(), "One\nTwo");
    EXPECT_EQ(labB->text(), "One\nTwo\nThree");
    EXPECT_EQ(chkA->text(), "One\\nTwo");
    EXPECT_EQ(labA->toolTip(), "") << "a label reads no hint";
}

TEST_F(LangLib, FormQualifiedKeysWinWhereTheKindReadsThem)
{
    auto* labA = AddControl<QLabel>("labA");
    auto* labOnly = AddControl<QLabel>("labOnly");
    auto* bit = AddControl<QPushButton>("btBit");
    auto* plain = AddControl<QPushButton>("btPlain");
    plain->setProperty(KindProperty, "Button");
    // Labels and buttons without a declared kind prefer the frmTest.<name> key. A button declared
    // Button, and keys for another window, are not read here.
    TranslateWith("Both",
                  "labA.Caption=plain\n"
                  "frmTest.labA.Caption=qualified\\nlabel\n"
                  "labOnly.Caption=plain only\n"
                  "btBit.Caption=plain\n"
                  "frmTest.btBit.Caption=qualified\n"
                  "btBit.Hint=plain hint\n"
                  "frmTest.btBit.Hint=qualified hint\n"
                  "btPlain.Caption=plain\n"
                  "frmTest.btPlain.Caption=qualified\n"
                  "frmOther.labA.Caption=other window\n");
    EXPECT_EQ(labA->text(), "qualified\nlabel");
    EXPECT_EQ(labOnly->text(), "plain only");
    EXPECT_EQ(bit->text(), "qualified");
    EXPECT_EQ(bit->toolTip(), "qualified hint");
    EXPECT_EQ(bit->statusTip(), "qualified hint");
    EXPECT_EQ(plain->text(), "plain") << "a plain button reads no form-qualified key";
}

// Every kind with all four keys in the pack: which key each property ends with.
TEST_F(LangLib, EachKindReadsItsKeys)
{
    const QStringList names = {"labX",     "chkX", "actX",      "gboxX",    "btBitX",     "btToolX", "btPlainX",
                               "txtEditX", "mnuX", "mnuItemX",  "txtSpinX", "rbX",        "tabX",    "grpX",
                               "cboxX",    "lsX",  "txtColorX", "labNone",  "qt_internal"};
    // Each name gets a plain and a qualified Caption and Hint with different texts, so each
    // property shows which key it ended with.
    QByteArray pack = "[Translations]\n";
    for (const QString& c : names)
        pack += (c + ".Caption=C cap\n" + c + ".Hint=C hint\nfrmKinds." + c + ".Caption=F cap\nfrmKinds." + c +
                 ".Hint=F hint\n")
                    .toUtf8();
    WritePack("Kinds", pack);

    auto form = NewForm("frmKinds");
    QWidget* f = form.get();
    auto* action = new QAction("orig", f);
    action->setObjectName("actX");
    auto* lab = Add<QLabel>(f, "labX");
    auto* chk = Add<QCheckBox>(f, "chkX");
    auto* gbox = Add<QGroupBox>(f, "gboxX");
    auto* bit = Add<QPushButton>(f, "btBitX");
    auto* tool = Add<QToolButton>(f, "btToolX");
    auto* plain = Add<QPushButton>(f, "btPlainX");
    plain->setProperty(KindProperty, "Button");
    auto* edit = Add<QLineEdit>(f, "txtEditX");
    auto* menu = new QMenu("orig", f);
    menu->setObjectName("mnuX");
    auto* item = new QAction("orig", menu);
    item->setObjectName("mnuItemX");
    item->setProperty(KindProperty, "MenuItem");
    menu->addAction(item);
    auto* spin = Add<QSpinBox>(f, "txtSpinX");
    auto* rb = Add<QRadioButton>(f, "rbX");
    // The tab widget is named page, which has no keys. The tab's text and tip come from the page's
    // own name, tabX. The same holds for gbMain and grpX below.
    auto* tabs = Add<QTabWidget>(f, "page");
    auto* tab = new QWidget;
    tab->setObjectName("tabX");
    tabs->addTab(tab, "orig");
    auto* toolbox = Add<QToolBox>(f, "gbMain");
    auto* grp = new QWidget;
    grp->setObjectName("grpX");
    toolbox->addItem(grp, "orig");
    auto* combo = Add<QComboBox>(f, "cboxX");
    auto* list = Add<QTreeWidget>(f, "lsX");
    auto* color = Add<ColorEditStub>(f, "txtColorX");
    color->addItems({"Black", "White"});
    color->setCurrentIndex(1);
    auto* none = Add<QLabel>(f, "labNone");
    none->setProperty(KindProperty, "None");
    auto* internal = Add<QLabel>(f, "qt_internal");
    auto* unnamed = Add<QLabel>(f, "");
    for (QLabel* l : {lab, none, internal, unnamed}) l->setText("orig");
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chk, bit, tool, plain, rb}) b->setText("orig");
    gbox->setTitle("orig");

    // Every control is built before this single call, so all kinds are translated in the same
    // pass.
    TranslateForm("Kinds", f);

    EXPECT_EQ(lab->text(), "F cap");
    EXPECT_EQ(lab->toolTip(), "");
    EXPECT_EQ(chk->text(), "C cap");
    EXPECT_EQ(chk->toolTip(), "C hint");
    EXPECT_EQ(action->text(), "C cap");
    // An action reads its caption only from the plain key, but its hint from the qualified one,
    // and sets it as both status tip and tool tip.
    EXPECT_EQ(action->statusTip(), "F hint");
    EXPECT_EQ(action->toolTip(), "F hint");
    EXPECT_EQ(gbox->title(), "C cap");
    EXPECT_EQ(gbox->toolTip(), "");
    EXPECT_EQ(bit->text(), "F cap");
    EXPECT_EQ(bit->toolTip(), "F hint");
    EXPECT_EQ(tool->text(), "C cap");
    EXPECT_EQ(tool->toolTip(), "C hint");
    EXPECT_EQ(plain->text(), "C cap");
    EXPECT_EQ(plain->toolTip(), "C hint");
    EXPECT_EQ(edit->toolTip(), "F hint");
    // A line edit reads only a hint, and its text stays empty.
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(menu->title(), "C cap");
    EXPECT_EQ(menu->menuAction()->statusTip(), "C hint");
    EXPECT_EQ(item->text(), "C cap");
    EXPECT_EQ(item->statusTip(), "C hint") << "a menu item reads no form-qualified hint";
    EXPECT_EQ(spin->toolTip(), "C hint");
    EXPECT_EQ(rb->text(), "C cap");
    EXPECT_EQ(rb->toolTip(), "C hint");
    EXPECT_EQ(tabs->tabText(0), "C cap");
    EXPECT_EQ(tabs->tabToolTip(0), "C hint");
    EXPECT_EQ(toolbox->itemText(0), "C cap");
    EXPECT_EQ(toolbox->itemToolTip(0), "C hint");
    EXPECT_EQ(combo->toolTip(), "C hint");
    EXPECT_EQ(list->toolTip(), "C hint");
    EXPECT_EQ(color->toolTip(), "C hint");
    EXPECT_EQ(color->currentIndex(), 1) << "a colour edit is no combo box";
    // A control of kind None, the name qt_internal and an unnamed control are left untranslated.
    EXPECT_EQ(none->text(), "orig");
    EXPECT_EQ(internal->text(), "orig");
    EXPECT_EQ(unnamed->text(), "orig");
}

TEST_F(LangLib, EmptyValueEmptiesCaptionAndHint)
{
    form_->setWindowTitle("Title");
    auto* chk = AddControl<QCheckBox>("chkA");
    chk->setText("Mute");
    chk->setToolTip("Force to be mute");
    auto* act = new QAction("Load", form_.get());
    act->setObjectName("actA");
    act->setStatusTip("Load the list");
    // An empty value still counts: it empties the window title, the caption and the hints. The
    // action keeps its text because there is no actA.Caption key.
    TranslateWith("Empty", "frmTest.Caption=\nchkA.Caption=\nchkA.Hint=\nactA.Hint=\n");
    EXPECT_EQ(form_->windowTitle(), "");
    EXPECT_EQ(chk->text(), "");
    EXPECT_EQ(chk->toolTip(), "");
    EXPECT_EQ(act->text(), "Load");
    EXPECT_EQ(act->statusTip(), "");
}

TEST_F(LangLib, ComboBoxesShowTheirFirstItemWithoutAChangeSignal)
{
    auto* box = AddControl<QComboBox>("cboxA");
    box->addItems({"a", "b", "c"});
    box->setCurrentIndex(2);
    auto* empty = AddControl<QComboBox>("cboxEmpty");
    QSignalSpy index(box, &QComboBox::currentIndexChanged);
    QSignalSpy text(box, &QComboBox::currentTextChanged);
    // ItemN sets the item at index N. Item3 is past the last item and is ignored, and an empty
    // Item2 empties that item.
    TranslateWith("Combo", "cboxA.Item1=Bee\ncboxA.Item2=\ncboxA.Item3=never\ncboxA.Hint=Pick\n");
    // Afterwards the box shows item 0 with its signals blocked, so neither spy fires, and the
    // signals are unblocked again at the end.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), "a");
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), "Bee");
    EXPECT_EQ(box->itemText(2), "");
    EXPECT_EQ(box->toolTip(), "Pick");
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(empty->currentIndex(), -1);
    EXPECT_FALSE(box->signalsBlocked());
}

TEST_F(LangLib, TransitionStyleListComesFromStyleName)
{
    WritePack("Three",
              "[Translations]\ncboxPicutreStyle.Item0=from item key\ncboxPicutreStyle.Hint=Choose\n"
              "[Style Name]\n0=Zufall\n1=Ohne\n2=Von rechts\n4=after a gap\n");
    WritePack("None", "[Translations]\ncboxPicutreStyle.Item0=from item key\n");
    const QStringList builtIn = {"Random All", "Custom", "Expand from right", "Expand from left"};
    struct Row {
        const char* form;
        const char* combo;
        const char* pack;
        QStringList items;
    } rows[] = {
        {"frmScheduleEditor", "cboxPicutreStyle", "Three", {"Zufall", "Ohne", "Von rechts"}},
        {"frmWizard", "cboxPicutreStyle", "Three", {"Zufall", "Ohne", "Von rechts"}},
        {"frmScheduleEditor", "cboxPicutreStyle", "None", builtIn},
        {"frmWizard", "cboxPicutreStyle", "None", builtIn},
        // Elsewhere, or under another spelling, it is a combo box like any other.
        {"frmOther", "cboxPicutreStyle", "Three", {"from item key", "Custom", "Expand from right", "Expand from left"}},
        {"frmScheduleEditor",
         "cboxpicutrestyle",
         "Three",
         {"from item key", "Custom", "Expand from right", "Expand from left"}},
    };
    for (const Row& r : rows) {
        auto form = NewForm(r.form);
        auto* box = Add<QComboBox>(form.get(), r.combo);
        box->addItems(builtIn);
        box->setCurrentIndex(3);
        QSignalSpy changed(box, &QComboBox::currentIndexChanged);
        TranslateForm(r.pack, form.get());
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, r.items) << r.form << " " << r.combo << " " << r.pack;
        // Every case ends on item 0 without a change signal.
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(changed.count(), 0);
        if (QString(r.pack) == "Three")
            EXPECT_EQ(box->toolTip(), "Choose");
    }
}

TEST_F(LangLib, TipsStopAtTheFirstMissingOrEmptyKey)
{
    WritePack("Gap", "[Tips]\n0=First tip\n1=Second tip\n3=never read\n");
    WritePack("EmptyOne", "[Tips]\n0=Only\n1=\n2=never read\n");
    WritePack("NoTips", "[Translations]\nx=y\n");
    // LoadTips clears the list first, even when the pack has no tips or is missing.
    QStringList tips{"stale"};
    LoadTips("Gap", tips);
    EXPECT_EQ(tips, QStringList({"First tip", "Second tip"}));
    LoadTips("EmptyOne", tips);
    EXPECT_EQ(tips, QStringList({"Only"}));
    LoadTips("NoTips", tips);
    EXPECT_TRUE(tips.isEmpty());
    tips = QStringList{"stale"};
    LoadTips("Missing", tips);
    EXPECT_TRUE(tips.isEmpty());
}

TEST_F(LangLib, ReadNumberedListAppends)
{
    WritePack("List", "[Style Name]\n0=a\n1=b\n");
    QStringList list{"kept"};
    // The section name matches regardless of letter case. Unlike LoadTips, the entries are
    // appended after what the list already holds.
    ReadNumberedList("style name", platform::IniFile(LanguageFolder() + "/List.ini"), list);
    EXPECT_EQ(list, QStringList({"kept", "a", "b"}));
}

TEST_F(LangLib, ListViewColumnsFromTheSecond)
{
    auto* one = AddControl<QTreeWidget>("lsOne");
    one->setHeaderLabels({"Icon"});
    auto* three = AddControl<QTreeWidget>("lsThree");
    three->setHeaderLabels({"", "Name", "Description"});
    // Column keys apply from the second column on. Item0 is never read, and a key past the last
    // column is ignored.
    TranslateWith("Columns",
                  "lsOne.Columns.Item0=never\nlsOne.Columns.Item1=never\nlsOne.Hint=One column\n"
                  "lsThree.Columns.Item0=never\nlsThree.Columns.Item1=Name DE\nlsThree.Columns.Item2=Beschreibung\n");
    EXPECT_EQ(one->headerItem()->text(0), "Icon");
    EXPECT_EQ(one->toolTip(), "One column");
    EXPECT_EQ(three->headerItem()->text(0), "");
    EXPECT_EQ(three->headerItem()->text(1), "Name DE");
    EXPECT_EQ(three->headerItem()->text(2), "Beschreibung");
}

TEST_F(LangLib, ASecondPackWithoutAKeyShowsTheWindowsOwnTextAgain)
{
    // A window translated into one language and then into another keeps nothing of the first
    // where the second has no key: it shows its own text. A text the program set after the first
    // translation is left as it is.
    auto* a = AddControl<QLabel>("labA");
    auto* b = AddControl<QLabel>("labB");
    auto* c = AddControl<QLabel>("labC");
    a->setText("First own");
    b->setText("Second own");
    c->setText("Third own");
    TranslateWith("First", "labA.Caption=Erster\nlabB.Caption=Zweiter\nlabC.Caption=Dritter\n");
    c->setText("Set by the program");
    // labA had a key only in the first pack, so it goes back to "First own". labC was changed by
    // the program after the first translation, so it keeps that text.
    TranslateWith("Second", "labB.Caption=Second\n");
    EXPECT_EQ(a->text(), "First own");
    EXPECT_EQ(b->text(), "Second");
    EXPECT_EQ(c->text(), "Set by the program");
    // A pack with no keys at all also brings labB back to its own text.
    TranslateWith("Third", "");
    EXPECT_EQ(b->text(), "Second own");
}

TEST_F(LangLib, OtherWindowsAndEmbeddedFormsAreNotTranslated)
{
    WritePack("Nested", "[Translations]\nlabInner.Caption=translated\nlabOuter.Caption=translated\n");
    auto form = NewForm("frmMain");
    auto* outer = Add<QLabel>(form.get(), "labOuter");
    auto* panel = Add<QWidget>(form.get(), "frmPanel");
    // FormProperty marks the panel as an embedded form. Translating the outer window skips the
    // panel and its children, and it skips the dialog child as well.
    panel->setProperty(FormProperty, true);
    auto* inner = new QLabel("inner", panel);
    inner->setObjectName("labInner");
    auto* dialog = new QDialog(form.get());
    auto* dialogLabel = new QLabel("dialog", dialog);
    dialogLabel->setObjectName("labInner");
    TranslateForm("Nested", form.get());
    EXPECT_EQ(outer->text(), "translated");
    EXPECT_EQ(inner->text(), "inner");
    EXPECT_EQ(dialogLabel->text(), "dialog");
    // Translated on its own, the panel's controls do get their keys.
    TranslateForm("Nested", panel);
    EXPECT_EQ(inner->text(), "translated");
}

TEST_F(LangLib, TranslatedFormsAreMarkedAsForms)
{
    WritePack("Mark", "[Translations]\nlabInner.Caption=translated\n");
    auto main = NewForm("frmMain");
    auto panel = NewForm("frmPanel");
    auto* inner = Add<QLabel>(panel.get(), "labInner");
    TranslateForm("Missing", panel.get());
    EXPECT_FALSE(panel->property(FormProperty).isValid()) << "a missing pack changes nothing";
    TranslateForm("Mark", panel.get());
    inner->setText("shown by the panel");
    panel->setParent(main.get());  // embedded, as the main window does with its panels
    // The panel was marked by its own translation, so translating main skips it and keeps the text
    // set afterwards.
    TranslateForm("Mark", main.get());
    EXPECT_EQ(inner->text(), "shown by the panel");
    panel.release();  // owned by main now
}

TEST_F(LangLib, ButtonsBoundToAnActionFollowIt)
{
    WritePack("Bound",
              "[Translations]\nactSave.Caption=&Speichern\nactSave.Hint=Speichern und schliessen\n"
              "btOK.Caption=&OK\n");
    auto form = NewForm("frmEditor");
    auto* act = new QAction("&Save", form.get());
    act->setObjectName("actSave");
    auto* save = Add<QPushButton>(form.get(), "btSave");
    save->setText("&Save");
    // ActionProperty names an action whose translated caption and hint the button takes. A button
    // with no such property keeps its text.
    save->setProperty(ActionProperty, "actSave");
    auto* ok = Add<QPushButton>(form.get(), "btOK");
    ok->setText("&OK");
    ok->setProperty(ActionProperty, "actSave");
    auto* other = Add<QPushButton>(form.get(), "btOther");
    other->setText("&Save");
    TranslateForm("Bound", form.get());
    EXPECT_EQ(save->text(), "&Speichern");
    EXPECT_EQ(save->toolTip(), "Speichern und schliessen");
    EXPECT_EQ(ok->text(), "&OK") << "its own key, read after the action, wins";
    EXPECT_EQ(ok->toolTip(), "Speichern und schliessen");
    EXPECT_EQ(other->text(), "&Save");
}

TEST_F(LangLib, PumpsPendingEventsOnceAtTheEnd)
{
    bool delivered = false;
    // This queued call runs only if TranslateForm processes pending events before it returns.
    QMetaObject::invokeMethod(
        qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    TranslateWith("Pump", "");
    EXPECT_TRUE(delivered);
}

TEST_F(LangLib, GarbagePackTranslatesWhatItCan)
{
    // The pack starts with a byte-order mark, NUL bytes and invalid UTF-8, followed by 2000 bytes
    // of cycling values. Translation must still run to the end.
    static const char head[] = "\xFF\xFE\x00[Translations\x00]\nlabA.Caption=\xC3\x28 broken\n";
    QByteArray garbage(head, sizeof head - 1);
    for (int i = 0; i < 2000; ++i) garbage.append(char(i % 251));
    WritePack("Garbage", garbage);
    AddControl<QLabel>("labA")->setText("orig");
    TranslateForm("Garbage", form_.get());
    // Nothing usable is read from [Info], so the font falls back to Arial.
    EXPECT_EQ(form_->font().family(), "Arial");
}

TEST_F(LangLib, DesignerFormTranslatesWithoutCodeOfItsOwn)
{
    WritePack("Deutsch",
              "[Translations]\n"
              "frmDesigned.Caption=Entworfenes Fenster\n"
              "mnuAction.Caption=Aktionen\n"
              "actExit.Caption=&Beenden\n"
              "actExit.Hint=Programm beenden\n"
              "labHello.Caption=Hallo\\nWelt\n"
              "btGo.Caption=&Los\n"
              "frmDesigned.btGo.Hint=Jetzt los\n"
              "btMenu.Caption=&Erstellen...\n"
              "frmDesigned.btMenu.Caption=never\n"
              "cboxKind.Item0=Bilder\n"
              "cboxKind.Item1=Musik\n"
              "lsItems.Columns.Item1=Name\n"
              "lsItems.Columns.Item2=Grösse\n"
              "tabFirst.Caption=&Erste\n"
              "tabFirst.Hint=Die erste Seite\n"
              "gboxOptions.Caption=Optionen\n"
              "chkLoop.Caption=Wiederholen\n"
              "rbFast.Caption=Schnell\n"
              "gboxEditor.Caption=Editoren\n"
              "txtCount.Hint=Anzahl\n"
              "txtName.Hint=Name\n"
              "txtColor.Hint=Farbe\n"
              "btPrevTips.Hint=Voriger Tipp\n"
              "labValue.Caption=never\n");
    QMainWindow window;
    Ui::frmDesigned ui;
    // The window comes from a designer layout, with no translation code of its own.
    ui.setupUi(&window);
    ui.cboxKind->setCurrentIndex(1);
    TranslateForm("Deutsch", &window);
    EXPECT_EQ(window.windowTitle(), "Entworfenes Fenster");
    EXPECT_EQ(ui.mnuAction->title(), "Aktionen");
    EXPECT_EQ(ui.actExit->text(), "&Beenden");
    EXPECT_EQ(ui.actExit->statusTip(), "Programm beenden");
    // btExit shows actExit's caption, so the layout binds it to that action.
    EXPECT_EQ(ui.btExit->text(), "&Beenden");
    EXPECT_EQ(ui.labHello->text(), "Hallo\nWelt");
    EXPECT_EQ(ui.btGo->text(), "&Los");
    EXPECT_EQ(ui.btGo->toolTip(), "Jetzt los");
    // btMenu keeps its plain caption and ignores the form-qualified one.
    EXPECT_EQ(ui.btMenu->text(), "&Erstellen...");
    EXPECT_EQ(ui.cboxKind->itemText(0), "Bilder");
    EXPECT_EQ(ui.cboxKind->itemText(1), "Musik");
    EXPECT_EQ(ui.cboxKind->currentIndex(), 0);
    EXPECT_EQ(ui.lsItems->headerItem()->text(1), "Name");
    EXPECT_EQ(ui.lsItems->headerItem()->text(2), "Grösse");
    EXPECT_EQ(ui.page->tabText(0), "&Erste");
    EXPECT_EQ(ui.page->tabToolTip(0), "Die erste Seite");
    EXPECT_EQ(ui.gboxOptions->title(), "Optionen");
    EXPECT_EQ(ui.chkLoop->text(), "Wiederholen");
    EXPECT_EQ(ui.rbFast->text(), "Schnell");
    EXPECT_EQ(ui.gbMain->itemText(0), "Editoren");
    EXPECT_EQ(ui.txtCount->toolTip(), "Anzahl");
    EXPECT_EQ(ui.txtName->toolTip(), "Name");
    EXPECT_EQ(ui.txtColor->toolTip(), "Farbe");
    EXPECT_EQ(ui.btPrevTips->toolTip(), "Voriger Tipp");
    EXPECT_EQ(ui.labValue->text(), "0") << "marked None in the layout";
}

TEST(ListLanguages, PackNamesOfAFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"English.ini", "Deutsch.ini", "Chinese.Simplified.ini", "notes.txt", "Upper.INI"})
        QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkpath("folder.ini");
    QStringList names = ListLanguages(dir.path());
    names.sort();
    // Files ending in .ini in any letter case are listed without the extension, and inner dots are
    // kept. The folder named folder.ini and the .txt file are not listed.
    EXPECT_EQ(names, QStringList({"Chinese.Simplified", "Deutsch", "English", "Upper"}));
    EXPECT_TRUE(ListLanguages(dir.path() + "/missing").isEmpty());
    // With no argument, ListLanguages lists the Language folder beside the program.
    EXPECT_EQ(ListLanguages(), ListLanguages(QCoreApplication::applicationDirPath() + "/Language"));
}

#include "langLibTest.moc"

TEST_F(LangLib, OnlyAPackTheLanguageFolderListsIsLoaded)
{
    // A pack outside the folder, and one named ".ini" inside it.
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.path() + "/x.ini");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[Translations]\nfrmTest.Caption=From elsewhere\n");
    outside.close();
    WritePack("", "[Translations]\nfrmTest.Caption=Nameless\n");
    WritePack("Deutsch", "[Translations]\nfrmTest.Caption=Deutsch\n");
    const QString relative = QDir(LanguageFolder()).relativeFilePath(elsewhere.path() + "/x");
    ASSERT_TRUE(relative.startsWith("../"));
    form_->setWindowTitle("Built in");
    // A relative path out of the folder, the empty name, a full path and a ./ path are all
    // refused. Only a name as ListLanguages gives it is loaded, and PackPath returns an empty
    // string for each of these.
    for (const QString& name : {relative, QString(""), LanguageFolder() + "/Deutsch", QString("./Deutsch")}) {
        TranslateForm(name, form_.get());
        EXPECT_EQ(form_->windowTitle(), "Built in") << name.toStdString();
        EXPECT_EQ(PackPath(name), QString()) << name.toStdString();
    }
    TranslateForm("Deutsch", form_.get());
    EXPECT_EQ(form_->windowTitle(), "Deutsch");
}

TEST_F(LangLib, APackWithItsExtensionInCapitalsIsListedAndRead)
{
    // The third argument is the extension to write, here in capitals.
    WritePack("Polski", "[Translations]\nfrmTest.Caption=Po polsku\n[Tips]\n0=Wskaz\xC3\xB3wka\n", ".INI");
    WritePack("Cymraeg", "[Translations]\nfrmTest.Caption=Cymraeg\n", ".Ini");
    QStringList names = ListLanguages(LanguageFolder());
    names.sort();
    EXPECT_EQ(names, QStringList({"Cymraeg", "Polski"}));
    EXPECT_EQ(PackPath("Polski"), LanguageFolder() + "/Polski.INI");
    EXPECT_EQ(PackPath("polski"), QString()) << "the name as listed";
    TranslateForm("Polski", form_.get());
    EXPECT_EQ(form_->windowTitle(), "Po polsku");
    QStringList tips;
    LoadTips("Polski", tips);
    EXPECT_EQ(tips, QStringList({QString::fromUtf8("Wskaz\xC3\xB3wka")}));
    TranslateForm("Cymraeg", form_.get());
    EXPECT_EQ(form_->windowTitle(), "Cymraeg");
}

TEST(ListLanguages, APackInBothCasesIsListedOnce)
{
    QTemporaryDir dir;
    for (const char* name : {"Polski.ini", "Polski.INI"}) QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly);
    // A pack present in both spellings is listed once.
    EXPECT_EQ(ListLanguages(dir.path()), QStringList({"Polski"}));
}

TEST_F(LangLib, APackForWindowsIsReadInTheCodePageOfItsCharset)
{
    struct Row {
        const char* name;
        QByteArray info;   // the [Info] section's charset line
        QByteArray bytes;  // the caption as the file holds it
        const char* text;  // UTF-8
    } rows[] = {
        {"Russian", "DefaultFontCharset=204", "\xC4\xE5\xE9\xF1\xF2\xE2\xE8\xFF", "Действия"},
        {"Czech", "DefaultFontCharset=238", "\x8E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD\x20\x6B\xF9\xF2", "Žluťoučký kůň"},
        {"Greek", "defaultfontcharset = 161", "\xC5\xED\xDD\xF1\xE3\xE5\xE9\xE5\xF2", "Ενέργειες"},
        // Second bytes of Shift_JIS characters may be ASCII, even a backslash ("表" is 95 5C).
        {"Japanese", "DefaultFontCharset=128", "\x91\x80\x8D\xEC\x95\x5C\x8E\xA6", "操作表示"},
        {"Western", "DefaultFontCharset=0",
         "Gr\xFC\xDF"
         "e \x80 \x93"
         "x\x94",
         "Grüße € “x”"},
        {"NoInfo", "",
         "Gr\xFC\xDF"
         "e",
         "Grüße"},
        // A character set without a code page of its own (symbol) reads as Latin-1.
        {"Symbol", "DefaultFontCharset=2", "\xC4\xE5", "Äå"},
        // UTF-8 stays UTF-8, whatever character set the font has.
        {"Utf8", "DefaultFontCharset=204", "Действия", "Действия"},
    };
    // Each pack's charset selects the code page its bytes are read in. The key is found in any
    // letter case and with spaces around the equals sign, and valid UTF-8 is read as UTF-8.
    for (const Row& r : rows) {
        const QString want = QString::fromUtf8(r.text);
        // The same bytes go into the title, a tip and a message, so all three readers are checked
        // against one decoding.
        WritePack(r.name, "[Info]\n" + r.info + "\n[Translations]\nfrmTest.Caption=" + r.bytes +
                              "\n[Tips]\n0=" + r.bytes + "\n[Messages]\nm_HasModified=" + r.bytes + "\n");
        TranslateForm(r.name, form_.get());
        EXPECT_EQ(form_->windowTitle(), want) << r.name;
        QStringList tips;
        LoadTips(r.name, tips);
        EXPECT_EQ(tips, QStringList({want})) << r.name;
        msgLib::LoadMessages(r.name);
        EXPECT_EQ(msgLib::m_HasModified, want) << r.name;
    }
    // Messages are global state, so they are reset for the tests that follow.
    msgLib::ResetMessages();
}
