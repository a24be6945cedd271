#pragma once
// The fixture of the form module's page tests: a database (SQLite unless a
// parameterised suite names another back-end) with the system tables, the real "var", "db" and "frm" modules in interactive mode,
// the rights frm (write), ro (read) and none (no right) for group g, and a
// page with one division and one category "cat" built by script; helpers
// read the current segment's grid.

#include "modules/frm/QyrFrmModule.h"

#include "interp/QyrInterpreterServices.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/data/SysTablesTestEnv.h"
#include "tests/interp/ScriptRoot.h"
#include "tests/sql/TestDb.h"

#include <gtest/gtest.h>

#include <memory>

namespace qyrtest {

template <class TBase>
class TFrmPageTestOf : public TScriptTest<TBase>
{
protected:
    virtual TTestDb Backend() const { return TTestDb::SQLite; }
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(Backend());
        e = std::make_unique<SysTablesEnv>(Backend());
        this->Context().SetData(e->dm.get());
        // Starting the data module makes the process a worker.
        SetProcessInterType(QyrInterType::itClient);
        this->StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule}, QyrInterType::itClient);
        this->UseScriptedUi();
        this->Runtime.DataCache().SetUserGroups({QStringLiteral("g")}, false);
        MustRun(QStringLiteral("#rights n=frm r_g=w\n#rights n=ro r_g=r\n#rights n=none r_g=x"));
        MustRun(QStringLiteral("#frm y=page\n#page n=p\n#page_prim\n#page_cat c=cat"));
        ASSERT_NE(Frm()->Page(), nullptr) << qPrintable(this->Log.join(u'\n'));
    }
    void TearDown() override
    {
        if (!e)
            return;
        this->StopRoot();
        this->Context().SetData(nullptr);
        e.reset();
    }
    void MustRun(const QString& ACode)
    {
        ASSERT_TRUE(this->Run(ACode)) << qPrintable(this->Error) << "\n" << qPrintable(ACode);
    }
    TQyrFrmModule* Frm() const
    {
        return dynamic_cast<TQyrFrmModule*>(this->Root->GetModule(QStringLiteral("frm")));
    }
    TQyrDbModule* Db() const { return dynamic_cast<TQyrDbModule*>(this->Root->GetModule(QStringLiteral("db"))); }
    TQyrPageSegment* Seg(const QString& AName) const
    {
        return Frm()->Page()->PrimaryDivs()->FindSegmentByName(AName);
    }
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(this->Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(this->Error.contains(AText)) << qPrintable(this->Error) << " / " << qPrintable(AText);
    }
    // The current segment's grid and a cell of its data rows.
    TQyrSimpleGrid* Grid() const { return Frm()->LastSeg()->Grid(); }
    TQyrSgCell* Cell(int ARow, int ACol) const { return Grid()->GetDataRow(ARow)->GetCell(ACol); }
    // Every data row of the current segment's grid as its cells' texts
    // joined by "|".
    QStringList Rows() const
    {
        QStringList rows;
        for (int r = 0; r < Grid()->RowCount(QyrGridRowType::rtData); ++r) {
            QStringList cells;
            for (int c = 0; c < Grid()->Columns()->Count(); ++c)
                cells << Cell(r, c)->Text();
            rows << cells.join(u'|');
        }
        return rows;
    }

    std::unique_ptr<SysTablesEnv> e;
};

using TFrmPageTest = TFrmPageTestOf<::testing::Test>;

// The same on every back-end of a parameterised suite.
class TFrmPageDbTest : public TFrmPageTestOf<::testing::TestWithParam<TTestDb>>
{
protected:
    TTestDb Backend() const override { return GetParam(); }
};

}  // namespace qyrtest
