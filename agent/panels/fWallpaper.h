#pragma once
// The wallpaper panel: which picture random lists feed the wallpaper, in the order they are
// used, edited on a working list and saved on demand (and silently when the panel is hidden);
// it also opens the wallpaper options and shows the last wallpaper file in the file manager.
//
// The working list holds random list ids, never records: a list deleted elsewhere while the
// panel holds it is dropped when the view is rebuilt and when the list is saved.
#include "agent/panels/PanelForm.h"

#include <QVector>
#include <cstdint>

namespace Ui {
class frmWallpaper;
}
class QMenu;
class TfrmMain;
class TpDM;
struct TRLItem;

// The text shown when there is no last wallpaper to locate.
inline const QString NoLastWallpaperText = QStringLiteral("There is no last wallpaper file!");

class TfrmWallpaper : public TPanelForm {
    Q_OBJECT
public:
    explicit TfrmWallpaper(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmWallpaper() override;

    // Takes the pictures of the data module.
    void BindImages(const TpDM& dm);

    Ui::frmWallpaper* ui;
    QMenu* PopupMenu1 = nullptr;

    QVector<uint16_t> WorkList;
    bool Changed = false;

    void SetChangedValue(bool value);
    void LoadWorkList();
    void RefreshList();
    bool ExchangeItems(int index1, int index2);

    void actLoadExecute();
    void actRemoveExecute();
    void actMoveupExecute();
    void actMoveDownExecute();
    void actClearExecute();
    void actSaveExecute();
    void actOptionsExecute();
    void mnuLocateClick();

protected:
    void FormShow() override;
    void FormHide() override;

private:
    int SelectedRow() const;
    // The working list without the ids whose random list no longer exists.
    QVector<uint16_t> ExistingLists() const;
    const TRLItem* FindList(uint16_t id) const;

    TfrmMain& main_;
};
