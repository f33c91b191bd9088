#pragma once
// Replacing a file by another of the same folder in one step (a rename over it).
#include <QString>

namespace platform {

// Renames from to to, replacing what to names. The file replaced is held open across the rename
// and let go of on a thread of its own: freeing its blocks, which some file systems do while the
// caller waits (those mounted with discard tell the disk at once), then does not hold up the
// caller. False when the rename fails (errno says why).
bool ReplaceFile(const QString& from, const QString& to);

}  // namespace platform
