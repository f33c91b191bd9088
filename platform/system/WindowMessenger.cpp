#include "platform/system/WindowMessenger.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {

constexpr int kConnectTimeoutMs = 1000;
// sun_path holds 108 bytes with the closing zero.
constexpr int kMaxSocketPath = 107;

// A folder that only this user may enter, owned by the user, not a link.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const QByteArray& path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

// Where the sockets lie: a folder that other users can neither enter nor make before us, so
// that no one else can post to a window or take its class. The user's runtime folder when it
// is private, else a folder of the user's own in the temporary folder or the cache folder;
// empty when there is none.
QString SocketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime) && MakePrivateFolder(runtime + "/kestrava-vurada"))
        return QFile::decodeName(runtime + "/kestrava-vurada");
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/kestrava-vurada-" + QByteArray::number(getuid());
    if (MakePrivateFolder(own))
        return QFile::decodeName(own);
    // Someone else made that one: a folder in the user's cache folder.
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/'))
        cache = QFile::encodeName(QDir::homePath()) + "/.cache";
    mkdir(cache.constData(), 0700);
    const QByteArray cached = cache + "/kestrava-vurada-sockets";
    return MakePrivateFolder(cached) ? QFile::decodeName(cached) : QString();
}

// The parts of a socket's name that come from outside, made fit for a file name.
QString NamePart(QString part)
{
    return part.replace(QLatin1Char('/'), QLatin1Char('_'));
}

struct Address {
    QString name;
    bool abstract = false;
};

Address AddressOf(const QString& windowClass)
{
    const QString folder = SocketFolder();
    if (folder.isEmpty()) {
        // Nowhere private to put it (which should not happen): a name of the user's in the
        // abstract namespace, as good as can be had.
        qWarning("No private folder for the programs' sockets; using the abstract namespace");
        return {QStringLiteral("kestrava-vurada-%1-").arg(getuid()) + MessengerSocketName(windowClass), true};
    }
    QString path = folder + QLatin1Char('/') + MessengerSocketName(windowClass);
    if (QFile::encodeName(path).size() > kMaxSocketPath) {
        const QByteArray digest =
            QCryptographicHash::hash(MessengerSocketName(windowClass).toUtf8(), QCryptographicHash::Sha1).toHex();
        path = folder + QLatin1Char('/') + QString::fromLatin1(digest.left(32));
    }
    return {path, false};
}

bool Connect(QLocalSocket& socket, const QString& windowClass)
{
    const Address address = AddressOf(windowClass);
    if (address.abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(address.name);
    return socket.waitForConnected(kConnectTimeoutMs);
}

// Held while a window class is taken (a lock on the sockets' folder), so that two programs
// starting at once cannot both find a socket file dead and each put their own in its place.
class FolderLock {
public:
    explicit FolderLock(const QString& socketPath)
        : fd_(open(QFile::encodeName(QFileInfo(socketPath).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

QString TurnPath(const Address& address)
{
    return address.abstract ? QString() : address.name + QStringLiteral(".turn");
}

uint64_t ReadTurn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.read(32).trimmed().toULongLong();
}

}  // namespace

// The X display the program runs on, without its screen number (":0.1" and ":0" are one
// desktop); empty when there is none.
QString DisplayScope()
{
    QString display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    return display;
}

QString MessengerSocketName(const QString& windowClass)
{
    QString name = NamePart(windowClass);
    const QString display = DisplayScope();
    if (!display.isEmpty())
        name += QLatin1Char('-') + NamePart(display);
    const QString scope = qEnvironmentVariable("KESTRAVA_MESSENGER_SCOPE");
    if (!scope.isEmpty())
        name += QLatin1Char('-') + NamePart(scope);
    return name;
}

QString MessengerSocketPath(const QString& windowClass)
{
    return AddressOf(windowClass).name;
}

bool WindowClassExists(const QString& windowClass)
{
    QLocalSocket socket;
    return Connect(socket, windowClass);
}

bool PostMessageToClass(const QString& windowClass, uint32_t msg)
{
    QLocalSocket socket;
    if (!Connect(socket, windowClass))
        return false;
    QByteArray payload;
    QDataStream(&payload, QIODevice::WriteOnly) << quint32(msg);
    socket.write(payload);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

uint64_t TakeTurn(const QString& windowClass)
{
    const QString path = TurnPath(AddressOf(windowClass));
    if (path.isEmpty())
        return 0;
    const FolderLock lock(path);
    const uint64_t turn = ReadTurn(path) + 1;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(QByteArray::number(qulonglong(turn)) + '\n');
    return file.commit() ? turn : 0;
}

uint64_t LastTurn(const QString& windowClass)
{
    const QString path = TurnPath(AddressOf(windowClass));
    return path.isEmpty() ? 0 : ReadTurn(path);
}

TMessageWindow::TMessageWindow(const QString& windowClass, QObject* parent) : QObject(parent), windowClass_(windowClass)
{
}

TMessageWindow::~TMessageWindow()
{
    if (!server_ || (server_->socketOptions() & QLocalServer::AbstractNamespaceOption))
        return;
    // Closing removes the socket file after it stops answering: a program that takes the class
    // in between must not lose its own new socket file to that.
    const FolderLock lock(server_->fullServerName());
    server_.reset();
}

bool TMessageWindow::Register()
{
    if (IsRegistered())
        return true;
    const Address address = AddressOf(windowClass_);
    auto server = std::make_unique<QLocalServer>();
    if (address.abstract) {
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (!server->listen(address.name))
            return false;
    } else {
        // A socket file that no one answers on is left by a program that ended without
        // closing it: it is taken over.
        const FolderLock lock(address.name);
        QLocalSocket probe;
        probe.connectToServer(address.name);
        if (probe.waitForConnected(kConnectTimeoutMs))
            return false;
        QLocalServer::removeServer(address.name);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(address.name))
            return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &TMessageWindow::OnNewConnection);
    server_ = std::move(server);
    return true;
}

bool TMessageWindow::IsRegistered() const
{
    return server_ && server_->isListening();
}

void TMessageWindow::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->bytesAvailable() >= qint64(sizeof(quint32))) {
                quint32 msg = 0;
                QDataStream(socket->read(sizeof(quint32))) >> msg;
                emit messageReceived(msg);
            }
        });
    }
}

}  // namespace platform
