/*
 * Translates a window's captions and hints from an INI language pack chosen by name, and lists the
 * packs and tips of the Language folder. TranslateForm finds the pack with PackPath, opens it with
 * OpenPack and runs a Translator. The Translator sets the font and title, records every
 * component's current texts, then applies a recipe that KindOf picks from a mark or the Qt class.
 * Each object keeps its own text and the text the pack set as dynamic properties, so a later pack
 * that has no key restores the own text.
 */
#include "core/langLib.h"

#include "core/tovraLib.h"
#include "platform/system/IniFile.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/WindowsCharset.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaClassInfo>
#include <QMultiHash>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>
#include <QWidget>
#include <optional>

namespace langLib {
namespace {

// The pack section read for every caption, hint, item and column key.
const QString Translations = QStringLiteral("Translations");
const QString StyleSection = QStringLiteral("Style Name");
// Object name of the combo box that is filled from the "Style Name" list, but only in the two
// forms named in TranslateComboBox.
const QString StyleCombo = QStringLiteral("cboxPicutreStyle");

// The translation recipe of a component; Translate maps each value to the keys it reads. Button
// and ColorEdit come only from a mark, since KindOf derives neither from a Qt class.
enum class Kind {
    None,
    Label,
    CheckBox,
    Action,
    GroupBox,
    BitBtn,
    ToolButton,
    Button,
    Edit,
    MenuItem,
    SpinEdit,
    RadioButton,
    TabSheet,
    Group,
    ComboBox,
    ListView,
    ColorEdit,
};

Kind KindFromName(const QString& name)
{
    static const struct {
        const char* name;
        Kind kind;
    } names[] = {
        {"Label", Kind::Label},
        {"CheckBox", Kind::CheckBox},
        {"Action", Kind::Action},
        {"GroupBox", Kind::GroupBox},
        {"BitBtn", Kind::BitBtn},
        {"ToolButton", Kind::ToolButton},
        {"Button", Kind::Button},
        {"Edit", Kind::Edit},
        {"MenuItem", Kind::MenuItem},
        {"SpinEdit", Kind::SpinEdit},
        {"RadioButton", Kind::RadioButton},
        {"TabSheet", Kind::TabSheet},
        {"Group", Kind::Group},
        {"ComboBox", Kind::ComboBox},
        {"ListView", Kind::ListView},
        {"ColorEdit", Kind::ColorEdit},
    };
    // Matched without regard to case: the mark "checkbox" gives Kind::CheckBox.
    for (const auto& n : names)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.kind;
    return Kind::None;  // "None" and unknown marks alike: left alone
}

// The tab widget whose page w is, if any.
QTabWidget* TabWidgetOfPage(QWidget* w)
{
    // The search stops at the first tab widget above w. A widget nested inside a page is not found
    // by indexOf, so it gets nullptr rather than a tab widget further up.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p))
            return tabs->indexOf(w) >= 0 ? tabs : nullptr;
    return nullptr;
}

// The tool box whose page w is, if any.
QToolBox* ToolBoxOfPage(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* box = qobject_cast<QToolBox*>(p))
            return box->indexOf(w) >= 0 ? box : nullptr;
    return nullptr;
}

// A widget that, placed as a page of a tab widget or tool box, is that page rather than a
// control of its own class (the classes ahead of the pages in KindOf).
bool CanBePage(QObject* o)
{
    // A combo box or item view is not excluded, so when placed directly as a page it is translated
    // as that page.
    return qobject_cast<QWidget*>(o) && !qobject_cast<QLabel*>(o) && !qobject_cast<QAbstractButton*>(o) &&
           !qobject_cast<QGroupBox*>(o) && !qobject_cast<QLineEdit*>(o) && !qobject_cast<QMenu*>(o) &&
           !qobject_cast<QAbstractSpinBox*>(o);
}

QTabWidget* TabOf(QObject* o)
{
    return CanBePage(o) ? TabWidgetOfPage(static_cast<QWidget*>(o)) : nullptr;
}
QToolBox* BoxOf(QObject* o)
{
    return CanBePage(o) ? ToolBoxOfPage(static_cast<QWidget*>(o)) : nullptr;
}

Kind KindOf(QObject* o)
{
    // A mark on the object or on its class overrides the Qt class, so the mark "None" leaves an
    // otherwise translated control untouched.
    const QVariant marked = o->property(KindProperty);
    if (marked.isValid())
        return KindFromName(marked.toString());
    const QMetaObject* mo = o->metaObject();
    const int info = mo->indexOfClassInfo(KindProperty);
    if (info >= 0)
        return KindFromName(QString::fromLatin1(mo->classInfo(info).value()));

    // Order matters: the control classes come before the page tests, and the page tests come
    // before combo box and item view, matching CanBePage.
    if (qobject_cast<QLabel*>(o))
        return Kind::Label;
    if (qobject_cast<QCheckBox*>(o))
        return Kind::CheckBox;
    if (qobject_cast<QAction*>(o))
        return Kind::Action;
    if (qobject_cast<QGroupBox*>(o))
        return Kind::GroupBox;
    if (qobject_cast<QPushButton*>(o))
        return Kind::BitBtn;
    if (qobject_cast<QToolButton*>(o))
        return Kind::ToolButton;
    if (qobject_cast<QLineEdit*>(o))
        return Kind::Edit;
    if (qobject_cast<QMenu*>(o))
        return Kind::MenuItem;
    if (qobject_cast<QSpinBox*>(o) || qobject_cast<QDoubleSpinBox*>(o))
        return Kind::SpinEdit;
    if (qobject_cast<QRadioButton*>(o))
        return Kind::RadioButton;
    if (TabOf(o))
        return Kind::TabSheet;
    if (BoxOf(o))
        return Kind::Group;
    if (qobject_cast<QComboBox*>(o))
        return Kind::ComboBox;
    if (qobject_cast<QAbstractItemView*>(o))
        return Kind::ListView;
    return Kind::None;
}

// ---- Caption and hint of a component, by its Qt class ----

std::optional<QString> CaptionOf(QObject* o)
{
    // A page's caption is its tab or tool-box item text, taken before its own class. Other objects
    // fall back to a "text" or "title" property, such as a line edit's text.
    if (QTabWidget* tabs = TabOf(o))
        return tabs->tabText(tabs->indexOf(static_cast<QWidget*>(o)));
    if (QToolBox* box = BoxOf(o))
        return box->itemText(box->indexOf(static_cast<QWidget*>(o)));
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->title();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    for (const char* name : {"text", "title"}) {
        const QVariant v = o->property(name);
        if (v.isValid() && v.canConvert<QString>())
            return v.toString();
    }
    return std::nullopt;
}

void SetCaption(QObject* o, const QString& value)
{
    // An unchanged value is not set again, so no change signal fires for it.
    if (CaptionOf(o) == value)
        return;
    if (QTabWidget* tabs = TabOf(o))
        return tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(o)), value);
    if (QToolBox* box = BoxOf(o))
        return box->setItemText(box->indexOf(static_cast<QWidget*>(o)), value);
    if (auto* a = qobject_cast<QAction*>(o))
        return a->setText(value);
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->setTitle(value);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->setText(value);
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->setText(value);
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->setTitle(value);
    // "text" is tried before "title"; an object with neither is left unchanged.
    for (const char* name : {"text", "title"})
        if (o->property(name).isValid()) {
            o->setProperty(name, value);
            return;
        }
}

