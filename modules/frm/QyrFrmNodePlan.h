#pragma once
// What the tree fills take from a node definition's text once rather than
// for every row: the raw values of the parameters they read per node, the
// f_ fields taken apart and, for a text without functions, the lines of the
// node settings. Functions in a value are still replaced at each use, in
// the order the fill reads them. Errors: none. Main thread only.

#include "base/QyrTypes.h"
#include "interp/QyrInterpreter.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQyrFrmNodeRecord;

struct TQyrFrmNodePlan
{
    // One parameter of the text: whether it is there, and its raw value.
    struct TParam
    {
        bool Found = false;
        QString Value;

        const QString& Raw(const QString& ADefault) const { return Found ? Value : ADefault; }
        bool Boolean(bool ADefault) const { return Found ? IsTrueText(Value) : ADefault; }
        // The value (else ADefault) with its functions replaced.
        QString Replaced(TQyrCustomInterpreter* AInter, const QString& ADefault) const
        {
            const QString value = Raw(ADefault);
            return AInter ? AInter->ReplaceFunctions(value) : value;
        }
        bool BooleanReplaced(TQyrCustomInterpreter* AInter, bool ADefault) const
        {
            // Read per node: a value without functions is taken as it stands.
            if (!Found)
                return ADefault;
            return IsTrueText(Value.contains(u'$') ? Replaced(AInter, QString()) : Value);
        }
    };

    QString Text;
    // The text holds no function: SettingLines serve every node.
    bool Constant = false;
    QStringList SettingLines;
    TQyrFieldSources Fields;
    TParam C, O, Sn, Ne, Nc, Cnd, Iek, U;
    // A SQL fill's records of a constant plan, once its result is open.
    std::shared_ptr<const TQyrFrmNodeRecord> Record;
};
