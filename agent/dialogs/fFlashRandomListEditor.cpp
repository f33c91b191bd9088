/*
 * The random list editor for movies. FormShow sets the movie kind, runs the base showing and then
 * makes a movie control inside the preview pane. Selecting a row plays that file in it, and
 * FormClose stops and destroys the control. Each use checks flash_ first, because making the
 * control can yield none.
 */
#include "agent/dialogs/fFlashRandomListEditor.h"

#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/flash/FlashControl.h"
#include "ui_fRandomListEditor.h"

#include <QEvent>
#include <QVBoxLayout>

TfrmFlashRandomListEditor::TfrmFlashRandomListEditor(QWidget* parent) : TfrmRandomListEditor(parent)
{
    setObjectName(QStringLiteral("frmFlashRandomListEditor"));
    setWindowTitle(QStringLiteral("Flash RandomList Editor"));
    ui->labTitle->setText(windowTitle());
    // An empty layout without margins, so that the control added at each showing fills the pane.
    auto* layout = new QVBoxLayout(ui->palPreview);
    layout->setContentsMargins(0, 0, 0, 0);
    ui->palPreview->installEventFilter(this);
}

TfrmFlashRandomListEditor::~TfrmFlashRandomListEditor() = default;

void TfrmFlashRandomListEditor::FormShow()
{
    Kind = fkFlash;
    TfrmRandomListEditor::FormShow();
    // If no control comes back, flash_ stays empty and the checks below skip the preview.
    Guarded([this] { flash_ = platform::CreateFlashControl(ui->palPreview); });
    if (!flash_)
        return;  // the list is edited without a preview
    flash_->SetScaleMode(0);
    // The control goes into the pane's layout only when it is a widget.
    if (auto* w = dynamic_cast<QWidget*>(flash_.get())) {
        ui->palPreview->layout()->addWidget(w);
        w->show();
    }
}

void TfrmFlashRandomListEditor::lsFilesSelectItem(int row)
{
    TfrmRandomListEditor::lsFilesSelectItem(row);
    const QString file = PreviewFile(row);
    // An empty file name means there is nothing to preview.
    if (!file.isEmpty() && flash_)
        FlashPreview(file, flash_.get(), true);
}

void TfrmFlashRandomListEditor::FormClose()
{
    if (!flash_)
        return;
    // Stopped before it is destroyed; the next showing makes a new control.
    flash_->Stop();
    flash_.reset();
}

bool TfrmFlashRandomListEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The movie follows the pane's size at once.
    if (watched == ui->palPreview && event->type() == QEvent::Resize && flash_)
        if (auto* w = dynamic_cast<QWidget*>(flash_.get()))
            w->update();
    return TfrmRandomListEditor::eventFilter(watched, event);
}
