#pragma once
// Product helpers: file kinds, installation folder, start with the session, previews,
// screen-saver switch and mute.
#include <QString>
#include <cstdint>

namespace tovraLib {

// File kinds, as stored for every random list entry.
enum FileKind : uint8_t {
    fkOther = 0,
    fkScreenSaver = 1,
    fkFlash = 2,
    fkPicture = 3,
    fkMusic = 4,
    fkFolder = 5,
};

uint8_t GetFileKind(const QString& path);
bool IsFileKind(const QString& path, uint8_t kind);
QString FileKindName(uint8_t kind);

// Registry key and value names.
inline const QString InstalledPathKey = QStringLiteral("Software\\Brimlow Software\\Kestrava Vurada");
inline const QString InstalledPathValue = QStringLiteral("InstalledPath");

// The installation folder kept in the registry; with write, an empty value becomes the
// folder of the running program and is stored.
QString GetInstalledPath(bool write);

}  // namespace tovraLib

using namespace tovraLib;

class TPicShow;

namespace tovraLib {

// Shows a picture file at once in a picture show control: clears it, shows it, loads the
// picture and runs a transition that completes at its first step. Throws KvError when the
// file cannot be read.
void PicturePreview(const QString& file, TPicShow* show);

}  // namespace tovraLib
