#pragma once
// File, shell and display helpers. Helpers that ask the file system answer 0, false, an empty
// text or "NOT FOUND!" for a missing path instead of raising.
#include "core/OleDateTime.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>

namespace ioLib {

// Attribute bits of a directory search record.
enum FileAttribute : int32_t {
    faReadOnly = 0x01,   // no write permission for anyone
    faHidden = 0x02,     // the name starts with "." (but is not "." or "..")
    faSysFile = 0x04,    // neither a regular file nor a folder: device, socket, pipe
    faDirectory = 0x10,  // a folder
    faArchive = 0x20,    // never set here
    faSymLink = 0x400,   // a symbolic link (to whatever it points at)
};

// One entry of a folder listing: its name within the folder and its attributes.
struct TSearchRec {
    QString Name;
    int32_t Attr = 0;
    int64_t Size = 0;
    TDateTime Time = 0;
};

// The search record of a folder entry; the name is the entry's own name ("." and ".." too).
TSearchRec SearchRecOf(const QFileInfo& entry);

// The name the file manager shows for the path (its file name); empty for a missing path.
QString ShellDisplayName(const QString& path);
// The title of a list entry: string 1 of a screen saver's (".scr") string table, or its display
// name when it has none; the file name of any other existing file; else the path unchanged.
QString ItemTitle(const QString& path);
// The size of an existing file in bytes, 0 when no file exists. Raises KvError when the file
// exists but cannot be opened.
int64_t FileSizeOf(const QString& path);
// The last modification time of an existing file, 0 when no file exists.
TDateTime FileDateOf(const QString& path);
// The description of the path's type (MIME type comment), "NOT FOUND!" for a missing path.
QString ShellTypeName(const QString& path);
// True for a record of a plain folder: the folder attribute alone, not "." or "..".
bool IsSubFolderEntry(const TSearchRec& record);

bool FolderExists(const QString& path);
// A regular file (or a link to one) exists at the path.
bool FileExists(const QString& path);

// Opens the properties window of an existing file; a folder or missing path gets none.
void ShowProperties(const QString& path);

// Width and height from the header of a ".jpg", ".jpeg" or ".bmp" file; false, leaving them
// untouched, for a missing file or any other extension. Raises KvError when the file is not
// a picture of its kind or cannot be read.
bool GetImageSize(const QString& path, int32_t& width, int32_t& height);

// The per-user data folder that takes the place of the Windows folder
// ($XDG_DATA_HOME/kestrava-vurada, created on first use); empty when it cannot be made.
QString GetWindowsDir();
// That folder for a process with that environment (its XDG_DATA_HOME and HOME), not created.
QString WindowsDirOf(const QProcessEnvironment& environment);

}  // namespace ioLib

using namespace ioLib;
