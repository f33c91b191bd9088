#pragma once
// Message boxes and the table of message texts.
//
// The texts start with their English defaults; LoadMessages replaces the keyed ones from the
// "Messages" section of a language pack. Texts with "%s" are filled with FormatMessage, which
// replaces "%s" only: a pack's text is never used as a printf format.
//
// The four boxes go through a replaceable MessageBoxService: the real one shows a QMessageBox,
// tests install a FakeMessageBoxService that answers from a queue.
#include "platform/KvError.h"

#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace msgLib {

// ---- The message table ----

extern QString m_NotValidRLFile;
extern QString m_NotValidRLFileItem;
extern QString m_LsRandomInfo;
extern QString m_NoFolder;
extern QString m_Found;
extern QString m_SearchStandby;
extern QString m_SearchFinish;
extern QString m_HotKeyConflict;
extern QString m_HasModified;
extern QString m_MainFileMissed;

// Texts without a key: English in every language.
extern const QString m_InputName;           // "Please input the name!"
extern const QString m_NoFileInList;        // "There is no file in the list!"
extern const QString m_NoSelectedSchedule;  // "There is no selected schedule!"

// Replaces the keyed texts from the language's pack; a key the pack lacks gives the English
// default (never the text of a pack loaded before).
// Nothing changes without a pack.
void LoadMessages(const QString& language);
// Puts every text back to its English default.
void ResetMessages();

// text with its "%s" placeholders replaced, in order, by args; a placeholder without an
// argument stays as it is, and nothing else in text is interpreted.
QString FormatMessage(const QString& text, const QStringList& args);

// ---- Boxes ----

// Results, as the boxes return them.
enum BoxResult : int {
    mrOK = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

enum class BoxKind { Confirm, Warning, Information };

// One box: its kind (icon), title, text and buttons (from mrOK, mrCancel, mrYes, mrNo) in
// the order shown, and the window it belongs to (none: the box stands alone).
struct BoxRequest {
    BoxKind kind = BoxKind::Information;
    QString title;
    QString text;
    QVector<BoxResult> buttons;
    QPointer<QWidget> owner;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box modally and returns the button chosen; closing the box gives mrCancel.
    virtual BoxResult Show(const BoxRequest& request) = 0;
};

// The real boxes: a modal QMessageBox centred on its owner, or without one on the screen. Enter chooses the first
// button (Yes or OK); Escape chooses Cancel, else No, else OK.
class QtMessageBoxService : public MessageBoxService {
public:
    BoxResult Show(const BoxRequest& request) override;
};

// The service in use (the real one unless a test installed another).
MessageBoxService& MessageBoxes();
// Installs service (not owned; nullptr puts the real one back) and returns the previous one.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

// Test double: records every box and answers from a queue (mrCancel when it is empty).
// Installs itself for its lifetime.
class FakeMessageBoxService : public MessageBoxService {
public:
    FakeMessageBoxService();
    ~FakeMessageBoxService() override;
    FakeMessageBoxService(const FakeMessageBoxService&) = delete;
    FakeMessageBoxService& operator=(const FakeMessageBoxService&) = delete;

    BoxResult Show(const BoxRequest& request) override;
    void Answer(BoxResult result) { answers.enqueue(result); }

    QQueue<BoxResult> answers;
    QVector<BoxRequest> shown;

private:
    MessageBoxService* previous_;
};

// True when Yes was chosen.
bool ConfirmYesNo(const QString& text);
// mrYes, mrNo or mrCancel (also when the box is closed).
int ConfirmYesNoCancel(const QString& text);
// owner: the window the box belongs to (kept above it and centred on it), if any.
void ShowWarning(const QString& text, QWidget* owner = nullptr);
void ShowInfo(const QString& text);

// Runs an event handler (slot, timer, callback); an error it raises is shown in a warning box
// instead of crossing the event loop.
template <typename F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (const KvError& e) {
        ShowWarning(e.message());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace msgLib

using namespace msgLib;
