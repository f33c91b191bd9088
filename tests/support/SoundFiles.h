#pragma once
// Sound for tests: a tone file to play, and this process's streams on the sound server.
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

namespace kvtest {

// A 440 Hz tone of the given length (three seconds unless told), 16-bit mono, as a WAV file's bytes.
inline QByteArray Wav(double seconds = 3.0)
{
    const int rate = 22050;
    const int n = int(rate * seconds);
    QByteArray pcm;
    QDataStream s(&pcm, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < n; ++i) s << qint16(12000 * std::sin(2 * M_PI * 440 * i / rate));
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    return wav + pcm;
}

// The tone written to path.
inline void WriteWav(const QString& path, double seconds = 3.0)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Wav(seconds));
}

// The index of this process's playback stream on the sound server, or -1.
inline int OwnSinkInput()
{
    QProcess p;
    p.start("pactl", {"list", "sink-inputs"});
    p.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    int index = -1;
    for (const QString& line : out.split('\n')) {
        const auto m = QRegularExpression("^Sink Input #(\\d+)").match(line);
        if (m.hasMatch())
            index = m.captured(1).toInt();
        if (line.contains("application.process.id = \"" + pid + "\""))
            return index;
    }
    return -1;
}

// The number of this process's streams on the sound server that play (are not corked: a
// stopped or paused player may keep its stream, corked).
inline int OwnPlayingStreams()
{
    QProcess p;
    p.start("pactl", {"list", "sink-inputs"});
    p.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString pid = "application.process.id = \"" + QString::number(QCoreApplication::applicationPid()) + "\"";
    int count = 0;
    for (const QString& block : out.split(QRegularExpression("^Sink Input #", QRegularExpression::MultilineOption)))
        if (block.contains(pid) &&
            block.contains(QRegularExpression("^\\s*Corked: no$", QRegularExpression::MultilineOption)))
            ++count;
    return count;
}

}  // namespace kvtest
