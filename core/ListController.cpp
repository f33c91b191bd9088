/*
 * Fills Items() from the caller's RandomLists, either for a wallpaper or for one list, and expands
 * folder entries through ExpandFolders. The next file is picked by finding the current one and
 * handing its position to PickNext.
 */
#include "core/ListController.h"

#include "core/strLib.h"
#include "core/tovraLib.h"

void TRLController::LoadWallpaperItems(const TWallpaper& wallpaper)
{
    items_.Clear();
    if (RandomLists) {
        for (uint16_t id : wallpaper.WallpaperRLs) {
            for (const TRLItem& list : *RandomLists) {
                if (list.rlsId == id) {
                    items_.AddStrings(list.Items.Strings());
                    break;
                }
            }
        }
    }
    ExpandFolders(items_, fkPicture, false);
}

void TRLController::LoadListItems(int32_t index)
{
    items_.Clear();
    // Returning here skips ExpandFolders, so the searches of the previous expansion stay in
    // Folders().
    if (!RandomLists || index < 0 || index >= RandomLists->size())
        return;
    const TRLItem& list = (*RandomLists)[index];
    items_.AddStrings(list.Items.Strings());
    ExpandFolders(items_, uint8_t(list.FormType), false);
}

QString TRLController::GetNextFile(const QString& current, uint8_t mode) const
{
    if (items_.IsEmpty())
        return {};
    int32_t p = current.isEmpty() ? -1 : items_.LastIndexOfExactFirst(current);
    // Example: with three items and current at 2, p + 1 = 3 reaches the count, so p becomes -1. In
    // order then gives item 0, and at random excludes nothing.
    if (p + 1 >= items_.Count())
        p = -1;
    return PickNext(p, mode);
}

void TRLController::DropFile(const QString& file)
{
    QStringList kept = items_.Strings();
    // removeAll matches the exact text only; the list is reassigned, which drops its index, only
    // when something was removed.
    if (kept.removeAll(file) > 0)
        items_.Assign(kept);
}

QString TRLController::PickNext(int32_t p, uint8_t mode) const
{
    if (items_.IsEmpty())
        return {};
    int32_t i = -1;
    if (mode == NextInOrder)
        i = p + 1;
    else if (mode == NextAtRandom)
        i = RandomIndexExcept(p);
    return i >= 0 && i < items_.Count() ? items_[i] : QString();
}

// Draws over the whole list: every index can come out, however long the list. A draw of the
// excluded index is repeated as the next milliseconds of the clock would draw it.
int32_t TRLController::RandomIndexExcept(int32_t p) const
{
    const uint32_t n = uint32_t(items_.Count());
    for (int32_t r = int32_t(RandomInt(n));; r = int32_t(RandomIntNextMs(n))) {
        // With a single item (n = 1), the draw is returned even when it equals p.
        if (r != p || n <= 1)
            return r;
    }
}
