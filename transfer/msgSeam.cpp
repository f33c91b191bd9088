/*
 * Sends warning text to a replaceable handler kept in a function-local static, or to a modal
 * QMessageBox when no handler is installed.
 */
#include "transfer/msgSeam.h"

#include <QMessageBox>

namespace msgLib {
namespace {
std::function<void(const QString&)>& Handler()
{
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

void ShowWarning(const QString& text)
{
    // The static starts empty, so warnings show the real box until a handler is set.
    if (Handler()) {
        Handler()(text);
        return;
    }
    QMessageBox::warning(nullptr, QStringLiteral("Warning"), text);
}

std::function<void(const QString&)> SetWarningHandler(std::function<void(const QString&)> handler)
{
    auto previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
}  // namespace msgLib
