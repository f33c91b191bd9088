#include "platform/system/WindowMessenger.h"

#include <unistd.h>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace platform {
namespace {

constexpr int kConnectTimeoutMs = 1000;

bool Connect(QLocalSocket& socket, const QString& windowClass)
{
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(MessengerSocketName(windowClass));
    return socket.waitForConnected(kConnectTimeoutMs);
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
    QString name = QStringLiteral("kestrava-vurada-%1-%2").arg(windowClass).arg(getuid());
    const QString display = DisplayScope();
    if (!display.isEmpty())
        name += QLatin1Char('-') + display;
    const QString scope = qEnvironmentVariable("KESTRAVA_MESSENGER_SCOPE");
    if (!scope.isEmpty())
        name += QLatin1Char('-') + scope;
    return name;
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

TMessageWindow::TMessageWindow(const QString& windowClass, QObject* parent) : QObject(parent), windowClass_(windowClass)
{
}

TMessageWindow::~TMessageWindow() = default;

bool TMessageWindow::Register()
{
    if (IsRegistered())
        return true;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(MessengerSocketName(windowClass_)))
        return false;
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
