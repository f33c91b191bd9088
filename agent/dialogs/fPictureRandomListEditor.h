#pragma once
// The random list editor for pictures: shows the selected picture, stretched, in the preview
// pane through the transition control.
#include "agent/dialogs/fRandomListEditor.h"

class TPicShow;

class TfrmPictureRandomListEditor : public TfrmRandomListEditor {
    Q_OBJECT
public:
    explicit TfrmPictureRandomListEditor(QWidget* parent = nullptr);

    TPicShow* PicShow = nullptr;  // owned by the preview pane

protected:
    void FormShow() override;
    void lsFilesSelectItem(int row) override;
    void FormClose() override;
};
