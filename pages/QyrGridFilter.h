#pragma once
// The filter statement of a grid: an ini text with one section per filtered
// column (named by the column's Caption, or its header text when that is
// empty) holding "filter" (the operator), "wert_1" and "wert_2". A row
// passes when every column with an operator passes; an operator that the
// column's family does not know fails the row.
//
// Errors: none; unreadable numbers and dates fail the column. Main thread only.

#include "pages/QyrPageTypes.h"

#include <QString>

#include <vector>

class TQyrSimpleGrid;
class TQyrSgRow;

class TQyrGridFilter
{
public:
    // Reads the conditions of AStatement for the grid's columns.
    TQyrGridFilter(TQyrSimpleGrid& AGrid, const QString& AStatement);
    bool Matches(TQyrSgRow& ARow) const;
    bool IsEmpty() const { return FConditions.empty(); }

private:
    enum class TFamily : uint8_t { Text, Number, Truth, Date };
    enum class TOp : uint8_t {
        Unknown, Equal, EqualCi, List, ListCi, Start, StartCi, Part, PartCi, Empty, NotEmpty, Greater, GreaterEqual,
        Less, LessEqual, Between, V1OrV2
    };
    struct TCondition
    {
        int Column = 0;
        TFamily Family = TFamily::Text;
        bool Lookup = false;   // compare the display text (the caption)
        TOp Op = TOp::Unknown;
        QString W1, W2, W1Lower;
        qint64 N1 = 0, N2 = 0;
        double D1 = 0, D2 = 0;
        bool W1Ok = false, W2Ok = false;
    };
    bool Passes(const TCondition& ACond, TQyrSgRow& ARow) const;
    static TOp OpFromName(const QString& AName);
    static bool TextPasses(const TCondition& ACond, const QString& AValue);
    template <class T> static bool Compares(const TCondition& ACond, T V, T W1, T W2, bool& AKnown);

    std::vector<TCondition> FConditions;
};
