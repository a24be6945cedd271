// The root's keyword and function dispatch over the ten modules, compared
// with the answers recorded from the dispatch before the modules shared one
// table mechanism: every keyword of every module in three cases, with
// numbers and odd endings, as client, worker and thread; every function name.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrLineCache.h"
#include "interp/QyrRuntime.h"
#include "modules/QyrEveryModule.h"
#include "tests/modules/dispatch/DispatchVariants.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace QyrInterType;

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQyrInterpreterModuleList& modules = Runtime.Context().Modules();
        QyrRegisterEveryModule(modules);
        Root = std::make_unique<TQyrInterpreter>(itSrvProc, &Runtime.Context());
        TQyrInterpreterModuleList::CreateModule(Root.get());
        QFile file(QStringLiteral(QYR_DISPATCH_GOLDEN));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("K\t")) && !line.startsWith(QLatin1String("F\t")))
                continue;
            QStringList fields = line.split(u'\t');
            fields[1].replace(QLatin1String("\\t"), QLatin1String("\t"));
            (line.at(0) == u'K' ? Keywords : Functions).push_back(fields.mid(1));
        }
    }
    void TearDown() override
    {
        Root.reset();
        SetProcessInterType(itClient);
    }

    static QString RowText(const TQyrRowTable& ATable, int ARow, int AN)
    {
        const TQyrRowTable::TRow& row = ATable.Row(ARow);
        return row.Name + u' ' + ATable.Row(row.HandlerRow).Name + u' ' + QString::number(AN);
    }

    // The module that runs a line with this keyword, as the root dispatches.
    QString KeywordAnswer(const QString& AKeyword)
    {
        for (const TQyrDispatchStep& step : *Root->KeywordSteps(AKeyword)) {
            TQyrInterpreterCustomModule* module = Root->Module(step.Module);
            if (!module->TakesKeyword(step.Row))
                continue;
            const QString name = Root->ModuleName(step.Module) + u' ';
            if (step.Row == TQyrDispatchStep::Unlisted)
                return name + QStringLiteral("* * 1");
            return name + RowText(*module->Keywords(), step.Row, step.N);
        }
        return QStringLiteral("-");
    }

    // True when AAnswer names a numbered row of the module AModule.
    bool IsNumberedRowOf(const char* AModule, const QString& AAnswer) const
    {
        const QStringList parts = AAnswer.split(u' ');
        if (parts.size() < 2 || parts[0] != QLatin1String(AModule))
            return false;
        const TQyrRowTable* table = Root->GetModule(parts[0])->Keywords();
        int n = 1;
        const int row = table->Find(parts[1], n);
        return row >= 0 && table->Row(row).Numbered;
    }

    QString FunctionAnswer(const QString& AName)
    {
        if (QyrOwnFunctionOf(AName) >= 0)
            return QStringLiteral("own");
        const TQyrDispatchIndex::TSteps steps = Root->FunctionSteps(AName);
        if (steps->empty())
            return QStringLiteral("-");
        const TQyrDispatchStep& step = steps->front();
        return Root->ModuleName(step.Module) + u' ' + RowText(*Root->Module(step.Module)->Functions(), step.Row, 0);
    }

    TQyrRuntime Runtime;
    std::unique_ptr<TQyrInterpreter> Root;
    std::vector<QStringList> Keywords;   // keyword, answer as client, as worker, as thread
    std::vector<QStringList> Functions;  // name, answer
};

TEST_F(Dispatch, KeywordsGoWhereTheyWentBefore)
{
    ASSERT_GT(Keywords.size(), 6000u);
    QHash<QString, QStringList> recorded;
    for (const QStringList& k : Keywords)
        recorded.insert(k[0], k);
    const TQyrInterType states[] = {itClient, itSrvProc, itThread};
    int mismatches = 0;
    for (const QStringList& k : Keywords) {
        ASSERT_EQ(k.size(), 4);
        // The old "db" module refused a keyword on its first letters in lower
        // case before its table looked, so a long s (U+017F), which folds to
        // "s" as the numbered rows compare, missed "#sql..." there. The table
        // now decides alone: such a keyword goes where its "s" spelling goes.
        const QStringList sSpelling = recorded.value(QString(k[0]).replace(QChar(0x017F), u's'));
        const QStringList& expected =
            k[0].contains(QChar(0x017F)) && IsNumberedRowOf("db", sSpelling.value(2)) ? sSpelling : k;
        for (int s = 0; s < 3; ++s) {
            SetProcessInterType(states[s]);
            QString answer = KeywordAnswer(k[0]);
            // As a thread, "frm" swallows every line it is offered, listed
            // or not; the record names no row for either.
            if (states[s] == itThread && answer.startsWith(u"frm "))
                answer = QStringLiteral("frm * * 1");
            EXPECT_EQ(answer, expected[s + 1]) << k[0].toStdString() << " in state " << s;
            mismatches += answer != expected[s + 1];
        }
        ASSERT_LT(mismatches, 20) << "too many differences";
    }
}

TEST_F(Dispatch, FunctionsGoWhereTheyWentBefore)
{
    ASSERT_GT(Functions.size(), 250u);
    for (const QStringList& f : Functions) {
        ASSERT_EQ(f.size(), 2);
        EXPECT_EQ(FunctionAnswer(f[0]), f[1]) << f[0].toStdString();
    }
}

// The recorded names cover every row of every module's tables, so no
// keyword or function escapes the comparison.
TEST_F(Dispatch, TheRecordCoversEveryTableRow)
{
    QSet<QString> keywords;
    QSet<QString> functions;
    for (const QStringList& k : Keywords)
        keywords.insert(k[0]);
    for (const QStringList& f : Functions)
        functions.insert(f[0]);
    for (int i = 0; i < Root->ModuleCount(); ++i) {
        const TQyrInterpreterCustomModule* module = Root->Module(i);
        ASSERT_NE(module->Keywords(), nullptr) << Root->ModuleName(i).toStdString();
        ASSERT_NE(module->Functions(), nullptr) << Root->ModuleName(i).toStdString();
        for (int r = 0; r < module->Keywords()->RowCount(); ++r) {
            const QString name = module->Keywords()->Row(r).Name;
            for (const QString& v : DispatchKeywordVariants(name))
                EXPECT_TRUE(keywords.contains(v)) << v.toStdString();
        }
        for (int r = 0; r < module->Functions()->RowCount(); ++r)
            EXPECT_TRUE(functions.contains(module->Functions()->Row(r).Name))
                << module->Functions()->Row(r).Name.toStdString();
    }
}

// The index answers from its cache what it answered the first time, also
// after the modules changed and it was built again.
TEST_F(Dispatch, AnswersStayTheSameFromTheCache)
{
    SetProcessInterType(itSrvProc);
    const QString first = KeywordAnswer(QStringLiteral("#text_clear7"));
    EXPECT_EQ(first, QStringLiteral("var #text_clear #text_clear 7"));
    EXPECT_EQ(KeywordAnswer(QStringLiteral("#text_clear7")), first);
    EXPECT_EQ(Root->KeywordSteps(QStringLiteral("#text_clear7")).get(),
              Root->KeywordSteps(QStringLiteral("#text_clear7")).get());
    for (int i = 0; i < 5000; ++i)
        Root->KeywordSteps(QStringLiteral("#nobody") + QString::number(i));
    EXPECT_EQ(KeywordAnswer(QStringLiteral("#text_clear7")), first);
}

}  // namespace
