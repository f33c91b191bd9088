/*
 * Runs the preference dialog on a copy of the caller's record. FormShow loads the check boxes and
 * the three working hot-key characters each time the dialog is shown. An event filter turns key
 * presses in the three boxes into single characters. OK writes the controls and characters back
 * into the copy before accepting. EditPreference copies the record back only when the dialog was
 * accepted, so Cancel leaves the caller's record untouched.
 */
#include "agent/dialogs/fPreference.h"

#include "core/langLib.h"
#include "core/msgLib.h"
#include "platform/desktop/HotKeys.h"
#include "ui_fPreference.h"

#include <QKeyEvent>

TfrmPreference::TfrmPreference(QWidget* owner) : TFramelessDialog(owner, Qt::white), ui(new Ui::frmPreference)
{
    ui->setupUi(this);
    setWindowRole(objectName());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF0));  // colour 0xF0F4F4 (BGR)
    setPalette(pal);
    for (QWidget* surface : {static_cast<QWidget*>(ui->gboxSystem), static_cast<QWidget*>(ui->gboxHotKey)})
        AddDragSurface(surface);
    ui->txtActivate->setAccessibleName(ui->labActivate->text());
    ui->txtExecute->setAccessibleName(ui->labExecute->text());
    ui->txtNext->setAccessibleName(ui->labNextWallpaper->text());
    // The dialog shows no hints: its check boxes keep theirs for the language packs only.
    ui->chkStartup->installEventFilter(this);
    ui->chkMenuEffect->installEventFilter(this);
    // The boxes take keys only through HotKeyPress, and with no context menu they offer no paste
    // either.
    for (QLineEdit* edit : {ui->txtActivate, ui->txtExecute, ui->txtNext}) {
        edit->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // Whatever reaches a box as text is replaced by its rendering.
    connect(ui->txtActivate, &QLineEdit::textChanged, this, [this] { Render(ui->txtActivate, ActivateKey); });
    connect(ui->txtExecute, &QLineEdit::textChanged, this, [this] { Render(ui->txtExecute, ExecuteKey); });
    connect(ui->txtNext, &QLineEdit::textChanged, this, [this] { Render(ui->txtNext, NextKey); });
    connect(ui->btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPreference::~TfrmPreference()
{
    delete ui;
}

void TfrmPreference::showEvent(QShowEvent* e)
{
    // Runs before the base show, so the controls hold the record's values when the dialog first
    // appears.
    FormShow();
    TFramelessDialog::showEvent(e);
}

void TfrmPreference::FormShow()
{
    TranslateForm(CurrentLanguage, this);
    ui->chkStartup->setChecked(Preference.Autorun);
    ui->chkMenuEffect->setChecked(Preference.menuEffect);
    ActivateKey = Preference.activateHotKey;
    ExecuteKey = Preference.executeHotKey;
    NextKey = Preference.nextHotKey;
    Render(ui->txtActivate, ActivateKey);
    Render(ui->txtExecute, ExecuteKey);
    Render(ui->txtNext, NextKey);
}

void TfrmPreference::Render(QLineEdit* edit, const QString& own)
{
    // Example: "K" renders as "Ctrl + Alt + K", and an empty character leaves the box empty. The
    // comparison keeps setText from emitting textChanged again, whose handler calls Render, so the
    // loop ends after one pass.
    const QString text = own.isEmpty() ? QString() : HotKeyPrefix + own;
    if (edit->text() != text)
        edit->setText(text);
}

bool TfrmPreference::eventFilter(QObject* watched, QEvent* e)
{
    // Every tooltip event of the watched check boxes and boxes is swallowed, which hides their
    // hints.
    if (e->type() == QEvent::ToolTip)
        return true;
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (watched == ui->txtActivate)
            return HotKeyPress(ui->txtActivate, ActivateKey, key);
        if (watched == ui->txtExecute)
            return HotKeyPress(ui->txtExecute, ExecuteKey, key);
        if (watched == ui->txtNext)
            return HotKeyPress(ui->txtNext, NextKey, key);
    }
    return TFramelessDialog::eventFilter(watched, e);
}

bool TfrmPreference::HotKeyPress(QLineEdit* edit, QString& own, QKeyEvent* e)
{
    // Enter, Esc and Tab act on the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape ||
        e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        return false;
    // Delete or Backspace removes the hot key, so the box then shows nothing.
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        own.clear();
        Render(edit, own);
        return true;
    }
    const QString text = e->text();
    // Presses that give no single printable character, such as modifiers alone or control keys,
    // are eaten and change nothing.
    if (text.size() != 1 || !text[0].isPrint())
        return true;  // no character: the box keeps what it shows
    QChar c = text[0];
    // Lower-case letters are stored upper case, so a and A are the same hot key. Other characters
    // stay as typed.
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        c = c.toUpper();
    // Only a character that some key types can be a hot key.
    if (!platform::HotKeys().CanType(c.unicode()))
        return true;
    const QString typed(c);
    // A character already held by another of the three hot keys is refused with a warning, and
    // this box keeps its old character.
    QString* others[] = {&ActivateKey, &ExecuteKey, &NextKey};
    for (QString* other : others)
        if (other != &own && !other->isEmpty() && *other == typed) {
            ShowWarning(m_HotKeyConflict);
            return true;
        }
    own = typed;
    Render(edit, own);
    return true;
}

void TfrmPreference::btOKClick()
{
    // The working values reach Preference only here, so Cancel discards them.
    Preference.Autorun = ui->chkStartup->isChecked();
    Preference.activateHotKey = ActivateKey;
    Preference.executeHotKey = ExecuteKey;
    Preference.nextHotKey = NextKey;
    Preference.menuEffect = ui->chkMenuEffect->isChecked();
    accept();
}

bool EditPreference(TPreference& preference, QWidget* owner)
{
    // The dialog lives on the stack for exactly one run.
    TfrmPreference dialog(owner);
    dialog.Preference = preference;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    preference = dialog.Preference;
    return true;
}
