// Sets the desktop wallpaper from the command line, as the agent's wallpaper change does:
//   kvsetwallpaper [--autoresize] [--placement 0|1|2] [--border COLOR] [--autocolor] [--repeat N] FILE
// Used by the wallpaper benchmark; prints the error text and exits 1 when the change fails. With
// --repeat the change is made N times in the one process, as the agent makes one change after
// another.
#include "core/wallpaperLib.h"
#include "platform/KvError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    TWallpaper wallpaper;
    QString file;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--autoresize") {
            wallpaper.AutoResize = true;
        } else if (a == "--autocolor") {
            wallpaper.AutoColor = true;
        } else if (a == "--placement" && i + 1 < argc) {
            wallpaper.Placement = std::atoi(argv[++i]);
        } else if (a == "--border" && i + 1 < argc) {
            wallpaper.Border = true;
            wallpaper.BorderColor = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!a.empty() && a[0] != '-' && file.isEmpty()) {
            file = QString::fromLocal8Bit(argv[i]);
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--autoresize] [--placement 0|1|2] [--border COLOR] [--autocolor] [--repeat N] FILE\n",
                argv[0]);
            return 2;
        }
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "no picture file given\n");
        return 2;
    }
    try {
        for (int i = 0; i < repeat; ++i) SetWallpaper(file, wallpaper);
    } catch (const KvError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
