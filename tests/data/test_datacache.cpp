// The lookup, special and command caches with a clock the tests move, and the
// user's groups.

#include "tests/data/SysTablesFixture.h"

#include "modules/var/QyrVarModule.h"
#include "data/QyrComboHelper.h"
#include "interp/QyrFunctionExpander.h"
#include "interp/QyrInterpreter.h"
#include "base/QyrTextExpander.h"

using namespace qyrtest;

namespace {

// Gives each case one lookup list, status, with three items, and puts both caches on the same
// clock. Time moves only when a case assigns clock.now, so the edges of an interval can be tested
// to the second.
class DataCache : public SysTables {
protected:
    void SetUp() override
    {
        SysTables::SetUp();
        // A skip in the base SetUp only ends that function, not this one. Without this check the
        // inserts below would run for a back-end that is not there.
        if (IsSkipped())
            return;
        // The clocks are set before anything is cached, so the first fill already carries a time
        // of the test clock.
        Cache().SetClock(clock.Fn());
        Commands().SetClock(clock.Fn());
        e->Exec(QStringLiteral("insert into data_list (data_list_id, name) values ('L1', 'status')"));
        e->Exec(QStringLiteral("insert into data_list_item (data_list_item_id, data_list_id, ckey, cvalue, csort, "
                               "status) values ('I1', 'L1', 'k1', 'Eins', 1, 1), ('I2', 'L1', 'k2', 'Zwei', 2, 1), "
                               "('I3', 'L1', 'k3', 'Weg', 3, 7)"));
    }
    QStringList Captions(const TQyrComboHelper* AHelper) { return AHelper->Captions(); }
    // Changes the row directly in the table, past the cache. A caption that still shows the old
    // text therefore proves that the list was not read again.
    void Rename(const QString& AKey, const QString& ACaption)
    {
        e->Exec(QStringLiteral("update data_list_item set cvalue = '%1' where ckey = '%2'").arg(ACaption, AKey));
    }

