#pragma once
// What the change-history dialog does apart from its window: it shows the
// history of the record behind a segment's selected cell (a grid row, a
// value-list field or a memo) by letting an interpreter of its own ("I1",
// "I2", … counted per dialog) run the stored command "_history_grid" or
// "_history_memo", and answers that command's information keys about the
// record:
//   usrid, rightusrid, root, usrroot, usrini ([Userdata] AParam), ini
//   ([Data] AParam), histsql (the statement listing the history; the key
//   value is bound, so the statement carries :khistkey), histcon (its
//   connection), histkey (the key value histsql found, for :khistkey),
//   histtable, histmemofield, noshowlist (one field name a line);
// any other key answers empty. The window (client/frmQyrHistory) gives the
// interpreter its panel and views before Run.
//
// The interpreter's "E" lines, a missing command's among them, go to the
// debug sink; every other line of it is dropped. An error the command
// raises passes out of Run.
//
// Errors: histsql raises "invalid identifier: NAME" for a table or key that
// is no identifier; the command's own errors pass. Main thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TdataMain;
class TQyrInterpreter;
class TQyrPageSegment;

// The program's objects the dialog uses.
struct TQyrHistorySource
{
    // A root interpreter with every module registered.
    std::function<std::unique_ptr<TQyrInterpreter>()> NewRoot;
    // The code of a stored command (name in lower case); false when none.
    std::function<bool(const QString& AName, QStringList& ACode)> GetCommand;
    // Where the interpreter's "E" lines go (the client's log as "D" lines).
    std::function<void(const QString& AText)> DebugLine;
    TdataMain* Data = nullptr;
};

class TQyrHistoryDialog
{
public:
    // Creates the dialog's interpreter (see above). ASegment must outlive
    // the dialog.
    TQyrHistoryDialog(TQyrPageSegment* ASegment, TQyrHistorySource ASource);
    ~TQyrHistoryDialog();
    TQyrHistoryDialog(const TQyrHistoryDialog&) = delete;
    TQyrHistoryDialog& operator=(const TQyrHistoryDialog&) = delete;

    TQyrInterpreter* Inter() const { return FInter.get(); }
    // The command the segment's type asks for; empty for segments without
    // a history (text, buttons, diagrams, maps, pictures).
    static QString CommandFor(const TQyrPageSegment& ASegment);
    // Fills the no-show list, selects the first cell of a grid without a
    // selection and runs the command by name, the interpreter's state kept.
    void Run();

    QString Answer(const QString& AName, const QString& AParam);
    const QStringList& NoShowList() const { return FNoShowList; }
    const QString& QyrConName() const { return FQyrConName; }

    QString HistSql();
    QString HistTable() const;
    QString HistMemoField() const;
    QString HistCon() const;

    // Frees the interpreter before the window's views go.
    void ReleaseInterpreter();

private:
    TQyrPageSegment* FSegment;
    TQyrHistorySource FSource;
    std::unique_ptr<TQyrInterpreter> FInter;
    QStringList FNoShowList;
    QString FQyrConName;
    QString FKeyValue;
};
