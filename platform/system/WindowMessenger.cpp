#include "platform/system/WindowMessenger.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/UserFolders.h"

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
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace platform {
namespace {

constexpr int kConnectTimeoutMs = 1000;
// A connection is held this long at most, and only so many at once.
constexpr int kConnectionLifeMs = 5000;
constexpr std::size_t kMaxHeldConnections = 32;
// How often a window looks whether its server still listens.
constexpr int kListeningCheckMs = 1000;
// Keeps the classes of programs that share its value apart from all others.
constexpr char kScopeVariable[] = "KESTRAVA_MESSENGER_SCOPE";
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

// A socket's name, when the whole name is too long for its address, is a digest this long.
constexpr int kDigestNameLength = 32;

// A folder whose path leaves room for any socket name within the address.
bool HasRoomForSockets(const QByteArray& folder)
{
    return folder.size() + 1 + kDigestNameLength <= kMaxSocketPath;
}

// A private folder of that path, made where it fits a socket's address.
bool MakeSocketFolder(const QByteArray& path)
{
    return HasRoomForSockets(path) && MakePrivateFolder(path);
}

// Where the sockets lie: a folder that other users can neither enter nor make before us, so
// that no one else can post to a window or take its class. The user's runtime folder when it
// is private, else a folder of the user's own in the temporary folder or the cache folder;
// empty when there is none. A folder too deep for a socket's address is passed over.
QString SocketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray inRuntime = runtime + "/kestrava-vurada";
    if (runtime.startsWith('/') && IsPrivateFolder(runtime) && MakeSocketFolder(inRuntime))
        return QFile::decodeName(inRuntime);
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/kestrava-vurada-" + QByteArray::number(getuid());
    if (MakeSocketFolder(own))
        return QFile::decodeName(own);
    // Someone else made that one: a folder in the user's cache folder.
    const QByteArray cache = QFile::encodeName(UserFolderPath(UserFolder::Cache));
    const QByteArray cached = cache + "/kestrava-vurada-sockets";
    if (!HasRoomForSockets(cached))
        return QString();
    mkdir(cache.constData(), 0700);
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

// Where a socket of that name lies after the start given (a folder and its slash, or the user's
// prefix in the abstract namespace): a name too long for a socket's address is replaced by its
// digest.
QString SocketNameAfter(const QString& start, const QString& socketName)
{
    const QString name = start + socketName;
    if (QFile::encodeName(name).size() <= kMaxSocketPath)
        return name;
    const QByteArray digest = QCryptographicHash::hash(socketName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return start + QString::fromLatin1(digest.left(kDigestNameLength));
}

// The user's names in the abstract namespace begin so.
QString AbstractPrefix()
{
    return QStringLiteral("kestrava-vurada-%1-").arg(getuid());
}

// The start of the names of the sockets where the window lies.
QString StartOf(const Address& address)
{
    return address.abstract ? AbstractPrefix() : QFileInfo(address.name).path() + QLatin1Char('/');
}

Address AddressOf(const QString& windowClass)
{
    const QString folder = SocketFolder();
    if (folder.isEmpty()) {
        // Nowhere private to put it (which should not happen): a name of the user's in the
        // abstract namespace, as good as can be had.
        qWarning("No private folder for the programs' sockets; using the abstract namespace");
        return {SocketNameAfter(AbstractPrefix(), MessengerSocketName(windowClass)), true};
    }
    return {SocketNameAfter(folder + QLatin1Char('/'), MessengerSocketName(windowClass)), false};
}

bool ConnectTo(QLocalSocket& socket, const Address& address)
{
    if (address.abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(address.name);
    return socket.waitForConnected(kConnectTimeoutMs);
}

bool Connect(QLocalSocket& socket, const QString& windowClass)
{
    return ConnectTo(socket, AddressOf(windowClass));
}

// Hands msg over on the connected socket.
bool Post(QLocalSocket& socket, uint32_t msg)
{
    QByteArray payload;
    QDataStream(&payload, QIODevice::WriteOnly) << quint32(msg);
    socket.write(payload);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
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

// The display of those environment values, without its screen number.
QString DisplayScopeOf(QString display, const QString& waylandDisplay)
{
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return display.isEmpty() ? waylandDisplay : display;
}

// The socket name of a window class on that display, in that messenger scope.
QString SocketName(const QString& windowClass, const QString& display, const QString& scope)
{
    QString name = NamePart(windowClass);
    if (!display.isEmpty())
        name += QLatin1Char('-') + NamePart(display);
    if (!scope.isEmpty())
        name += QLatin1Char('-') + NamePart(scope);
    return name;
}

// The environment that a process of the user's was started with; empty when it cannot be read.
QProcessEnvironment EnvironmentOf(qint64 pid)
{
    QProcessEnvironment environment;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QFile::decodeName(entry.left(equals)), QFile::decodeName(entry.mid(equals + 1)));
    }
    return environment;
}

// The process of the current user that listens on the connected socket; 0 when it is another
// user's or unknown.
qint64 ListeningProcess(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        return 0;
    return peer.pid;
}

// The window whose socket is at that address when it is one of that class: the process
// listening on it would have given its class that very socket on its display and in its scope.
std::optional<TClassWindow> ClassWindowAt(const Address& address, const QString& windowClass, const QString& scope)
{
    QLocalSocket socket;
    if (!ConnectTo(socket, address))
        return std::nullopt;
    const qint64 pid = ListeningProcess(socket);
    socket.disconnectFromServer();
    if (pid <= 0)
        return std::nullopt;
    TClassWindow window{address.name, pid, ProgramFileOf(pid), EnvironmentOf(pid), address.abstract};
    const QProcessEnvironment& env = window.environment;
    const QString display =
        DisplayScopeOf(env.value(QStringLiteral("DISPLAY")), env.value(QStringLiteral("WAYLAND_DISPLAY")));
    if (env.isEmpty() || env.value(QLatin1String(kScopeVariable)) != scope ||
        SocketNameAfter(StartOf(address), SocketName(windowClass, display, scope)) != address.name)
        return std::nullopt;
    return window;
}

// The sockets that may be windows: those in the sockets' folder or, without one, the user's
// listening names in the abstract namespace (as the kernel lists them, "@" before the name).
QVector<Address> CandidateAddresses()
{
    QVector<Address> addresses;
    const QString folder = SocketFolder();
    if (!folder.isEmpty()) {
        for (const QString& name : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = folder + QLatin1Char('/') + name;
            struct stat st {};
            if (lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                addresses.append({path, false});
        }
        return addresses;
    }
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return addresses;
    // Connections accepted (or waiting to be) are listed under their server's name too: only the
    // listening socket (flag __SO_ACCEPTCON, state unconnected) is taken.
    const QByteArray prefix = '@' + QFile::encodeName(AbstractPrefix());
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[7].startsWith(prefix) && fields[3] == "00010000" && fields[5] == "01")
            addresses.append({QFile::decodeName(fields[7].mid(1)), true});
    }
    return addresses;
}

}  // namespace

QString DisplayScope()
{
    return DisplayScopeOf(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

QString MessengerSocketName(const QString& windowClass)
{
    return SocketName(windowClass, DisplayScope(), qEnvironmentVariable(kScopeVariable));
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
    return Connect(socket, windowClass) && Post(socket, msg);
}

QVector<TClassWindow> FindWindowsOnAllDisplays(const QString& windowClass)
{
    QVector<TClassWindow> windows;
    const QString scope = qEnvironmentVariable(kScopeVariable);
    for (const Address& address : CandidateAddresses())
        if (std::optional<TClassWindow> window = ClassWindowAt(address, windowClass, scope))
            windows << *window;
    return windows;
}

bool WindowExists(const TClassWindow& window)
{
    QLocalSocket socket;
    return ConnectTo(socket, {window.socketPath, window.abstract});
}

bool PostMessageToWindow(const TClassWindow& window, uint32_t msg)
{
    QLocalSocket socket;
    return ConnectTo(socket, {window.socketPath, window.abstract}) && Post(socket, msg);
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
    listening_.setInterval(kListeningCheckMs);
    connect(&listening_, &QTimer::timeout, this, &TMessageWindow::ListenAgainWhenClosed);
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
    listening_.start();
    return true;
}

void TMessageWindow::ListenAgainWhenClosed()
{
    if (IsRegistered())
        return;
    server_.reset();
    Register();  // when it cannot yet (no descriptor, another program took the class): next time
}

bool TMessageWindow::IsRegistered() const
{
    return server_ && server_->isListening();
}

void TMessageWindow::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        Hold(socket);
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

void TMessageWindow::Hold(QLocalSocket* socket)
{
    const auto drop = [](QLocalSocket* held) {
        held->abort();
        held->deleteLater();
    };
    held_.erase(std::remove_if(held_.begin(), held_.end(), [](const auto& held) { return held.isNull(); }),
                held_.end());
    while (held_.size() >= kMaxHeldConnections) {
        drop(held_.front());
        held_.pop_front();
    }
    held_.emplace_back(socket);
    QTimer::singleShot(kConnectionLifeMs, socket, [socket, drop] { drop(socket); });
}

}  // namespace platform
