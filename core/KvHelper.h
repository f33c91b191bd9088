#pragma once
// Expansion of random list entries into files: TFolders searches one folder (and all its
// sub-folders) for the files of one kind, TKvHelper replaces the folder entries of a list by the
// files found and drops entries that no longer exist.
#include "core/HashedStringList.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class FindFile;
}

// The file masks searched for a file kind: "*.scr" (1), "*.swf" (2), "*.jpg;*.jpeg;*.bmp;*.gif"
// (3); empty for any other kind, which finds nothing.
QString KindMasks(uint8_t kind);

// The search of one folder, done when the object is made. Its file list does not change
// afterwards (with a threaded search, Files() waits for the search to end).
class TFolders {
public:
    TFolders(const QString& folder, uint8_t kind, bool threaded);
    ~TFolders();
    TFolders(const TFolders&) = delete;
    TFolders& operator=(const TFolders&) = delete;

    uint8_t GetKind() const { return kind_; }
    const QString& Folder() const { return folder_; }
    bool Threaded() const { return threaded_; }
    // Full paths of the files found, in the order the search reported them: a folder's files
    // in name order before those of its sub-folders.
    const THashedStringList& Files() const;

private:
    void RunSearch();
    void FinderSearchBegin();
    void FinderFileMatch(const QString& folder, const QString& fileName);

    THashedStringList files_;
    QString folder_;
    uint8_t kind_;
    std::unique_ptr<platform::FindFile> finder_;
    bool threaded_;
};

// The expansion of a whole list. Items() holds the entries before and the files after an
// expansion; the searches of the last expansion are kept in Folders() until the next one.
class TKvHelper {
public:
    TKvHelper() = default;
    virtual ~TKvHelper();
    TKvHelper(const TKvHelper&) = delete;
    TKvHelper& operator=(const TKvHelper&) = delete;

    // Searches one folder entry and appends its search to Folders().
    void AddFolder(const QString& folder, uint8_t kind, bool threaded);
    // Replaces the list's folders by the files of the kind found in and below them and drops
    // entries that are neither an existing folder nor an existing file. The result holds the
    // existing plain files in their list order (whatever their extension), then the files of the
    // first folder entry, then those of the second, and so on; duplicates stay.
    void ExpandFolders(THashedStringList& list, uint8_t kind, bool threaded);
    // Releases the searches of the last expansion.
    void FreeFolders();

    const THashedStringList& Items() const { return items_; }
    THashedStringList& Items() { return items_; }
    const std::vector<std::unique_ptr<TFolders>>& Folders() const { return folders_; }
    int32_t FolderCount() const { return int32_t(folders_.size()); }

protected:
    THashedStringList items_;

private:
    std::vector<std::unique_ptr<TFolders>> folders_;
};
