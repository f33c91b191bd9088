#pragma once
// The file list of the wallpaper's random lists or of one random list, and the choice of the
// file that comes after a given one, in list order or at random.
#include "core/DbController.h"
#include "core/KvHelper.h"

#include <QVector>
#include <cstdint>

class TRLController : public TKvHelper {
public:
    // Choice modes of GetNextFile.
    enum : uint8_t { NextInOrder = 0, NextAtRandom = 1 };

    // The caller's random lists (e.g. the agent's model), set before any load. Not owned: the
    // records stay with the caller, who keeps the list alive while loads run. Null counts as no
    // lists.
    QVector<TRLItem>* RandomLists = nullptr;

    // Items() := the pictures of the wallpaper's random lists: for each id in order, the
    // entries of the first loaded list with that id (none when no list has it), then the
    // folders searched for pictures whatever the form type of the lists.
    void LoadWallpaperItems(const TWallpaper& wallpaper);
    // Items() := the files of the random list at that index, folders searched for its form
    // type; empty when the index is outside the loaded lists.
    void LoadListItems(int32_t index);

    // The file after current (in list order: the last occurrence of current, found without
    // regard to letter case), or at random without giving current again when the list holds
    // two files or more. After the last item, and for an empty or unknown current, in order
    // gives the first item and at random may give any item. Empty when the list is empty or the
    // mode is neither NextInOrder nor NextAtRandom.
    QString GetNextFile(const QString& current, uint8_t mode) const;
    // Drops every occurrence of the file from Items() (the same path: another letter case names
    // another file): a file that has gone missing, as a new load would leave it out.
    void DropFile(const QString& file);
    // The file chosen after position p (-1 for none) in the given mode; empty when there is none.
    QString PickNext(int32_t p, uint8_t mode) const;
    // A random index into Items() other than p when there are two items or more.
    int32_t RandomIndexExcept(int32_t p) const;
};
