// The small routines that the segment, column, value-list and data keywords
// of the form module share: finding the segment a line names, lookup lists
// from a column's definition, the grid line type, primary key names and the
// null value of an empty cell.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "data/QyrComboHelper.h"
#include "data/QyrDataCache.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"

// Gives the LineF text of the interpreter that ReaderInter returns, or an empty string when there
// is none.
QString TQyrFrmModule::CurrentKeyword() const
{
    const TQyrCustomInterpreter* inter = ReaderInter();
    return inter ? inter->LineF() : QString();
}

// Clears ASegment first, so a false result leaves it null. Only a missing name is logged; a page
// that is not there or a name it does not know returns false without a message.
bool TQyrFrmModule::FindSegmentParam(const QString& ACaller, TQyrPageSegment*& ASegment)
{
    ASegment = nullptr;
    const QString name = ParamStringReplaced(QStringLiteral("i"), QString());
    if (name.isEmpty()) {
        Log(QStringLiteral("E"), QStringLiteral("FindSegment (%1) - Parameter i not set").arg(ACaller));
        return false;
    }
    if (FPage)
        ASegment = FPage->PrimaryDivs()->FindSegmentByName(name);
    return ASegment != nullptr;
}

// Tries ld, then ls, then llc, each with APostfix (postfix "2" reads ld2, ls2, llc2); the first
// one found decides, even if it yields null. Callers get a plain pointer they must not delete:
// helpers built here are held by FGridObjectList, the others come from the data cache. ADefinition
// is set only for cache lists and otherwise keeps the caller's value.
TQyrComboHelper* TQyrFrmModule::LookupFromDefinition(const QString& AParamText, const QString& APostfix,
                                                     QString& ADefinition)
{
    QString value;
    if (TextParamFound(AParamText, QStringLiteral("ld") + APostfix, value)) {
        const QString lower = LowerCase(value);
        // The prefix decides before any cache lookup, so a list whose name starts with sql or tvl
        // cannot be reached through ld.
        if (lower.startsWith(QLatin1String("sql"))) {
            // "sql3" or "sql 3" reads buffer 3; without a usable number it is buffer 0.
            const int buffer = StrToIntDef(Trim(value.mid(3)), 0);
            QString sql;
            if (FInter)
                FInter->GetSqlAndClear(buffer, sql);
            auto helper = std::make_shared<TQyrComboHelper>(false);
            // The shared entry keeps the helper alive after the local pointer ends, which the
            // plain pointer returned below relies on.
            FGridObjectList.push_back(helper);
            // An empty buffer gives an empty list: there is nothing to ask.
            if (!Trim(sql).isEmpty()) {
                const TdataMain& data = Context().DataModule();
                const TQyrDbCon* con = data.DefaultCon();
                const TQyrGeneration generation = con ? con->QyrGen() : TQyrGeneration::bg301;
                // Without a default connection the generation counts as bg301, so the columns are
                // key and value.
                const bool newNames = generation == TQyrGeneration::bg302 || generation == TQyrGeneration::bg303;
                // Captions may hold functions (translations and the like).
                TQyrInterpreter* root = FInter;
                helper->OnSetValue = [root](TQyrComboHelper*, QString& AValue) {
                    if (root && AValue.contains(u'$'))
                        AValue = root->ReplaceFunctions(AValue);
                };
                helper->FillFromQuery(data, sql, newNames ? QStringLiteral("ckey") : QStringLiteral("key"),
                                      newNames ? QStringLiteral("cvalue") : QStringLiteral("value"), QString());
                // The helper outlives this call, and the callback holds a plain interpreter
                // pointer, so it is removed once the list is filled.
                helper->OnSetValue = nullptr;
            }
            return helper.get();
        }
        if (lower.startsWith(QLatin1String("tvl"))) {
            TQyrCustomInterpreter* inter = ReaderInter();
            const QString number = Trim(value.mid(3));
            // The number may itself come from a function; "tvl" alone reads buffer 1, unlike sql,
            // which falls back to 0.
            const int buffer = StrToIntDef(inter ? inter->ReplaceFunctions(number) : number, 1);
            auto helper = std::make_shared<TQyrComboHelper>(false);
            FGridObjectList.push_back(helper);
            const TQyrStringList* lines = FInter ? FInter->GetTextStringList(buffer) : nullptr;
            helper->FillFromValueList(lines ? lines->Lines() : QStringList());
            return helper.get();
        }
        const QString name = TextParamStringReplaced(AParamText, QStringLiteral("ld") + APostfix, QString());
        // Set before the cache is asked, so the caller has the definition, such as "ld=units",
        // even when null is returned.
        ADefinition = QStringLiteral("ld=") + name;
        TQyrDataCache* cache = FInter ? Context().DataCache() : nullptr;
        return cache ? cache->GetLookup(name) : nullptr;
    }
    if (TextParamFound(AParamText, QStringLiteral("ls") + APostfix, value)) {
        const QString name = TextParamStringReplaced(AParamText, QStringLiteral("ls") + APostfix, QString());
        ADefinition = QStringLiteral("ls=") + name;
        TQyrDataCache* cache = FInter ? Context().DataCache() : nullptr;
        return cache ? cache->GetSpecial(name) : nullptr;
    }
    if (TextParamFound(AParamText, QStringLiteral("llc") + APostfix, value)) {
        auto helper = std::make_shared<TQyrComboHelper>(false);
        // Only the command is stored; no entries are filled in here.
        helper->SetCommand(value);
        FGridObjectList.push_back(helper);
        return helper.get();
    }
    return nullptr;
}