std::optional<QString> HintOf(QObject* o)
{
    // Actions and menus report their status tip, pages their tab or item tool tip, and other
    // widgets their tool tip. An object that is neither widget nor action has no hint.
    if (auto* a = qobject_cast<QAction*>(o))
        return a->statusTip();
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->menuAction()->statusTip();
    if (QTabWidget* tabs = TabOf(o))
        return tabs->tabToolTip(tabs->indexOf(static_cast<QWidget*>(o)));
    if (QToolBox* box = BoxOf(o))
        return box->itemToolTip(box->indexOf(static_cast<QWidget*>(o)));
    if (auto* w = qobject_cast<QWidget*>(o))
        return w->toolTip();
    return std::nullopt;
}

void SetHint(QObject* o, const QString& value)
{
    QAction* action = qobject_cast<QAction*>(o);
    if (auto* m = qobject_cast<QMenu*>(o))
        action = m->menuAction();
    // An action, or a menu's own action, gets the hint as both status tip and tool tip; each is
    // set only where it differs.
    if (action) {
        if (action->statusTip() != value)
            action->setStatusTip(value);
        if (action->toolTip() != value)
            action->setToolTip(value);
        return;
    }
    if (QTabWidget* tabs = TabOf(o)) {
        const int i = tabs->indexOf(static_cast<QWidget*>(o));
        if (tabs->tabToolTip(i) != value)
            tabs->setTabToolTip(i, value);
        return;
    }
    if (QToolBox* box = BoxOf(o)) {
        const int i = box->indexOf(static_cast<QWidget*>(o));
        if (box->itemToolTip(i) != value)
            box->setItemToolTip(i, value);
        return;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return;
    if (w->toolTip() != value)
        w->setToolTip(value);
    if (w->statusTip() != value)
        w->setStatusTip(value);
}

QString WithLineBreaks(QString text)
{
    // A backslash followed by n in a pack text becomes a line break.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"), Qt::CaseInsensitive);
    return text;
}

// The window's components in creation order, without other windows and forms.
void CollectComponents(QObject* parent, QVector<QPointer<QObject>>& out)
{
    // Depth first, with each parent before its children. A skipped window or form is skipped
    // together with everything under it; popup menus are windows but are kept.
    for (QObject* child : parent->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            const bool otherWindow = w->isWindow() && !qobject_cast<QMenu*>(w);
            if (otherWindow || w->property(FormProperty).toBool())
                continue;
        }
        out.append(child);
        CollectComponents(child, out);
    }
}

