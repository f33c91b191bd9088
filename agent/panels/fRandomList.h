#pragma once
// The random list panel: shows the main window's random lists (row i is list i) and creates,
// modifies and deletes them, handing the editing to the editor of the list's kind. The three
// editors are made on first use and live, hidden between uses, as long as the panel.
#include "agent/panels/PanelForm.h"

#include <cstdint>

namespace Ui {
class frmRandomList;
}
class QMenu;
class TfrmMain;
class TfrmRandomListEditor;
class TfrmSaverRandomListEditor;
class TfrmFlashRandomListEditor;
class TfrmPictureRandomListEditor;

class TfrmRandomList : public TPanelForm {
    Q_OBJECT
public:
    explicit TfrmRandomList(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmRandomList() override;

    Ui::frmRandomList* ui;
    QMenu* mnuCreate = nullptr;

    // Rebuilds the view from the main window's random lists.
    void RefreshRandomLists();
    void RefreshView() override { RefreshRandomLists(); }

    TfrmSaverRandomListEditor* EnsureSaverEditor();
    TfrmFlashRandomListEditor* EnsureFlashEditor();
    TfrmPictureRandomListEditor* EnsurePictureEditor();
    // The editor of a form type (1, 2, 3), made when needed; null for any other type.
    TfrmRandomListEditor* EnsureEditor(int32_t formType);
    // The editor of a form type if it was made.
    TfrmRandomListEditor* Editor(int32_t formType) const;

    // New list of the form type: the editor, empty, shown modally.
    void CreateList(int32_t formType);
    // The index of the selected row (and list), -1 for none.
    int SelectedIndex() const;
    void btRSModifyClick();
    // Deletes the selected list without asking: from the store first, then from memory; the
    // wallpaper's ids and the schedules follow the store, and the wallpaper picker is rebuilt.
    void btRSDeleteClick();

protected:
    // The list takes the keyboard when the panel shows.
    void FormShow() override;

private:
    void ShowEditor(TfrmRandomListEditor& editor);

    TfrmMain& main_;
    TfrmSaverRandomListEditor* saverEditor_ = nullptr;
    TfrmFlashRandomListEditor* flashEditor_ = nullptr;
    TfrmPictureRandomListEditor* pictureEditor_ = nullptr;
};
