#pragma once
// Reading Flash movie files: the signature, the movie inflated from its zlib ("CWS") or LZMA
// ("ZWS") form, the header facts the player needs, a check of the tag structure, and the copy of
// the movie that the player is given.
#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

namespace platform {

enum class SwfCompression { None, Zlib, Lzma };

// The compression named by the first three bytes ("FWS", "CWS", "ZWS"), or nothing when they name
// none of them.
std::optional<SwfCompression> SwfCompressionOf(const QByteArray& start);

// Reads a movie from `in` (positioned at its start) and returns its uncompressed form: the 8-byte
// file header as stored, then the body, inflated when the signature says so; at most `limit` bytes
// in all (at most 128 MB, the largest movie read, when negative). Compressed data that ends or
// breaks early ends the result early. Nothing when the file does not start with a Flash signature
// or is shorter than 8 bytes.
std::optional<QByteArray> ReadUncompressedSwf(QIODevice& in, qint64 limit = -1);

// A movie checked and ready for the player.
struct SwfMovie {
    int version = 0;
    int widthTwips = 0;
    int heightTwips = 0;
    double frameRate = 0;  // frames per second
    int frameCount = 0;
    bool actionScript3 = false;
    QByteArray data;  // the whole movie, uncompressed, with an "FWS" signature
};

// Reads a movie file and checks its header and tag structure. On failure, nothing, and `why` says
// what is wrong in a few words ("the file cannot be read", "it is not a Flash movie", ...); a
// movie larger than 128 MB uncompressed is not read.
std::optional<SwfMovie> ReadSwfMovie(const QString& path, QString* why);
// The same, for playing it: throws KvError ("Cannot play the Flash movie "<path>": <why>.") on failure.
SwfMovie ReadPlayableSwfMovie(const QString& path);

// What the player's copy of a movie traces at every frame of its main timeline, followed by the
// frame number (1 = first).
inline constexpr char SwfFrameTrace[] = "\x01kv_frame ";

// The copy of the movie that the player is given. For ActionScript 1/2 movies each frame of the main
// timeline gets a small action that traces SwfFrameTrace and the frame number; with
// stopAtEnd the last frame starts with a stop action (the movie does not loop; its own actions of
// that frame still run after it); with holdFirst the first frame ends with a stop that runs only
// the first time (the movie starts stopped, showing its first frame, and later rounds go through).
// ActionScript 3 movies are returned unchanged.
QByteArray SwfForPlayer(const SwfMovie& movie, bool stopAtEnd, bool holdFirst = false);

}  // namespace platform
