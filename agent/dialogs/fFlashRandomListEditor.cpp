#include "agent/dialogs/fFlashRandomListEditor.h"

#include "core/tovraLib.h"
#include "platform/flash/ShockwaveFlash.h"
#include "ui_fRandomListEditor.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

PreviewFlashMaker& Maker()
{
    static PreviewFlashMaker maker;
    return maker;
}

}  // namespace

std::unique_ptr<IShockwaveFlash> MakePreviewFlash(QWidget* pane)
{
    if (Maker())
        return Maker()(pane);
    return std::make_unique<TShockwaveFlash>(pane);
}

void SetPreviewFlashMakerForTesting(PreviewFlashMaker maker)
{
    Maker() = std::move(maker);
}

TfrmFlashRandomListEditor::TfrmFlashRandomListEditor(QWidget* parent) : TfrmRandomListEditor(parent)
{
    setObjectName(QStringLiteral("frmFlashRandomListEditor"));
    setWindowTitle(QStringLiteral("Flash RandomList Editor"));
    ui->labTitle->setText(windowTitle());
    auto* layout = new QVBoxLayout(ui->palPreview);
    layout->setContentsMargins(0, 0, 0, 0);
    ui->palPreview->installEventFilter(this);
}

TfrmFlashRandomListEditor::~TfrmFlashRandomListEditor() = default;

void TfrmFlashRandomListEditor::FormShow()
{
    Kind = fkFlash;
    TfrmRandomListEditor::FormShow();
    flash_ = MakePreviewFlash(ui->palPreview);
    flash_->SetScaleMode(0);
    if (auto* w = dynamic_cast<QWidget*>(flash_.get())) {
        ui->palPreview->layout()->addWidget(w);
        w->show();
    }
}

void TfrmFlashRandomListEditor::lsFilesSelectItem(int row)
{
    TfrmRandomListEditor::lsFilesSelectItem(row);
    const QString file = PreviewFile(row);
    if (!file.isEmpty() && flash_)
        FlashPreview(file, flash_.get(), true);
}

void TfrmFlashRandomListEditor::FormClose()
{
    if (!flash_)
        return;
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
