#pragma once
// The random list editor for Flash movies: plays the selected movie once in the preview pane.
// The Flash control is made at each showing and destroyed at each close.
#include "agent/dialogs/fRandomListEditor.h"

#include <functional>
#include <memory>

class IShockwaveFlash;

class TfrmFlashRandomListEditor : public TfrmRandomListEditor {
    Q_OBJECT
public:
    explicit TfrmFlashRandomListEditor(QWidget* parent = nullptr);
    ~TfrmFlashRandomListEditor() override;

    IShockwaveFlash* Flash() const { return flash_.get(); }

protected:
    void FormShow() override;
    void lsFilesSelectItem(int row) override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<IShockwaveFlash> flash_;
};