// Nameless objects and Qt's internal children, whose names start with "qt_", have no key and are
// never translated.
bool IsOwnComponent(const QObject* o)
{
    const QString name = o->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

class Translator {
public:
    // The pack is held by reference and must outlive the translator. The window's object name is
    // the prefix of form-qualified keys.
    Translator(const platform::IniFile& pack, QWidget* window) : pack_(pack), window_(window)
    {
        form_ = window->objectName();
    }

    void Run()
    {
        // The title is read under "<form>.Caption" and remembered like any other caption.
        ApplyFont();
        window_->setWindowTitle(Read(form_ + ".Caption", OwnText(window_, "WindowTitle", window_->windowTitle())));
        Remember(window_, "WindowTitle", window_->windowTitle());

        QVector<QPointer<QObject>> components;
        CollectComponents(window_, components);
        // Buttons that carry an action mark are indexed by the action's name before any text
        // changes, for TranslateAction.
        for (const QPointer<QObject>& o : components)
            if (o && IsOwnComponent(o))
                if (auto* b = qobject_cast<QAbstractButton*>(o.data()))
                    if (const QVariant a = b->property(ActionProperty); a.isValid())
                        boundButtons_.insert(a.toString(), b);
        // Every text as the window shows it, before any of them changes (an action changes the
        // buttons bound to it).
        for (const QPointer<QObject>& o : components)
            if (o && IsOwnComponent(o)) {
                // Calling OwnText here also refreshes a stale own text: a text that other code
                // changed since the last pack becomes the new own text.
                if (const std::optional<QString> caption = CaptionOf(o))
                    OwnText(o, "Caption", *caption);
                if (const std::optional<QString> hint = HintOf(o))
                    OwnText(o, "Hint", *hint);
            }
        // Components deleted in the meantime are skipped through their QPointer.
        for (const QPointer<QObject>& o : components)
            if (o && IsOwnComponent(o))
                Translate(o, KindOf(o));
    }

private:
    // A missing key gives def, so an untranslated text keeps its default.
    QString Read(const QString& key, const QString& def) const { return pack_.ReadString(Translations, key, def); }

    void ApplyFont()
    {
        QFont font = window_->font();
        font.setFamily(pack_.ReadString("Info", "DefaultFontName", "Arial"));
        const int size = pack_.ReadInteger("Info", "DefaultFontSize", 8);
        // A missing, zero or negative size falls back to 8 points.
        font.setPointSize(size > 0 ? size : 8);
        window_->setFont(font);
        // The character set number is only stored as a property; the font gets the family and size
        // alone.
        window_->setProperty(CharsetProperty, pack_.ReadInteger("Info", "DefaultFontCharset", 0));
    }

    // A property's default: what it shows now, except that a text an earlier pack set and
    // nothing changed since goes back to the window's own text (a window translated into
    // another language and back keeps none of the other's texts where this pack has no key).
    // The first read of a property (its plain key) takes it; a form-qualified key that follows
    // takes the value just set.
    static QString OwnText(QObject* o, const QByteArray& property, const QString& current)
    {
        // Example: a label shows "Open" and pack A sets "Ouvrir", so kvOwn is "Open" and kvPackSet
        // is "Ouvrir". Pack B, which has no key for it, then sees "Ouvrir" equal to kvPackSet and
        // defaults to "Open". If "Save" had been set in between, "Save" would become the own text.
        const QVariant set = o->property("kvPackSet_" + property);
        if (set.isValid() && set.toString() == current)
            return o->property("kvOwn_" + property).toString();
        o->setProperty("kvOwn_" + property, current);
        return current;
    }
    static void Remember(QObject* o, const QByteArray& property, const QString& value)
    {
        // Stores what the control shows after the pack's value was applied; OwnText compares
        // against it next time.
        o->setProperty("kvPackSet_" + property, value);
    }

    void Caption(QObject* o, const QString& key, bool lineBreaks = false, bool first = true)
    {
        const std::optional<QString> current = CaptionOf(o);
        if (!current)
            return;
        // A form-qualified call (first false) defaults to the text just set, so when its key is
        // absent the plain key's value stays.
        const QString value = Read(key, first ? OwnText(o, "Caption", *current) : *current);
        SetCaption(o, lineBreaks ? WithLineBreaks(value) : value);
        if (const std::optional<QString> shown = CaptionOf(o))
            Remember(o, "Caption", *shown);
    }

    void Hint(QObject* o, const QString& key, bool first = true)
    {
        const std::optional<QString> current = HintOf(o);
        if (!current)
            return;
        SetHint(o, Read(key, first ? OwnText(o, "Hint", *current) : *current));
        if (const std::optional<QString> shown = HintOf(o))
            Remember(o, "Hint", *shown);
    }
    // The plain key, then the form-qualified key over it, set at once: what follows the control
    // (buttons bound to an action) never sees the plain key's text where the form's own replaces it.
    void Hint(QObject* o, const QString& key, const QString& formKey)
    {
        const std::optional<QString> current = HintOf(o);
        if (!current)
            return;
        // The form key wins over the plain key, which wins over the own text: a plain "Copy file"
        // with a form-level "Copy picture" gives "Copy picture" in a single set.
        SetHint(o, Read(formKey, Read(key, OwnText(o, "Hint", *current))));
        if (const std::optional<QString> shown = HintOf(o))
            Remember(o, "Hint", *shown);
    }

    void Translate(QObject* o, Kind kind)
    {
        // Plain keys are "<name>.Caption" and "<name>.Hint". Qualified keys add the form name in
        // front and are read second, so they win where present.
        const QString c = o->objectName();
        const QString fc = form_ + "." + c;
        switch (kind) {
            case Kind::None:
                break;
            case Kind::Label:
                // Only labels turn a backslash-n into a line break.
                Caption(o, c + ".Caption", true);
                Caption(o, fc + ".Caption", true, false);
                break;
            case Kind::CheckBox:
            case Kind::Button:
            case Kind::MenuItem:
                Caption(o, c + ".Caption");
                Hint(o, c + ".Hint");
                break;
            case Kind::Action:
                TranslateAction(o, c, fc);
                break;
            case Kind::GroupBox:
                Caption(o, c + ".Caption");
                break;
            case Kind::BitBtn:
                Caption(o, c + ".Caption");
                Hint(o, c + ".Hint");
                Caption(o, fc + ".Caption", false, false);
                Hint(o, fc + ".Hint", false);
                break;
            case Kind::ToolButton:
            case Kind::RadioButton:
            case Kind::TabSheet:
            case Kind::Group:
                Hint(o, c + ".Hint");
                Caption(o, c + ".Caption");
                break;
            case Kind::Edit:
                Hint(o, c + ".Hint");
                Hint(o, fc + ".Hint", false);
                break;
            case Kind::SpinEdit:
            case Kind::ColorEdit:
                Hint(o, c + ".Hint");
                break;
            case Kind::ComboBox:
                TranslateComboBox(o, c);
                break;
            case Kind::ListView:
                TranslateListView(o, c);
                break;
        }
    }

    void TranslateAction(QObject* o, const QString& c, const QString& fc)
    {
        // The old texts are taken first, so bound buttons are touched only where the action's text
        // really changed.
        const std::optional<QString> oldCaption = CaptionOf(o);
        const std::optional<QString> oldHint = HintOf(o);
        Caption(o, c + ".Caption");
        Hint(o, c + ".Hint", fc + ".Hint");
        // Buttons bound to the action follow what changed, as its menu items do.
        const std::optional<QString> caption = CaptionOf(o);
        const std::optional<QString> hint = HintOf(o);
        // What a button takes from its action is its own text from now on: its own key, read
        // next, starts from it.
        for (QAbstractButton* b : boundButtons_.values(c)) {
            // Setting kvOwn_ on the button makes the action's text its own text, so its own key,
            // read later, defaults to it.
            if (caption && caption != oldCaption) {
                SetCaption(b, *caption);
                b->setProperty("kvOwn_Caption", *caption);
            }
            if (hint && hint != oldHint) {
                SetHint(b, *hint);
                b->setProperty("kvOwn_Hint", *hint);
            }
        }
    }

    void TranslateComboBox(QObject* o, const QString& c)
    {
        auto* box = qobject_cast<QComboBox*>(o);
        if (!box) {
            Hint(o, c + ".Hint");
            return;
        }
        // Signals stay blocked through clearing, refilling and resetting the selection, so no
        // selection handler runs during translation.
        const QSignalBlocker blocker(box);
        // Only this combo box in frmScheduleEditor or frmWizard takes the numbered Style Name
        // list. The list replaces the items only when the pack has at least one entry.
        const bool styleList = c == StyleCombo && (form_ == "frmScheduleEditor" || form_ == "frmWizard");
        if (styleList) {
            QStringList styles;
            ReadNumberedList(StyleSection, pack_, styles);
            if (!styles.isEmpty()) {
                box->clear();
                box->addItems(styles);
            }
        } else {
            for (int i = 0; i < box->count(); ++i) {
                const QByteArray item = "Item" + QByteArray::number(i);
                // Item i is read under "<name>.Item<i>", with its own text kept per index under
                // properties such as "Item0".
                const QString value = Read(c + ".Item" + QString::number(i), OwnText(o, item, box->itemText(i)));
                if (value != box->itemText(i))
                    box->setItemText(i, value);
                Remember(o, item, value);
            }
        }
        Hint(o, c + ".Hint");
        // The selection always returns to the first item, whatever was selected before.
        box->setCurrentIndex(0);
    }

    void TranslateListView(QObject* o, const QString& c)
    {
        auto* view = qobject_cast<QAbstractItemView*>(o);
        if (QAbstractItemModel* model = view ? view->model() : nullptr) {
            // Column 0 is never translated; column i reads "<name>.Columns.Item<i>".
            for (int i = 1; i < model->columnCount(); ++i) {
                const QByteArray column = "Column" + QByteArray::number(i);
                const QString current = model->headerData(i, Qt::Horizontal).toString();
                const QString value = Read(c + ".Columns.Item" + QString::number(i), OwnText(o, column, current));
                if (value != current)
                    model->setHeaderData(i, Qt::Horizontal, value);
                Remember(o, column, value);
            }
        }
        Hint(o, c + ".Hint");
    }

    const platform::IniFile& pack_;
    QWidget* window_;
    QString form_;
    // Maps an action's name to the buttons bound to it; one action can have several.
    QMultiHash<QString, QAbstractButton*> boundButtons_;
};

// The packs of a folder: its files "*.ini", the extension in any case (packs copied from
// Windows often carry ".INI").
QFileInfoList PackFiles(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    return dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

}  // namespace

// A name such as "French" matches "French.ini" or "French.INI" exactly by complete base name, and
// the first match in the unsorted listing is used. An empty name gives an empty path.
QString PackPath(const QString& language)
{
    // The name comes from the configuration file: only a pack the folder lists is taken, never
    // a path to somewhere else.
    if (language.isEmpty() || language.contains(QLatin1Char('/')))
        return QString();
    const QString folder = platform::SharedFilesFolder(GetInstalledPath(false)) + QStringLiteral("/Language");
    for (const QFileInfo& pack : PackFiles(folder))
        if (pack.completeBaseName() == language)
            return pack.filePath();
    return QString();
}

QStringList ListLanguages()
{
    // SharedFilesFolder is called here without the installed path that PackPath passes to it.
    return ListLanguages(platform::SharedFilesFolder() + "/Language");
}

QStringList ListLanguages(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& pack : PackFiles(folder))
        if (!names.contains(pack.completeBaseName()))  // "X.ini" beside "X.INI" is one pack
            names.append(pack.completeBaseName());
    return names;
}

