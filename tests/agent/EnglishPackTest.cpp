// The shipped English language pack is the windows' own texts: translating any window into it
// changes no caption, hint, item or column title (translators start from it, and the other
// packs follow its keys).
#include "AgentTestSupport.h"
#include "AllWindows.h"
#include "core/langLib.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using Texts = QMap<QString, QString>;

// Every text a translation may set, by control name and property.
Texts TextsOf(QWidget* window)
{
    Texts t;
    t[window->objectName() + ".Caption"] = window->windowTitle();
    for (QObject* o : window->findChildren<QObject*>()) {
        const QString c = o->objectName();
        if (c.isEmpty() || c.startsWith("qt_"))
            continue;
        if (auto* a = qobject_cast<QAction*>(o)) {
            t[c + ".Caption"] = a->text();
            t[c + ".Hint"] = a->toolTip();
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        t[c + ".Hint"] = w->toolTip();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            t[c + ".Caption"] = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            t[c + ".Caption"] = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            t[c + ".Caption"] = g->title();
        else if (auto* box = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i) t[c + ".Item" + QString::number(i)] = box->itemText(i);
        else if (auto* tree = qobject_cast<QTreeWidget*>(w))
            for (int i = 0; i < tree->columnCount(); ++i)
                t[c + ".Columns.Item" + QString::number(i)] = tree->headerItem()->text(i);
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i) t[c + ".Tab" + QString::number(i)] = tabs->tabText(i);
    }
    return t;
}

QStringList Differences(const Texts& before, const Texts& after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            out << QStringLiteral("%1: \"%2\" became \"%3\"").arg(it.key(), it.value(), after.value(it.key()));
    return out;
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
