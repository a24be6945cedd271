#pragma once
// The database as the interpreter sees it, and the process's default one
// (TdataMain installs itself when it is made; tests install fakes). Without a
// default database EachRow runs without transactions, SqlAndParams raises and
// key columns end in "_id". Main thread only.

#include <QString>

#include <functional>

// The database object as the interpreter sees it (implemented by TdataMain).
// Connection names compare in lower case; an empty name means the default
// connection. An unknown name does nothing.
class IQyrDatabase
{
public:
    virtual ~IQyrDatabase() = default;

    // Main transaction of the named connection (EachRow with a transaction).
    virtual void StartTransaction(const QString& AQyrConName) = 0;
    virtual void Commit(const QString& AQyrConName) = 0;
    virtual void Rollback(const QString& AQyrConName) = 0;

    // Prepares ASql as the named query AName (query type main) of the named
    // connection and binds every parameter of the statement, in order, to
    // AValueOf(parameter name). Errors of the database raise EQyrError.
    virtual void PrepareWithParams(const QString& AQyrConName, const QString& AName, const QString& ASql,
                                   const std::function<QString(const QString& AParamName)>& AValueOf) = 0;

    // Suffix of key columns of the default connection (setting IdExt).
    virtual QString DefaultIdExt() const = 0;
};

// The process's default database, or nullptr.
IQyrDatabase*& QyrDefaultDatabase();
