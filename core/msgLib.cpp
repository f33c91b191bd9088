/*
 * Keeps the message texts as globals that start in English, and shows every message box through
 * one replaceable service. Table ties each changeable text to its "Messages" key and its English
 * default; LoadMessages and ResetMessages walk it to overwrite the texts. The public box functions
 * call Ask, which builds a BoxRequest for MessageBoxes(). That returns the service set by
 * SetMessageBoxService, or else a static QtMessageBoxService. A FakeMessageBoxService installs
 * itself when built and puts back the one before it when destroyed, so fakes must be destroyed in
 * the reverse order of their creation.
 */
#include "core/msgLib.h"

#include "core/langLib.h"
#include "platform/system/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <cstdio>

namespace msgLib {
namespace {

// English defaults as plain arrays, so that Table can point at them and ResetMessages can rebuild
// the texts from them.
constexpr char NotValidRLFile[] = "This is not a validate randomlist file!";
constexpr char NotValidRLFileItem[] = "This is not a folder or a validate randomlist %s file";
constexpr char LsRandomInfo[] = "Total %s items (%s)";
constexpr char NoFolder[] = "No folder";
constexpr char Found[] = "Found: %s files";
constexpr char SearchStandby[] = "Ready to search";
constexpr char SearchFinish[] = "Search finished";
constexpr char HotKeyConflict[] = "Hotkey conflict!";
constexpr char HasModified[] = "This setting has been modified, do you want to save it?";
constexpr char MainFileMissed[] = "Cannot find the installed folder, please reinstall Kestrava Vurada 4.0";

}  // namespace

// The changeable texts; LoadMessages and ResetMessages write them only through Table.
QString m_NotValidRLFile = QString::fromUtf8(NotValidRLFile);
QString m_NotValidRLFileItem = QString::fromUtf8(NotValidRLFileItem);
QString m_LsRandomInfo = QString::fromUtf8(LsRandomInfo);
QString m_NoFolder = QString::fromUtf8(NoFolder);
QString m_Found = QString::fromUtf8(Found);
QString m_SearchStandby = QString::fromUtf8(SearchStandby);
QString m_SearchFinish = QString::fromUtf8(SearchFinish);
QString m_HotKeyConflict = QString::fromUtf8(HotKeyConflict);
QString m_HasModified = QString::fromUtf8(HasModified);
QString m_MainFileMissed = QString::fromUtf8(MainFileMissed);

// These are not in Table, so neither loading a pack nor resetting ever changes them.
const QString m_InputName = QStringLiteral("Please input the name!");
const QString m_NoFileInList = QStringLiteral("There is no file in the list!");
const QString m_NoSelectedSchedule = QStringLiteral("There is no selected schedule!");

namespace {

// One text of the table: the global it writes, its key in "Messages" and its English default.
struct Entry {
    QString* text;
    const char* key;
    const char* english;
    bool lineBreaks;  // "\n" in a pack's value becomes a line break
};

// A text missing from this table is never loaded from a pack or reset.
const Entry Table[] = {
    {&m_NotValidRLFile, "m_NotValidRLFile", NotValidRLFile, false},
    {&m_NotValidRLFileItem, "m_NotValidRLFileItem", NotValidRLFileItem, true},
    {&m_LsRandomInfo, "m_LsRandomInfo", LsRandomInfo, false},
    {&m_NoFolder, "m_NoFolder", NoFolder, false},
    {&m_Found, "m_Found", Found, true},
    {&m_SearchStandby, "m_SearchStandby", SearchStandby, true},
    {&m_SearchFinish, "m_SearchFinish", SearchFinish, true},
    {&m_HotKeyConflict, "m_HotKeyConflict", HotKeyConflict, true},
    {&m_HasModified, "m_HasModified", HasModified, true},
    {&m_MainFileMissed, "m_MainFileMissed", MainFileMissed, true},
};

// Null means MessageBoxes() hands out its static real service.
MessageBoxService* Installed = nullptr;

// mrOK falls through to "OK", and so does any value outside the four.
QString ButtonText(BoxResult button)
{
    switch (button) {
        case mrYes:
            return QStringLiteral("&Yes");
        case mrNo:
            return QStringLiteral("&No");
        case mrCancel:
            return QStringLiteral("Cancel");
        case mrOK:
            break;
    }
    return QStringLiteral("OK");
}

// The role decides where QMessageBox places the button; mrOK and any other value get AcceptRole.
QMessageBox::ButtonRole ButtonRole(BoxResult button)
{
    switch (button) {
        case mrYes:
            return QMessageBox::YesRole;
        case mrNo:
            return QMessageBox::NoRole;
        case mrCancel:
            return QMessageBox::RejectRole;
        case mrOK:
            break;
    }
    return QMessageBox::AcceptRole;
}

// A message box that tells a close by the window's close button from a chosen button.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool closedByWindow = false;

protected:
    // The flag is set before the base handler runs, because QMessageBox may then count the close
    // as a click on its escape button (say OK); the flag keeps a window close reported as
    // mrCancel.
    void closeEvent(QCloseEvent* event) override
    {
        if (!clickedButton())
            closedByWindow = true;
        QMessageBox::closeEvent(event);
    }
};

// Every box goes through the installed service, so a test's fake records the box.
BoxResult Ask(BoxKind kind, const QString& title, const QString& text, QVector<BoxResult> buttons,
              QWidget* owner = nullptr)
{
    return MessageBoxes().Show(BoxRequest{kind, title, text, std::move(buttons), owner});
}

}  // namespace

