#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

// The one exception class for script and system errors. It carries the message
// text as the user sees it; what() gives the same text as UTF-8 for std handlers.
class EQyrError : public std::exception
{
public:
    explicit EQyrError(QString message)
        : FMessage(std::move(message)), FUtf8(FMessage.toUtf8())
    {
    }
    explicit EQyrError(const char* message) : EQyrError(QString::fromUtf8(message)) {}

    const QString& message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

    // Raised by an "E" line that went into the log: its text is there already.
    bool Logged() const noexcept { return FLogged; }
    void SetLogged(bool AValue) noexcept { FLogged = AValue; }

private:
    QString FMessage;
    QByteArray FUtf8;
    bool FLogged = false;
};

// The error of a list asked for an index it does not have.
[[noreturn]] inline void RaiseListIndexError(long long AIndex)
{
    throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

// Raised when a nesting limit is hit. Handlers that turn script errors into
// warnings let this one pass: swallowing it would let a self-calling command
// go on branching instead of ending.
class EQyrLimitError : public EQyrError
{
public:
    using EQyrError::EQyrError;
};