    TestClock clock;
};

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(DataCache);

TEST_P(DataCache, LookupListsByNameRefilledAfterTheInterval)
{
    TQyrComboHelper* status = Cache().GetLookup(QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    // The third item, Weg, has status 7 instead of 1 and is left out of the list.
    EXPECT_EQ(Captions(status), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    EXPECT_EQ(status->GetGuidFromIndex(1), QStringLiteral("k2"));
    EXPECT_EQ(status->RefreshInterval(), 3600);

    Rename(QStringLiteral("k2"), QStringLiteral("Zwo"));
    // The name is matched without regard to case and the same object comes back. Refills happen
    // inside that object, so the pointer taken at the start can be used through the whole case.
    EXPECT_EQ(Cache().GetLookup(QStringLiteral("status")), status);
    EXPECT_EQ(Cache().LookupCount(), 1);
    clock.now = At(10, 59, 59);
    Cache().GetLookup(QStringLiteral("STATUS"));
    EXPECT_EQ(status->Strings(1), QStringLiteral("Zwei"));   // filled once so far
    // The age must exceed the interval, not just reach it. The first fill was at 10:00:00, so at
    // 11:00:00 the age is exactly 3600 seconds and the old caption stays; one second later the
    // list is read again.
    clock.now = At(11, 0, 0);
    Cache().GetLookup(QStringLiteral("status"));
    EXPECT_EQ(status->Strings(1), QStringLiteral("Zwei"));
    clock.now = At(11, 0, 1);
    Cache().GetLookup(QStringLiteral("status"));
    EXPECT_EQ(status->Strings(1), QStringLiteral("Zwo"));
    EXPECT_EQ(status->LastQuery(), At(11, 0, 1));

    // A shorter interval applies to old lists at once; their own interval stays.
    Cache().SetLookupInterval(60);
    Rename(QStringLiteral("k2"), QStringLiteral("Two"));
    // The last fill was at 11:00:01, so this is an age of exactly 60 seconds and the list is kept.
    // At 11:01:02 it is 61 seconds old and refilled, although its own interval still says 3600.
    clock.now = At(11, 1, 1);
    Cache().GetLookup(QStringLiteral("status"));
    EXPECT_EQ(status->Strings(1), QStringLiteral("Zwo"));
    clock.now = At(11, 1, 2);
    Cache().GetLookup(QStringLiteral("status"));
    EXPECT_EQ(status->Strings(1), QStringLiteral("Two"));
    EXPECT_EQ(status->RefreshInterval(), 3600);
    // A list first requested after the change takes the new interval as its own.
    EXPECT_EQ(Cache().GetLookup(QStringLiteral("other"))->RefreshInterval(), 60);
}

TEST_P(DataCache, SpecialListsRefillAfterTenMinutesAndRetryAFailedFill)
{
    // The code column holds the statement that fills the list: its first column gives the keys,
    // its second the captions. The second row names a table that does not exist, so its fill must
    // fail.
    e->Exec(QStringLiteral("insert into data_special (data_special_id, name, code) values ('S1', 'items', "
                           "'select ckey, cvalue from data_list_item where status = 1 order by csort'), "
                           "('S2', 'broken', 'select nothing from nowhere')"));
    TQyrComboHelper* items = Cache().GetSpecial(QStringLiteral("Items"));
    EXPECT_EQ(Captions(items), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    EXPECT_EQ(items->RefreshInterval(), 600);
    Rename(QStringLiteral("k1"), QStringLiteral("One"));
    // Ten minutes after the fill the age equals the interval of 600 seconds, which is not yet
    // enough for a refill.
    clock.now = At(10, 10, 0);
    Cache().GetSpecial(QStringLiteral("items"));
    EXPECT_EQ(items->Strings(0), QStringLiteral("Eins"));
    clock.now = At(10, 10, 1);
    Cache().GetSpecial(QStringLiteral("items"));
    EXPECT_EQ(items->Strings(0), QStringLiteral("One"));

    // The failed list stays, unfilled, and the next request tries again.
    EXPECT_NE(ErrorOf([&] { Cache().GetSpecial(QStringLiteral("broken")); }), QStringLiteral("<no error>"));
    EXPECT_EQ(Cache().SpecialCount(), 2);
    e->Exec(QStringLiteral("update data_special set code = 'select ''x'' as ckey, ''X'' as cvalue' "
                           "where name = 'broken'"));
    // The clock has not moved since the failed fill, so it is the missing fill and not the age
    // that makes this request run the corrected statement.
    EXPECT_EQ(Captions(Cache().GetSpecial(QStringLiteral("broken"))), QStringList{QStringLiteral("X")});

    // RefreshAll refills every list whatever its age; captions pass the
    // cache's function replacement. It also forgets the saved grids.
    struct TOneCellGrid : IQyrCachedGrid
    {
        // The smallest grid that can be saved: one cell under the key g. Writing back does
        // nothing, because the case only looks at whether a saved grid is counted and later
        // forgotten.
        QString GridCacheKey() const override { return QStringLiteral("g"); }
        int CachedColCount() const override { return 1; }
        int CachedRowCount() const override { return 1; }
        TQyrGridSegmentCacheCell ReadCachedCell(int, int) override { return {QStringLiteral("t"), {}, {}, false}; }
        void WriteCachedCell(int, int, const TQyrGridSegmentCacheCell&) override {}
    } grid;
    Cache().SaveGridCache(grid);
    EXPECT_EQ(Cache().GridCacheCount(), 1);
    e->Exec(QStringLiteral("update data_special set code = 'select ''y'' as ckey, ''Y$LANGUAGE(id)!'' as cvalue' "
                           "where name = 'broken'"));
    Rename(QStringLiteral("k2"), QStringLiteral("Two"));
    // The items list was filled at this very clock time, so an ordinary request would have kept
    // it. Only the forced refresh can bring in the new caption.
    Cache().RefreshAll();
    // The function call in the caption is replaced by an empty text here, which leaves the Y and
    // the exclamation mark around it.
    EXPECT_EQ(Captions(Cache().GetSpecial(QStringLiteral("broken"))), QStringList{QStringLiteral("Y!")});
    EXPECT_EQ(items->Strings(1), QStringLiteral("Two"));
    EXPECT_EQ(Cache().GridCacheCount(), 0);
}

TEST_P(DataCache, UserGroupsWithParentsAndAdministrators)
{
    // Parents are found through the dotted path: a.b.c also brings in a.b and a. G7 has status 0,
    // so a member of q.r gets q.r but not q.
    e->Exec(QStringLiteral("insert into user_group (user_group_id, name, path, status) values "
                           "('G1', 'a', 'a', 1), ('G2', 'ab', 'a.b', 1), ('G3', 'abc', 'a.b.c', 1), "
                           "('G4', 'x', 'x', 1), ('G5', 'adm', 'user.admin', 1), ('G6', 'dep', 'ops.deputy', 1), "
                           "('G7', 'q', 'q', 0), ('G8', 'qr', 'q.r', 1)"));
    e->Exec(QStringLiteral("insert into user_user (user_user_id, login, status) values ('U1', 'u1', 1), "
                           "('U2', 'u2', 1), ('U3', 'u3', 1)"));
    // M5 has status 0 and must not count, so U3 belongs to ops.deputy and not to x.
    e->Exec(QStringLiteral("insert into user_user2group (user_user2group_id, user_user_id, user_group_id, status) "
                           "values ('M1', 'U1', 'G3', 1), ('M2', 'U1', 'G8', 1), ('M3', 'U2', 'G5', 1), "
                           "('M4', 'U3', 'G6', 1), ('M5', 'U3', 'G4', 0)"));

    Cache().RefreshUserGroups(QStringLiteral("U1"));
    EXPECT_EQ(Cache().UserGroups(),
              (QStringList{QStringLiteral("a"), QStringLiteral("a.b"), QStringLiteral("a.b.c"), QStringLiteral("q.r")}));
    EXPECT_FALSE(Cache().RightIsAdmin());

    Cache().RefreshUserGroups(QStringLiteral("U2"));
    EXPECT_EQ(Cache().UserGroups(), QStringList{QStringLiteral("user.admin")});
    EXPECT_TRUE(Cache().RightIsAdmin());
    // The "var" module sees the same.
    EXPECT_TRUE(QyrVarRightIsAdmin(Runtime->Context()));

    // [SYS] AdminGroups names further administrator groups.
    Cache().RefreshUserGroups(QStringLiteral("U3"));
    EXPECT_EQ(Cache().UserGroups(), QStringList{QStringLiteral("ops.deputy")});
    EXPECT_TRUE(Cache().RightIsAdmin());

    // An unknown user empties the list and also takes back the administrator state left by U3.
    Cache().RefreshUserGroups(QStringLiteral("nobody"));
    EXPECT_TRUE(Cache().UserGroups().isEmpty());
    EXPECT_FALSE(Cache().RightIsAdmin());

    // A stored statement replaces the built-in one.
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('D1', "
                           "'_system_usergroups_202', 'select ''Stored.Group'' as path where :kid = ''U1''')"));
    // The user's key reaches the stored statement as :kid, and the path it returns is turned to
    // lower case.
    Cache().RefreshUserGroups(QStringLiteral("U1"));
    EXPECT_EQ(Cache().UserGroups(), QStringList{QStringLiteral("stored.group")});
}

TEST_P(DataCache, CommandCacheRereadsAfterSixtySeconds)
{
    e->Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name, code) values ('C1', 'job', '#a')"));
    QStringList code;
    EXPECT_TRUE(Commands().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#a")});

    // Cached names compare without regard to case.
    e->Exec(QStringLiteral("update sys_commands set code = '#b' where name = 'job'"));
    // The entry was read at 10:00:00. At 60 seconds it is still served from the cache, at 61 the
    // table is read again.
    clock.now = At(10, 1, 0);
    EXPECT_TRUE(Commands().GetCommand(QStringLiteral("JOB"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#a")});
    clock.now = At(10, 1, 1);
    EXPECT_TRUE(Commands().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#b")});

    // Replaces the code of a cached entry without touching the table, which still says #b. The
    // text is split into lines at the line break. A name that is not cached yet is not added, as
    // the call for "other" shows.
    Commands().RefreshCommand(QStringLiteral("JOB"), QStringLiteral("#c\r\n#d"));
    clock.now = At(10, 2, 0);
    EXPECT_TRUE(Commands().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, (QStringList{QStringLiteral("#c"), QStringLiteral("#d")}));
    Commands().RefreshCommand(QStringLiteral("other"), QStringLiteral("#x"));
    EXPECT_FALSE(Commands().IsCached(QStringLiteral("other")));

    // Deleted meanwhile: false, the code is left alone, the entry is dropped
    // and the next call reads the table again.
    e->Exec(QStringLiteral("delete from sys_commands"));
    // This is two minutes after the entry was last set, so the call goes to the table and finds
    // the row gone.
    clock.now = At(10, 3, 1);
    // The marker tells code that was left alone from code that was emptied, which the return value
    // false does not show.
    code = QStringList{QStringLiteral("keep")};
    EXPECT_FALSE(Commands().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("keep")});
    EXPECT_FALSE(Commands().IsCached(QStringLiteral("job")));
    e->Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name, code) values ('C2', 'job', '#new')"));
    EXPECT_TRUE(Commands().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#new")});

    // Never there: false and the code emptied.
    EXPECT_FALSE(Commands().GetCommand(QStringLiteral("none"), code));
    // The list held #new from the call before. A name that was never cached clears it, while a
    // cached name whose row has gone leaves it as it was.
    EXPECT_TRUE(code.isEmpty());
    // Only job is counted: a failed lookup does not leave an entry.
    EXPECT_EQ(Commands().Count(), 1);

    // The built-in "xlive" keeps its one line across re-reads.
    ASSERT_TRUE(Commands().GetCommand(QStringLiteral("xlive"), code));
    // Nearly two minutes on, the entry is past its 60 seconds. The size must stay 1, since a
    // refresh that appended the built-in line would give 2.
    clock.now = At(10, 5, 0);
    ASSERT_TRUE(Commands().GetCommand(QStringLiteral("xlive"), code));
    EXPECT_EQ(code.size(), 1);
}

// The caches' own life needs no database: these cases run once, not per back-end.
TEST(DataCacheLifecycle, MadeAndFreedWithTheRuntime)
{
    // The context hands out the caches that the runtime itself owns, so both must be the same
    // objects and not copies.
    TQyrRuntime runtime;
    EXPECT_EQ(runtime.Context().DataCache(), &runtime.DataCache());
    EXPECT_EQ(runtime.Context().CommandCache(), &runtime.CommandCache());
    EXPECT_EQ(runtime.DataCache().LookupInterval(), 3600);
    EXPECT_FALSE(runtime.DataCache().IsAdmin());
    // Without a data module a command is simply not found.
    QStringList code{QStringLiteral("x")};
    EXPECT_FALSE(runtime.CommandCache().GetCommand(QStringLiteral("job"), code));
    EXPECT_TRUE(code.isEmpty());
    EXPECT_FALSE(QyrVarRightIsAdmin(runtime.Context()));
}

// Lookup values go through the process's text expander, the program's
// interpreter: a server root named "dmMain" with every module.
TEST(DataCacheLifecycle, LookupValuesUseTheFunctionExpander)
{
    TQyrRuntime runtime;
    QyrRegisterVarModule(runtime.Context().Modules());
    QString text = QStringLiteral("a$UPPER(b)");
    // The text is changed in place. Without an expander the call must leave it untouched instead
    // of failing or emptying it.
    runtime.DataCache().ReplaceLookupValue(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("a$UPPER(b)"));   // no expander: as written
    runtime.StartTextExpander();
    ASSERT_EQ(QyrTextExpander(), runtime.TextExpander());
    TQyrInterpreter* inter = runtime.TextExpander()->Interpreter();
    EXPECT_EQ(inter->Name(), QStringLiteral("dmMain"));
    EXPECT_EQ(inter->InterType(), TQyrInterType::itSrvProc);
    EXPECT_EQ(inter->ModuleCount(), 10);
    // Positions count from 1: three characters from the second of abcdef are bcd. The brackets
    // show that text around the call is kept.
    QString value = QStringLiteral("[$COPY(abcdef,2,3)]");
    runtime.DataCache().ReplaceLookupValue(nullptr, value);
    EXPECT_EQ(value, QStringLiteral("[bcd]"));
}

TEST(DataCacheLifecycle, TheExpanderGoesWithTheRuntime)
{
    {
        // The inner block ends the runtime before the last check. The expander is reached through
        // a process-wide pointer, which would dangle if it were not reset together with its owner.
        TQyrRuntime runtime;
        runtime.StartTextExpander();
        EXPECT_NE(QyrTextExpander(), nullptr);
    }
    EXPECT_EQ(QyrTextExpander(), nullptr);
}
