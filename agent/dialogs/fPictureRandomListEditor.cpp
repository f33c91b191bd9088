/*
 * Specialises the random list editor for pictures. The constructor fills the preview pane with a
 * stretched transition control. FormShow fixes Kind before the base show steps run. Each selected
 * row that has an existing file is previewed there after the base status panes are filled, and
 * closing stops the control.
 */
#include "agent/dialogs/fPictureRandomListEditor.h"

#include "core/tovraLib.h"
#include "platform/transition/PicShow.h"
#include "ui_fRandomListEditor.h"

#include <QVBoxLayout>

TfrmPictureRandomListEditor::TfrmPictureRandomListEditor(QWidget* parent) : TfrmRandomListEditor(parent)
{
    setObjectName(QStringLiteral("frmPictureRandomListEditor"));
    setWindowTitle(QStringLiteral("Picture RandomList Editor"));
    ui->labTitle->setText(windowTitle());
    auto* layout = new QVBoxLayout(ui->palPreview);
    layout->setContentsMargins(0, 0, 0, 0);
    PicShow = new TPicShow(ui->palPreview);
    PicShow->setObjectName(QStringLiteral("PicShow"));
    PicShow->SetStretch(true);
    PicShow->SetStretchFine(true);
    layout->addWidget(PicShow);
}

void TfrmPictureRandomListEditor::FormShow()
{
    // Kind is set before the base FormShow, whose refresh checks each entry against Kind.
    Kind = fkPicture;
    TfrmRandomListEditor::FormShow();
}

void TfrmPictureRandomListEditor::lsFilesSelectItem(int row)
{
    TfrmRandomListEditor::lsFilesSelectItem(row);
    const QString file = PreviewFile(row);
    if (!file.isEmpty())
        PicturePreview(file, PicShow);
}

void TfrmPictureRandomListEditor::FormClose()
{
    PicShow->Stop();
}
