// Every shipped language pack fits the agent's windows: translated, each label, check box, radio
// button and button shows its whole text (with its icon) in the room its style gives the text.
#include "AgentTestSupport.h"
#include "AllWindows.h"
#include "agent/AgentStartup.h"
#include "core/langLib.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

namespace {

// The width that a text takes as a control draws it: its widest line, a mnemonic's "&" left out
// where the control shows mnemonics.
int TextWidth(const QFontMetrics& fm, QString text, bool mnemonic)
{
    if (mnemonic)
        text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// The room for the text of a button: the style's contents rectangle, less its icon and the gap
// before the text.
int ButtonRoom(QAbstractButton* b, QStyle::SubElement contents)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (auto* push = qobject_cast<QPushButton*>(b))
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
    int room = b->style()->subElementRect(contents, &opt, b).width();
    if (!b->icon().isNull())
        room -= b->iconSize().width() + 4;
    return room;
}

int LabelRoom(QLabel* l)
{
    int room = l->contentsRect().width() - 2 * l->margin();
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0 && (l->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        room -= indent;
    return room;
}

// The controls of the window, as shown, whose text does not fit: "name: text (needs n, has m)".
QStringList CutTexts(QWidget* window)
{
    QStringList cut;
    const auto check = [&](QWidget* w, const QString& text, int needs, int has) {
        if (needs > has)
            cut << QStringLiteral("%1.%2: \"%3\" needs %4 px, has %5")
                       .arg(window->objectName(), w->objectName(), text)
                       .arg(needs)
                       .arg(has);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const bool rich =
                l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            if (l->wordWrap() || rich || l->text().isEmpty())
                continue;
            check(l, l->text(), TextWidth(l->fontMetrics(), l->text(), l->buddy() != nullptr), LabelRoom(l));
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            check(c, c->text(), TextWidth(c->fontMetrics(), c->text(), true),
                  ButtonRoom(c, QStyle::SE_CheckBoxContents));
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            check(r, r->text(), TextWidth(r->fontMetrics(), r->text(), true),
                  ButtonRoom(r, QStyle::SE_RadioButtonContents));
        } else if (auto* p = qobject_cast<QPushButton*>(w)) {
            if (p->text().isEmpty())
                continue;
            check(p, p->text(), TextWidth(p->fontMetrics(), p->text(), true),
                  ButtonRoom(p, QStyle::SE_PushButtonContents));
        }
    }
    return cut;
}

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The cut texts of the window on each page of each of its stacks (tab pages, wizard steps).
QSet<QString> CutTextsOnEveryPage(QWidget* window)
{
    Settle();
    QSet<QString> cut;
    for (const QString& c : CutTexts(window)) cut.insert(c);
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        const int shown = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            stack->setCurrentIndex(i);
            Settle();
            for (const QString& c : CutTexts(window)) cut.insert(c);
        }
        stack->setCurrentIndex(shown);
    }
    return cut;
}

using PackFit = kvtest::AgentFixture;

}  // namespace

TEST_F(PackFit, EveryShippedPackFitsEveryWindow)
{
    MakeDb("UPDATE Preference SET runtimes=4;");
    const QStringList packs = langLib::ListLanguages(QStringLiteral(KV_SOURCE_DIR "/data/Language"));
    ASSERT_TRUE(packs.contains("English") && packs.contains("Deutsch")) << packs.join(", ").toStdString();
    for (const QString& pack : packs) CopyPack(pack);
    for (const QString& pack : packs) {
        SCOPED_TRACE(pack.toStdString());
        // An agent of its own for each pack, which shows it as the first language.
        TAgent agent;
        ASSERT_TRUE(StartAgent(agent, {}));
        TfrmMain& main = *agent.frmMain;
        TfrmRandomListEditor editor;
        langLib::CurrentLanguage = pack;
        QSet<QString> cut;
        // The main window with each of its panels.
        TranslateForm(pack, &main);
        main.show();
        for (int id = 0; id < TfrmMain::PanelCount; ++id) {
            main.ShowPanel(main.Panel(TfrmMain::TPanelId(id)));
            cut += CutTextsOnEveryPage(&main);
        }
        main.hide();
        // Every dialog, translated as it translates itself when shown.
        for (const kvtest::WindowMaker& make : kvtest::DialogMakers(main, editor)) {
            std::unique_ptr<QWidget> dialog = make();
            TranslateForm(pack, dialog.get());
            dialog->show();
            cut += CutTextsOnEveryPage(dialog.get());
            dialog->hide();
        }
        QStringList sorted = cut.values();
        sorted.sort();
        EXPECT_EQ(sorted.join('\n').toStdString(), "");
    }
}