void LoadMessages(const QString& language)
{
    const QString path = langLib::PackPath(language);
    // An empty or missing pack path returns at once and keeps the current texts, loaded or
    // English.
    if (!QFileInfo(path).isFile())
        return;
    const platform::IniFile pack = langLib::OpenPack(path);
    // A key the pack lacks gives the built-in English text, never the text of a pack loaded before.
    for (const Entry& e : Table) {
        QString value =
            pack.ReadString(QStringLiteral("Messages"), QString::fromLatin1(e.key), QString::fromUtf8(e.english));
        // The match ignores case, so "\N" also becomes a line break, but only for entries marked
        // lineBreaks.
        if (e.lineBreaks)
            value.replace(QLatin1String("\\n"), QLatin1String("\n"), Qt::CaseInsensitive);
        *e.text = value;
    }
}

void ResetMessages()
{
    for (const Entry& e : Table) *e.text = QString::fromUtf8(e.english);
}

// Example: "Total %s items (%s)" with args {"12"} gives "Total 12 items (%s)", since the second
// placeholder has no argument left.
QString FormatMessage(const QString& text, const QStringList& args)
{
    QString out;
    out.reserve(text.size());
    int next = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < args.size()) {
            out += args[next++];
            // Skips the 's' so that it is not copied after the argument.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

BoxResult QtMessageBoxService::Show(const BoxRequest& request)
{
    // Without a QApplication, no widget can be shown: the text goes to stderr and the answer is
    // mrCancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.title), qPrintable(request.text));
        return mrCancel;
    }
    // On the heap: an owner that goes while the box waits takes the box along.
    const QPointer<Box> box = new Box(request.owner.data());
    // box becomes null if its owner deletes it during exec; the guard then deletes nothing, or
    // else deletes the box on every return.
    const auto release = qScopeGuard([&box] { delete box.data(); });
    box->setIcon(request.kind == BoxKind::Confirm   ? QMessageBox::Question
                 : request.kind == BoxKind::Warning ? QMessageBox::Warning
                                                    : QMessageBox::Information);
    box->setWindowTitle(request.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    QHash<BoxResult, QPushButton*> buttons;
    QHash<QAbstractButton*, BoxResult> results;
    for (BoxResult b : request.buttons) {
        QPushButton* button = box->addButton(ButtonText(b), ButtonRole(b));
        buttons.insert(b, button);
        results.insert(button, b);
    }
    // Enter picks Yes if the box has it, else OK.
    for (BoxResult b : {mrYes, mrOK})
        if (buttons.contains(b)) {
            box->setDefaultButton(buttons.value(b));
            break;
        }
    // Escape picks Cancel, else No, else OK.
    for (BoxResult b : {mrCancel, mrNo, mrOK})
        if (buttons.contains(b)) {
            box->setEscapeButton(buttons.value(b));
            break;
        }
    box->exec();
    // A deleted box, a window close or no click at all all give mrCancel.
    if (!box || box->closedByWindow || !box->clickedButton())
        return mrCancel;
    return results.value(box->clickedButton(), mrCancel);
}

MessageBoxService& MessageBoxes()
{
    // Made on the first call and used whenever no service is installed.
    static QtMessageBoxService real;
    return Installed ? *Installed : real;
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service)
{
    MessageBoxService* previous = Installed;
    Installed = service;
    return previous;
}

// Installing in the initializer records the service it displaces, and the destructor restores that
// one.
FakeMessageBoxService::FakeMessageBoxService() : previous_(SetMessageBoxService(this)) {}

FakeMessageBoxService::~FakeMessageBoxService()
{
    SetMessageBoxService(previous_);
}

BoxResult FakeMessageBoxService::Show(const BoxRequest& request)
{
    shown.append(request);
    // An empty queue answers as a closed box would.
    return answers.isEmpty() ? mrCancel : answers.dequeue();
}

bool ConfirmYesNo(const QString& text)
{
    // No and a closed box both give false.
    return Ask(BoxKind::Confirm, QStringLiteral("Confirm"), text, {mrYes, mrNo}) == mrYes;
}

int ConfirmYesNoCancel(const QString& text)
{
    // The BoxResult goes back as its int value (6, 7 or 2).
    return Ask(BoxKind::Confirm, QStringLiteral("Confirm"), text, {mrYes, mrNo, mrCancel});
}

void ShowWarning(const QString& text, QWidget* owner)
{
    Ask(BoxKind::Warning, QStringLiteral("Warning"), text, {mrOK}, owner);
}

void ShowInfo(const QString& text)
{
    Ask(BoxKind::Information, QStringLiteral("Information"), text, {mrOK});
}

}  // namespace msgLib