platform::IniFile OpenPack(const QString& path)
{
    // A pack that is not UTF-8 is in the Windows code page of its font's character set; the
    // key naming it is ASCII, which every such code page keeps as it is.
    return platform::IniFile(path, [](const QByteArray& bytes) {
        // The raw bytes are parsed as Latin-1 only to read the charset number; a charset with no
        // decoding leaves the text in Latin-1.
        const int charset = platform::IniFile::FromText(QString::fromLatin1(bytes))
                                .ReadInteger(QStringLiteral("Info"), QStringLiteral("DefaultFontCharset"), 0);
        return platform::DecodeCharset(charset, bytes).value_or(QString::fromLatin1(bytes));
    });
}

void ReadNumberedList(const QString& section, const platform::IniFile& pack, QStringList& list)
{
    // Keys "0", "1" and so on are read until the first missing or empty value, so keys 0, 1 and 3
    // give two entries. The list is appended to, not cleared.
    for (int i = 0;; ++i) {
        const std::optional<QString> value = pack.Value(section, QString::number(i));
        if (!value || value->isEmpty())
            return;
        list.append(*value);
    }
}

void LoadTips(const QString& language, QStringList& list)
{
    // The list is cleared first, so a missing pack gives an empty list.
    list.clear();
    const QString path = PackPath(language);
    if (!QFileInfo(path).isFile())
        return;
    ReadNumberedList(QStringLiteral("Tips"), OpenPack(path), list);
}

void TranslateForm(const QString& language, QWidget* window)
{
    if (!window)
        return;
    const QString path = PackPath(language);
    if (!QFileInfo(path).isFile())
        return;
    // The window is marked as a form before it is translated. When an enclosing window is
    // translated later, CollectComponents skips this one and its children.
    window->setProperty(FormProperty, true);
    {
        // The pack lives only in this block, and the Translator holding its reference ends within
        // the same statement.
        const platform::IniFile pack = OpenPack(path);
        Translator(pack, window).Run();
    }
    // Pending events, such as layout and repaint after the text changes, run before returning.
    QCoreApplication::processEvents();
}

}  // namespace langLib
