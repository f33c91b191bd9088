#pragma once
// The Move up, Move down and exchange of the agent's editable lists, on the list of entries
// behind a list view, by the rows selected in it.
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QList>
#include <algorithm>

// The selected rows of a list view (whole rows), top first.
inline QList<int> SelectedListRows(const QAbstractItemView* view)
{
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Runs edit(list, rows) on the rows selected in view; false, and nothing is done, when none is.
template <typename List, typename Edit>
bool EditSelectedRows(const QAbstractItemView* view, List& list, Edit edit)
{
    const QList<int> rows = SelectedListRows(view);
    if (rows.isEmpty())
        return false;
    edit(list, rows);
    return true;
}

// Swaps two entries; false, and nothing changes, when either index lies outside the list or
// the two are equal.
template <typename List>
bool ExchangeListItems(List& list, int index1, int index2)
{
    const int last = int(list.size()) - 1;
    if (index1 < 0 || index2 < 0 || index1 > last || index2 > last || index1 == index2)
        return false;
    list.swapItemsAt(index1, index2);
    return true;
}

// Remove: the entries of the selected rows, by row (two rows may name the same file).
template <typename List>
void RemoveRows(List& list, const QList<int>& rows)
{
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it < int(list.size()))
            list.removeAt(*it);
}

// Move up: from the top, each selected row that is not the first swaps with the entry above
// it, so a block of rows moves up by one.
template <typename List>
void MoveRowsUp(List& list, const QList<int>& rows)
{
    for (int row : rows)
        if (row > 0)
            ExchangeListItems(list, row, row - 1);
}

// Move down: the mirror, from the bottom.
template <typename List>
void MoveRowsDown(List& list, const QList<int>& rows)
{
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it < int(list.size()) - 1)
            ExchangeListItems(list, *it, *it + 1);
}
