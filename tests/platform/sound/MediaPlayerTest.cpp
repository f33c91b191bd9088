#include "platform/KvError.h"
#include "platform/sound/MediaPlayer.h"
#include "support/SoundFiles.h"
#include "support/StuckFileSystem.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

namespace {

using kvtest::OwnSinkInput;
using kvtest::WriteWav;
using State = platform::IMediaPlayer::State;

// A standard MIDI file: one organ chord held for three seconds. An organ's note keeps its
// loudness while it is held (a piano's fades below the test's threshold within a second, sooner
// than a busy machine may take to find the stream and listen to it).
void WriteMidi(const QString& path)
{
    const QByteArray track = QByteArray::fromHex(
        "00c013"                                                                // program 19 (church organ)
        "00903c64"                                                              // note on C4
        "0040 64"                                                               // E4 (running status)
        "0043 64"                                                               // G4
        "9640 3c00"                                                             // after 2880 ticks: C4 off
        "0040 00"                                                               // E4 off
        "0043 00"                                                               // G4 off
        "00ff2f00");                                                            // end of track
    QByteArray midi = QByteArray::fromHex("4d546864 00000006 0000 0001 01e0");  // format 0, 480 ticks a beat
    midi += QByteArray::fromHex("4d54726b");
    QByteArray len(4, 0);
    qToBigEndian<quint32>(quint32(track.size()), len.data());
    midi += len + track;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(midi);
}

// Records the stream for up to a second; the largest sample seen (0 also when the stream went
// away meanwhile).
int PeakOf(int sinkInput)
{
    QProcess rec;
    rec.start("parec", {"--monitor-stream=" + QString::number(sinkInput), "--raw", "--format=s16le", "--channels=1",
                        "--rate=8000", "--latency-msec=50"});
    int peak = 0;
    kvtest::WaitUntil(
        [&] {
            rec.waitForReadyRead(50);
            const QByteArray data = rec.readAllStandardOutput();
            for (int i = 0; i + 1 < data.size(); i += 2)
                peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(data.constData() + i))));
            return peak > 1000 || rec.state() == QProcess::NotRunning;
        },
        1000);
    rec.kill();
    rec.waitForFinished();
    return peak;
}

class MediaPlayerOnSink : public ::testing::Test {
protected:
    void PlaysAudibly(const QString& file)
    {
        auto player = platform::CreateMediaPlayer();
        player->SetFileName(file);
        player->Open();
        EXPECT_EQ(player->GetState(), State::Opened);
        player->Play();
        // The back end may replace its stream once it knows the format: look again until the
        // stream of this process is heard.
        int input = -1, peak = 0;
        kvtest::WaitUntil(
            [&] {
                input = OwnSinkInput();
                peak = input >= 0 ? PeakOf(input) : 0;
                return peak > 1000 || player->GetState() != State::Playing;
            },
            10000);
        ASSERT_GE(input, 0) << "no stream reached the sound server; state " << int(player->GetState()) << " "
                            << player->ErrorText().toStdString();
        EXPECT_GT(peak, 1000) << "the stream is silent";
        ASSERT_TRUE(kvtest::WaitUntil([&] { return player->GetState() != State::Playing; }, 15000));
        EXPECT_EQ(player->GetState(), State::Ended) << player->ErrorText().toStdString();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(MediaPlayerOnSink, WaveFileIsHeardAndEnds)
{
    KV_REQUIRE_PULSE();
    WriteWav(dir.filePath("tone.wav"));
    PlaysAudibly(dir.filePath("tone.wav"));
}

TEST_F(MediaPlayerOnSink, MidiFileIsHeardThroughTheSoundFontAndEnds)
{
    KV_REQUIRE_PULSE();
    WriteMidi(dir.filePath("chord.mid"));
    PlaysAudibly(dir.filePath("chord.mid"));
}

TEST(MediaPlayer, AMissingFileDoesNotOpen)
{
    auto player = platform::CreateMediaPlayer();
    for (const QString& name : {QString(), QString("/nonexistent/song.mp3")}) {
        player->SetFileName(name);
        EXPECT_THROW(player->Open(), KvError);
        EXPECT_EQ(player->GetState(), State::Closed);
    }
}

TEST(MediaPlayer, AFileThatIsNoMusicFails)
{
    KV_REQUIRE_PULSE();
    QTemporaryDir dir;
    QFile f(dir.filePath("noise.mp3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, '\x5a'));
    f.close();
    auto player = platform::CreateMediaPlayer();
    player->SetFileName(f.fileName());
    player->Open();
    player->Play();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return player->GetState() != State::Playing; }, 10000));
    EXPECT_EQ(player->GetState(), State::Failed);
    EXPECT_FALSE(player->ErrorText().isEmpty());
}

// A file that stops answering after its first 64 KiB (a share that went away, a disk that does
// not wake up), played until its read hangs; then the player leaves it for another file in each
// of the ways the programs do. None of them waits for the read: it still hangs when the other
// file has played to its end.
TEST(MediaPlayerOnAStuckFile, LeavingTheFileDoesNotWaitForItsRead)
{
    KV_REQUIRE_PULSE();
    using Player = std::unique_ptr<platform::IMediaPlayer>;
    struct Case {
        const char* name;
        std::function<void(Player&)> leave;  // before the other file is opened
    };
    const Case cases[] = {
        {"closed", [](Player& player) { player->Close(); }},
        {"replaced by the next file's open", [](Player&) {}},
        {"player destroyed", [](Player& player) { player = platform::CreateMediaPlayer(); }},
    };
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    WriteWav(tone, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StuckFileSystem fs;
        KV_REQUIRE_SERVICE(fs.Unavailable());
        Player player = platform::CreateMediaPlayer();
        player->SetFileName(fs.Add("stuck.wav", kvtest::Wav(4.0), 64 * 1024));
        player->Open();
        player->Play();
        ASSERT_TRUE(fs.WaitForStuckRead(20000)) << "the read never came past the answered part";
        c.leave(player);
        player->SetFileName(tone);
        player->Open();
        player->Play();
        EXPECT_TRUE(kvtest::WaitUntil([&] { return player->GetState() != State::Playing; }, 15000));
        EXPECT_EQ(player->GetState(), State::Ended) << player->ErrorText().toStdString();
        EXPECT_GT(fs.ReadsWaiting(), 0) << "the player waited for the read that hangs";
    }
}
