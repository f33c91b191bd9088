#pragma once
// The random list picker: a modal check list of the random lists of one kind (or of all), in
// the order of the main window's list. The caller's list of chosen lists is refilled with the
// ticked lists when the user confirms, and left alone otherwise.
#include "core/DbController.h"

#include <QDialog>
#include <QVector>
#include <cstdint>

namespace Ui {
class frmRLLoader;
}

// A chosen random list: a pointer to a record of the main window's random list list. Such a
// pointer stays valid only while that list is not changed, so callers keep it no longer.
using TRLPointerList = QVector<const TRLItem*>;

class TfrmRLLoader : public QDialog {
    Q_OBJECT
public:
    // randomLists: the main window's random lists (not owned; must outlive the dialog).
    explicit TfrmRLLoader(const QVector<TRLItem>& randomLists, QWidget* parent = nullptr);
    ~TfrmRLLoader() override;

    // The caller's list (not owned): ticks rows when shown, refilled by btOkClick.
    TRLPointerList* SelectedLists = nullptr;
    // 0 all random lists; 1, 2, 3 only those of that form type.
    uint8_t Kind = 0;

    // Index of the first random list with this id in the main window's list; -1 when none.
    int IndexOfList(uint16_t rlsId) const;

    Ui::frmRLLoader* ui;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void btOkClick();

    const QVector<TRLItem>& randomLists_;
};

// Runs the picker on lists with the given kind. True when the user confirmed: lists then
// holds exactly the ticked lists, in the order of randomLists, each once.
bool SelectRandomLists(TRLPointerList& lists, uint8_t kind, const QVector<TRLItem>& randomLists,
                       QWidget* parent = nullptr);
