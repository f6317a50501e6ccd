// The error a service raises when it refuses an operation: one Turkish sentence for the user.
#pragma once

#include <QString>

#include <stdexcept>

namespace varnolek::services {

class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace varnolek::services
