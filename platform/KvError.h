#pragma once
// The one exception type of the programs: it carries the text shown to the user.
#include <QString>
#include <stdexcept>

class KvError : public std::runtime_error {
public:
    explicit KvError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};
