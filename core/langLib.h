#pragma once
// Language packs: the current language, the installed packs, the tips of a language and the
// translation of a window from its pack.
//
// A pack is the INI file "<language>.ini" (".INI" alike) in the folder "Language"
// (platform/system/IniFile.h gives the reading rules), in UTF-8 or, as packs made for Windows
// are, in the ANSI code page of its DefaultFontCharset (OpenPack). Sections: "Info"
// (DefaultFontName, DefaultFontSize, DefaultFontCharset), "Translations" (window and
// component texts, below), "Tips" and "Style Name" (numbered lists "0", "1", ...), "Messages"
// (msgLib.h).
//
// How TranslateForm sees a Qt window
// ----------------------------------
// F is the window's objectName (such as "frmMain"), C a component's objectName (such as
// "btOK"). The window's components are its descendant QObjects in creation order (depth
// first, as uic creates them: the form's QActions first, then the widgets in document order),
// except:
//   - objects with an empty objectName or one starting with "qt_" (Qt's own parts);
//   - everything inside another window (a QWidget that is a window, except a QMenu) and
//     inside another form: a widget with the dynamic property kvForm = true. TranslateForm
//     sets kvForm on every window it translates, so a panel form embedded in the main window
//     is not translated with the main window; a .ui of a panel form should set it as well.
//
// The kind of a component decides the keys. It is, first of these that applies:
//   1. the dynamic property "kvKind" (a string, set in Qt Designer as a dynamic property);
//   2. Q_CLASSINFO("kvKind", ...) of its class or a base class (for thin subclasses);
//   3. its Qt class, by this table:
//
//   kind         Qt class (default)                        caption          hint
//   Label        QLabel                                    text             -
//   CheckBox     QCheckBox                                 text             toolTip
//   Action       QAction                                   text             statusTip
//   GroupBox     QGroupBox                                 title            -
//   BitBtn       QPushButton                               text             toolTip
//   ToolButton   QToolButton                               text             toolTip
//   Button       (QPushButton marked "Button")             text             toolTip
//   Edit         QLineEdit                                 -                toolTip
//   MenuItem     QMenu; (QAction marked "MenuItem")        title / text     menuAction statusTip
//   SpinEdit     QSpinBox, QDoubleSpinBox                  -                toolTip
//   RadioButton  QRadioButton                              text             toolTip
//   TabSheet     a page QWidget of a QTabWidget            tabText          tabToolTip
//   Group        a page QWidget of a QToolBox              itemText         itemToolTip
//   ComboBox     QComboBox                                 items            toolTip
//   ListView     QAbstractItemView (QTreeWidget, ...)      header sections  toolTip
//   ColorEdit    (marked "ColorEdit")                      -                toolTip
//   None         (marked "None"): never translated
//
//   Marks that later windows must set: a plain (non-bitmap) button such as a menu button
//   (btRSCreate, btAddItems) is a QPushButton with kvKind "Button"; every other QPushButton
//   is a bitmap button. A menu item that is not an action of the window (a sub-menu item
//   with its own caption, such as mnuLocate) is a QAction with kvKind "MenuItem"; a
//   sub-menu is a QMenu. A menu item bound to an action is a QAction of its own, named as the
//   item and marked "MenuItem", that runs the action and takes each of its properties as that
//   property of the action changes (the agent's TMenuItem): translated after the action, it
//   keeps its own keys' texts, and shows the action's where the pack has none.
//   The colour edit widget carries kvKind "ColorEdit" (Q_CLASSINFO in its class). Objects
//   made at run time that the window must not translate (the generated Language items)
//   carry kvKind "None". Any other object (QDateEdit, QFrame, ...) is left alone.
//
//   Writing a hint sets toolTip and statusTip alike (the status bar shows statusTip).
//   A button with the dynamic property "kvAction" (the objectName of an action of the same
//   window) is bound to that action: translating the action gives the button the action's
//   caption and hint, as menu items and tool buttons of the action follow it in Qt.
//
// Keys by kind, read from "Translations" in this order, each with the property's current
// value as default (a form-qualified key is read after the plain one and wins when present):
//   Label        C.Caption, F.C.Caption (after each read "\n" or "\N" becomes a line break)
//   CheckBox     C.Caption, C.Hint
//   Action       C.Caption, C.Hint, F.C.Hint
//   GroupBox     C.Caption
//   BitBtn       C.Caption, C.Hint, F.C.Caption, F.C.Hint
//   ToolButton   C.Hint, C.Caption
//   Button       C.Caption, C.Hint
//   Edit         C.Hint, F.C.Hint
//   MenuItem     C.Caption, C.Hint
//   SpinEdit     C.Hint
//   RadioButton  C.Hint, C.Caption
//   TabSheet     C.Hint, C.Caption
//   Group        C.Hint, C.Caption
//   ComboBox     C.Item0, C.Item1, ... (one per item), C.Hint; then item 0 is selected with
//                no change signal. The combo box "cboxPicutreStyle" of the windows named
//                "frmScheduleEditor" and "frmWizard" takes its items from the section
//                "Style Name" instead (when that has at least one entry).
//   ListView     C.Columns.Item1, C.Columns.Item2, ... (the first column is the icon column
//                and is never translated), C.Hint
//   ColorEdit    C.Hint
// The window's caption (windowTitle) is read from F.Caption, and its font is set from "Info".
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {
class IniFile;
}

namespace langLib {

// The language of the agent's windows; "English" until the preference's language is applied.
inline QString CurrentLanguage = QStringLiteral("English");

// Name of the dynamic property and class info that set a component's kind.
inline constexpr char KindProperty[] = "kvKind";
// Name of the dynamic property that marks a separate form.
inline constexpr char FormProperty[] = "kvForm";
// Name of the dynamic property that binds a button to an action of its window.
inline constexpr char ActionProperty[] = "kvAction";
// Name of the dynamic property where TranslateForm keeps the pack's font character set
// (Qt fonts have none).
inline constexpr char CharsetProperty[] = "kvFontCharset";

// The path of a language's pack: the installed folder, "/Language/", the name, ".ini" (the
// extension in any case, as the folder spells it); empty when the name is not that of a pack
// the folder holds (an empty name, a path, a missing pack).
QString PackPath(const QString& language);

// The pack at path: UTF-8, or else decoded by the Windows code page of its "Info"
// "DefaultFontCharset" (cp1251 for 204, Shift_JIS for 128, ...), or else Latin-1.
platform::IniFile OpenPack(const QString& path);

// The names of the packs (file names without extension) in the folder "Language" beside the
// running program, in the order the file system lists them; empty without the folder. The
// extension ".ini" matches in any case.
QStringList ListLanguages();
// The same for a given folder.
QStringList ListLanguages(const QString& folder);

// Appends the values of keys "0", "1", ... of section until the first missing or empty one.
void ReadNumberedList(const QString& section, const platform::IniFile& pack, QStringList& list);

// Clears list and fills it with the tips of the language's pack (empty without a pack).
void LoadTips(const QString& language, QStringList& list);

// Translates window in place from the language's pack; nothing changes without a pack.
void TranslateForm(const QString& language, QWidget* window);

}  // namespace langLib

using namespace langLib;
