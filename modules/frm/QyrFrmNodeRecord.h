#pragma once
// The Data and DB lines a SQL tree fill writes into each node record of one
// definition, worked out once per fill: which field comes from which
// column of the result (or from its source text), and the key and caption
// fields that follow the f_ fields. Each row then costs one block for all
// its lines, shared by Data and DB. The record is the one the generic field
// writer makes (same lines, order and names); only a definition whose text
// holds no function is written this way, so a source that is no column is
// its own value.
//
// Errors: those of the data set. Threads: the main thread.

#include <QString>
#include <QStringList>

#include <vector>

class TQyrDataSet;
class TStringIniFile;
struct TQyrFrmNodePlan;

class TQyrFrmNodeRecord
{
public:
    // The fields of APlan (its f_ fields, then k, c1 and c2 of its setting
    // lines) against the columns of ADataSet, which outlives the record.
    TQyrFrmNodeRecord(const TQyrFrmNodePlan& APlan, const TQyrDataSet& ADataSet);

    // Writes the current row of the data set into AIni, a fresh record:
    // Data, and DB sharing its lines.
    void Write(TStringIniFile& AIni) const;

private:
    // One write of a field, in the order the fields are written.
    struct TPut
    {
        QString Name;
        int Slot;              // the line it lands in
        int Column;          // -1: the value is Source
        QString Source;
        bool OnlyIntoEmpty;  // the key: only when its line is missing or empty
    };

    const TQyrDataSet& FDataSet;
    std::vector<TPut> FPuts;
    int FSlots = 0;
};
