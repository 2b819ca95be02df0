#pragma once

#include <QString>
#include <stdexcept>

// A statement the database engine refused; what() carries the engine's message so the caller
// can show it in the platform's error box.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
