/*
 * Specializes the random list editor for screen savers. The constructor relabels the window, gives
 * three actions their hints and shows the Config menu entry. FormShow fixes Kind before the base
 * form loads, selecting a file also starts that saver's preview in the preview pane, and FormClose
 * clears it.
 */
#include "agent/dialogs/fSaverRandomListEditor.h"

#include "core/tovraLib.h"
#include "ui_fRandomListEditor.h"

TfrmSaverRandomListEditor::TfrmSaverRandomListEditor(QWidget* parent) : TfrmRandomListEditor(parent)
{
    setObjectName(QStringLiteral("frmSaverRandomListEditor"));
    setWindowTitle(QStringLiteral("Screensaver RandomList Editor"));
    ui->labTitle->setText(windowTitle());
    const std::pair<QAction*, const char*> hints[] = {
        {ui->actProperties, "View the property of selected item"},
        {ui->actViewName, "View the items with only file name"},
        {ui->actConfig, "Config the selected screensaver"},
    };
    for (const auto& [action, hint] : hints) {
        action->setToolTip(QString::fromLatin1(hint));
        action->setStatusTip(QString::fromLatin1(hint));
    }
    mnuConfig->setVisible(true);
    // The screen saver draws its preview into the pane's own window.
    ui->palPreview->setAttribute(Qt::WA_NativeWindow);
}

void TfrmSaverRandomListEditor::FormShow()
{
    // Set before the base FormShow runs, so the base form loads with the screen saver kind.
    Kind = fkScreenSaver;
    TfrmRandomListEditor::FormShow();
}

void TfrmSaverRandomListEditor::lsFilesSelectItem(int row)
{
    TfrmRandomListEditor::lsFilesSelectItem(row);
    const QString file = PreviewFile(row);
    // An empty path from PreviewFile starts no preview.
    if (!file.isEmpty())
        ShowSaverPreview(file, ui->palPreview->winId());
}

void TfrmSaverRandomListEditor::FormClose()
{
    // An empty path stops whatever saver is previewing in the pane.
    ShowSaverPreview(QString(), ui->palPreview->winId());
}
