/*
 * Passes questions about the database's SQL and behaviour straight to a wrapped dialect and puts a
 * gate before its bulk loads. CopyIn, CopySend and InsertRows go through Load, which counts the
 * attempt and then either throws or runs the real call inside Counted, where a failure is counted
 * and passed on. CopyResult uses Counted alone, as it finishes a load that CopySend has already
 * counted.
 */
#pragma once
// A dialect for tests: behaves as the real dialect it wraps, except that
// every bulk load (COPY or multi-row insert) is refused, as a server would
// refuse a batch; made with ARefuse false, it hands them to the real dialect
// and counts the ones refused there (a batch refused goes row by row, with
// the same outcome, so only the count tells). Put it on a connection with
// TQyrDbCon::SetDialect.

#include "sql/QyrSqlDialect.h"
#include "base/QyrError.h"

#include <QSqlQuery>

#include <atomic>
#include <memory>

class TFakeSqlDialect : public TQyrSqlDialect {
public:
    // AReal is kept by reference and not owned, so it must outlive this object.
    explicit TFakeSqlDialect(const TQyrSqlDialect& AReal, bool ARefuse = true) : FReal(AReal), FRefuse(ARefuse) {}

    // Bulk loads tried so far, and the ones refused.
    int BulkLoads() const { return FBulkLoads.load(); }
    // Counts failures of the real dialect only. With ARefuse true it stays 0, because Load throws
    // before Counted is reached.
    int Refused() const { return FRefused.load(); }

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
    // Answered truthfully even when loads are refused, so the caller chooses the same way of
    // loading as with the real dialect and the refusal meets it there.
    bool CanCopy(const QSqlDatabase& ADb) const override { return FReal.CanCopy(ADb); }
    int MaxInsertParams() const override { return FReal.MaxInsertParams(); }

    void CopyIn(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                const QByteArray& AData) const override
    {
        Load(ATable, [&] { FReal.CopyIn(ADb, ATable, AColumns, AData); });
    }
    void CopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                  const QByteArray& AData) const override
    {
        Load(ATable, [&] { FReal.CopySend(ADb, ATable, AColumns, AData); });
    }
    void CopyResult(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns) const override
    {
        // When refusing, CopySend has sent nothing, so there is no result to fetch. Otherwise a
        // copy that is sent but rejected here adds one to Refused and nothing to BulkLoads.
        if (!FRefuse)
            Counted([&] { FReal.CopyResult(ADb, ATable, AColumns); });
    }
    int InsertRows(TQyrDbCon& ACon, const QString& AQueryName) const override
    {
        int rows = 0;
        // Load returns nothing, so the row count comes out through the captured variable; after a
        // refusal the exception skips the return.
        Load(AQueryName, [&] { rows = FReal.InsertRows(ACon, AQueryName); });
        return rows;
    }

private:
    template <class TLoad>
    void Load(const QString& AWhat, const TLoad& ALoad) const
    {
        // Counted before the refusal, so a test can see that a bulk load was tried even though it
        // never reached the database.
        ++FBulkLoads;
        if (FRefuse)
            throw EQyrError(QStringLiteral("bulk load refused: %1").arg(AWhat));
        Counted(ALoad);
    }
    template <class TLoad>
    void Counted(const TLoad& ALoad) const
    {
        try {
            ALoad();
        } catch (const EQyrError&) {
            // Other exception types pass uncounted. The rethrow hands the caller the original
            // error, so it can react as it would without this wrapper.
            ++FRefused;
            throw;
        }
    }
    const TQyrSqlDialect& FReal;
    const bool FRefuse;
    // The overrides are const, so the counters must be mutable; being atomic, they lose no count
    // when loads run on several threads.
    mutable std::atomic<int> FBulkLoads{0};
    mutable std::atomic<int> FRefused{0};
};
