#pragma once
// A dialect for tests: behaves as the real dialect it wraps, except that
// every bulk load (COPY or multi-row insert) is refused, as a server would
// refuse a batch. Put it on a connection with TQyrDbCon::SetDialect.

#include "sql/QyrSqlDialect.h"
#include "base/QyrError.h"

#include <QSqlQuery>

#include <atomic>
#include <memory>

class TFakeSqlDialect : public TQyrSqlDialect {
public:
    explicit TFakeSqlDialect(const TQyrSqlDialect& AReal) : FReal(AReal) {}

    // Bulk loads tried so far.
    int BulkLoads() const { return FBulkLoads.load(); }

    QString Name() const override { return FReal.Name(); }
    bool DatabaseIsFile() const override { return FReal.DatabaseIsFile(); }
    bool SingleConnection(const QString& ADatabase) const override { return FReal.SingleConnection(ADatabase); }
    bool BeginTransaction(QSqlDatabase& ADb, QString& AError) const override
    {
        return FReal.BeginTransaction(ADb, AError);
    }
    bool ExclusiveWriter() const override { return FReal.ExclusiveWriter(); }
    bool FailureSpoilsTransaction() const override { return FReal.FailureSpoilsTransaction(); }
    QString RowLockSelect(const QString& ATable, const QString& AKey, const QString& AParam) const override
    {
        return FReal.RowLockSelect(ATable, AKey, AParam);
    }
    bool BackslashEscapes() const override { return FReal.BackslashEscapes(); }
    bool PreparesWithoutParams() const override { return FReal.PreparesWithoutParams(); }
    bool CursorSurvivesStatements() const override { return FReal.CursorSurvivesStatements(); }
    QList<QChar> FieldLetters(QSqlQuery& AQuery) const override { return FReal.FieldLetters(AQuery); }
    QString ListTablesSql() const override { return FReal.ListTablesSql(); }
    QString QuietScriptSql() const override { return FReal.QuietScriptSql(); }
    QString SchemaResource() const override { return FReal.SchemaResource(); }
    QString LimitClause(int ARows) const override { return FReal.LimitClause(ARows); }
    QString LimitedSelect(const QString& ATable, int ARows) const override { return FReal.LimitedSelect(ATable, ARows); }
    QString AnyRowSelect(const QString& ATable) const override { return FReal.AnyRowSelect(ATable); }
    QString Concat(const QStringList& AParts) const override { return FReal.Concat(AParts); }
    QString Nvl(const QString& A, const QString& B) const override { return FReal.Nvl(A, B); }
    bool LongTextIsClob() const override { return FReal.LongTextIsClob(); }
    bool EmptyTextIsNull() const override { return FReal.EmptyTextIsNull(); }
    bool CanCopy(const QSqlDatabase& ADb) const override { return FReal.CanCopy(ADb); }
    int MaxInsertParams() const override { return FReal.MaxInsertParams(); }

    void CopyIn(const QSqlDatabase&, const QString& ATable, const QStringList&, const QByteArray&) const override
    {
        Refuse(ATable);
    }
    void CopySend(const QSqlDatabase&, const QString& ATable, const QStringList&, const QByteArray&) const override
    {
        Refuse(ATable);
    }
    void CopyResult(const QSqlDatabase&, const QString&, const QStringList&) const override {}
    int InsertRows(TQyrDbCon&, const QString& AQueryName) const override
    {
        Refuse(AQueryName);
        return 0;
    }

private:
    [[noreturn]] void Refuse(const QString& AWhat) const
    {
        ++FBulkLoads;
        throw EQyrError(QStringLiteral("bulk load refused: %1").arg(AWhat));
    }
    const TQyrSqlDialect& FReal;
    mutable std::atomic<int> FBulkLoads{0};
};
