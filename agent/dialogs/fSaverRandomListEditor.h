#pragma once
// The random list editor for screen savers: previews the selected screen saver inside the
// preview pane (the screen saver draws there itself) and opens its own settings ("Config").
#include "agent/dialogs/fRandomListEditor.h"

class TfrmSaverRandomListEditor : public TfrmRandomListEditor {
    Q_OBJECT
public:
    explicit TfrmSaverRandomListEditor(QWidget* parent = nullptr);

protected:
    void FormShow() override;
    void lsFilesSelectItem(int row) override;
    void FormClose() override;
};