TQyrGridLineType TQyrFrmModule::ParamGridLineType() const
{
    return GridLineTypeFromName(ParamStringReplacedLower(QStringLiteral("clt"), QStringLiteral("sf")));
}

QString TQyrFrmModule::PrimaryKeyOf(const QString& AParamText, const QString& APostfix)
{
    TQyrCustomInterpreter* inter = ReaderInter();
    return inter ? inter->GetPrimaryKey(AParamText, APostfix) : QString();
}

// Slot 0 reads t, slots 1 to 9 read t1 to t9. A slot whose table is not named keeps the table and
// key it had. Keys are taken from ALineP, so it must be the text of the line the tables are read
// from.
void TQyrFrmModule::ReadDataSlots(TQyrPageSegment& ASeg, const QString& ALineP, bool AConnections)
{
    for (int i = 0; i <= 9; ++i) {
        const QString postfix = i == 0 ? QString() : QString::number(i);
        const QString table = ParamStringReplaced(QStringLiteral("t") + postfix, QString());
        if (!table.isEmpty()) {
            ASeg.SetDataTable(i, table);
            ASeg.SetDataKey(i, PrimaryKeyOf(ALineP, postfix));
        }
        // Slot 0 gets no connection here; the others take theirs even when they name no table.
        if (i > 0 && AConnections) {
            const QString con = ParamStringReplaced(QStringLiteral("db") + postfix, QString());
            if (!con.isEmpty())
                ASeg.SetQyrConName(i, con);
        }
    }
}

QString TQyrFrmModule::LinePrimaryKey()
{
    return PrimaryKeyOf(CurrentLineP(), QString());
}

// The segment can only lower a right: write under read becomes read, anything under none becomes
// none, and read under write stays read.
TQyrRight TQyrFrmModule::ClampToSegment(TQyrRight ARight, TQyrRight ASegRight)
{
    if (ASegRight == QyrRight::brNone)
        return QyrRight::brNone;
    if (ARight == QyrRight::brWrite && ASegRight == QyrRight::brRead)
        return QyrRight::brRead;
    return ARight;
}

// Fills only a cell without text. Cells of value lists go by QyrVlApplyNullValue, all others by
// the null value of their column, whose action then chooses the marks that the saves read.
void TQyrFrmModule::ApplyNullValue(TQyrSgCell* ACell)
{
    if (!ACell || !ACell->Text().isEmpty())
        return;
    const TQyrPageSegment* segment = ACell->Segment();
    if (segment && segment->SegmentType() == TQyrPageSegmentType::stValueList) {
        if (TQyrCustomInterpreter* inter = ReaderInter())
            QyrVlApplyNullValue(*ACell, FTree.get(), *inter, true);
        return;
    }
    const TQyrSgColumn* column = ACell->Column();
    if (!column || column->CellNullValueAction() == TQyrNullValueAction::nvNone)
        return;
    // A value that comes out empty is still set, and the marks below still follow.
    const QString value = FInter ? FInter->ReplaceFunctions(column->CellNullValue()) : column->CellNullValue();
    ACell->SetText(value);
    switch (column->CellNullValueAction()) {
    // Sets no changed mark itself. SaveGridJson skips rows without one, so the inserted mark
    // settles how a row is sent (iurl and mi instead of uurl and mu), not whether it is.
    case TQyrNullValueAction::nvInsert:
        if (ACell->Row())
            ACell->Row()->SetRowInserted(true);
        ACell->SetInserted(true);
        break;
    case TQyrNullValueAction::nvInsertChange:
        ACell->SetHasChanged(true);
        if (ACell->Row())
            ACell->Row()->SetRowInserted(true);
        ACell->SetInserted(true);
        break;
    case TQyrNullValueAction::nvChange:
        ACell->SetHasChanged(true);
        break;
    default:
        break;
    }
}
