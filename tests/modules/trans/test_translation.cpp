// The "trans" module: language switch, $T, $LANGUAGE, QyrTranslate and the
// words that are met for the first time.

#include "tests/data/SysTablesFixture.h"

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "base/StringIniFile.h"
#include "data/QyrComboHelper.h"

using namespace qyrtest;

namespace {

class TransModule : public SysTables {
protected:
    void SetUp() override
    {
        SysTables::SetUp();
        if (IsSkipped())
            return;
        e->Exec(QStringLiteral("insert into translate_language (translate_language_id, name) values "
                               "('L1', 'English'), ('L2', 'Deutsch')"));
        e->Exec(QStringLiteral("insert into translate_word (translate_word_id, word) values ('W1', 'Haus'), "
                               "('W2', 'Baum')"));
        e->Exec(QStringLiteral("insert into translate_translation (translate_word_id, translate_language_id, "
                               "translation) values ('W1', 'L1', 'House'), ('W2', 'L1', ''), ('W1', 'L2', 'Haus')"));
        root = std::make_unique<TQyrInterpreter>(TQyrInterType::itSrvProc, &Runtime->Context());
        TQyrInterpreterModuleList::CreateModule(root.get());
        root->OnChangeLanguage = [this](TQyrCustomInterpreter*) { ++changes; };
    }
    void TearDown() override
    {
        root.reset();
        SysTables::TearDown();
    }
    QString F(const QString& AText) { return root->ReplaceFunctions(AText); }
    TQyrTranslationModule& Trans() { return *dynamic_cast<TQyrTranslationModule*>(root->GetModule(QStringLiteral("trans"))); }
    TQyrTranslationList& List() { return Runtime->Context().Shared().Get<TQyrTranslationList>(); }
    int Words(const QString& AWord)
    {
        return e->Count(QStringLiteral("translate_word where lower(word) = '%1'").arg(AWord.toLower()));
    }

    std::unique_ptr<TQyrInterpreter> root;
    int changes = 0;
};

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(TransModule);

TEST_P(TransModule, LanguageSwitchAndWords)
{
    // Before any switch the list is empty: a known word is still "new" here,
    // its insert is refused by the unique word and the word comes back.
    EXPECT_EQ(F(QStringLiteral("$T(Haus)")), QStringLiteral("Haus"));
    EXPECT_EQ(Words(QStringLiteral("haus")), 1);
    // Stored already, so it is known from now on and not offered again.
    EXPECT_NE(List().Find(QStringLiteral("HAUS")), nullptr);
    EXPECT_EQ(F(QStringLiteral("$LANGUAGE(id)")), QString());

    root->ExecuteCode({QStringLiteral("#set_language z=$LANGUAGE()english")});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(F(QStringLiteral("$LANGUAGE(ID)")), QStringLiteral("L1"));
    EXPECT_EQ(F(QStringLiteral("$LANGUAGE(x)|$LANGUAGE()")), QStringLiteral("English|English"));
    TStringIniFile user(e->dm->UserIni()->FileName());
    EXPECT_EQ(user.ReadString(QStringLiteral("Language"), QStringLiteral("Language"), QString()),
              QStringLiteral("English"));

    EXPECT_EQ(F(QStringLiteral("$T(Haus) $T(HAUS) $T(Baum)")), QStringLiteral("House House Baum"));
    EXPECT_EQ(Trans().QyrTranslate(QStringLiteral("$T(haus)")), QStringLiteral("House"));
    EXPECT_EQ(Trans().QyrTranslate(QStringLiteral("Haus")), QStringLiteral("Haus"));

    // A new word: inserted once, given back as written in each call.
    EXPECT_EQ(F(QStringLiteral("$T(Garten)")), QStringLiteral("Garten"));
    EXPECT_EQ(F(QStringLiteral("$T(GARTEN)")), QStringLiteral("GARTEN"));
    EXPECT_EQ(Trans().QyrTranslate(QStringLiteral("$T(garten)")), QStringLiteral("garten"));
    EXPECT_EQ(Words(QStringLiteral("garten")), 1);
    EXPECT_EQ(Trans().QyrTranslate(QStringLiteral("$T(Tor)")), QStringLiteral("Tor"));
    EXPECT_EQ(Words(QStringLiteral("tor")), 1);
    EXPECT_FALSE(e->IsNull(QStringLiteral("select datechg from translate_word where word = 'Tor'")));

    // The fallback translation, then the word itself.
    Trans().AddTranslation(QStringLiteral("Dach"), QString(), QStringLiteral("Roof"));
    Trans().AddTranslation(QStringLiteral("dach"), QStringLiteral("ignored"), QString());
    EXPECT_EQ(F(QStringLiteral("$T(dach)")), QStringLiteral("Roof"));

    // An unknown language keeps the old one but reloads the list and still
    // tells the root.
    e->Exec(QStringLiteral("insert into translate_translation (translate_word_id, translate_language_id, "
                           "translation) values ('W2', 'L2', 'Baum!')"));
    e->Exec(QStringLiteral("update translate_translation set translation = 'Tree' where translate_word_id = 'W2' "
                           "and translate_language_id = 'L1'"));
    root->ExecuteCode({QStringLiteral("#setlanguage z=Klingon")});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Trans().LanguageName(), QStringLiteral("English"));
    EXPECT_EQ(F(QStringLiteral("$T(Baum)")), QStringLiteral("Tree"));
    EXPECT_EQ(F(QStringLiteral("$T(Dach)")), QStringLiteral("Dach"));   // gone with the reload

    root->ExecuteCode({QStringLiteral("#language_set z=DEUTSCH")});
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(F(QStringLiteral("$LANGUAGE(name) $T(Baum)")), QStringLiteral("Deutsch Baum!"));
}

TEST_P(TransModule, NewWordsInsertedOnceAcrossRuns)
{
    EXPECT_EQ(F(QStringLiteral("$T(Fenster)")), QStringLiteral("Fenster"));
    EXPECT_EQ(Words(QStringLiteral("fenster")), 1);

    // A second run starts with an empty list; its insert fails on the unique
    // word and is ignored, also inside a transaction, which stays usable.
    List().Clear();
    e->Con().StartTransaction();
    EXPECT_EQ(F(QStringLiteral("$T(fenster)")), QStringLiteral("fenster"));
    EXPECT_EQ(Trans().QyrTranslate(QStringLiteral("$T(FENSTER)")), QStringLiteral("FENSTER"));
    EXPECT_EQ(F(QStringLiteral("$T(Tür)")), QStringLiteral("Tür"));
    e->Con().Commit();
    EXPECT_EQ(Words(QStringLiteral("fenster")), 1);
    EXPECT_EQ(Words(QStringLiteral("tür")), 1);

    // An empty word is not stored; a root without the program's context
    // stores nothing.
    EXPECT_EQ(F(QStringLiteral("[$T()]")), QStringLiteral("[]"));
    TQyrInterpreter bare(TQyrInterType::itSrvProc);
    bare.RegisterModule(QStringLiteral("trans"), std::make_unique<TQyrTranslationModule>());
    EXPECT_EQ(bare.ReplaceFunctions(QStringLiteral("$T(Dach)")), QStringLiteral("Dach"));
    EXPECT_EQ(Words(QStringLiteral("dach")), 0);
    EXPECT_EQ(e->Count(QStringLiteral("translate_word")), 4);
}

TEST_P(TransModule, LookupListsFollowTheLanguage)
{
    e->Exec(QStringLiteral("insert into data_list (data_list_id, name) values ('DL', 'colors')"));
    e->Exec(QStringLiteral("insert into data_list_item (data_list_item_id, data_list_id, ckey, cvalue, csort) "
                           "values ('I1', 'DL', 'r', 'Rot', 1), ('I2', 'DL', 'g', 'Grün', 2)"));
    e->Exec(QStringLiteral("insert into translate_list_item (data_list_item_id, translate_language_id, cvalue) "
                           "values ('I1', 'L1', 'Red')"));
    TQyrComboHelper* colors = Cache().GetLookup(QStringLiteral("colors"));
    EXPECT_EQ(colors->Captions(), (QStringList{QStringLiteral("Rot"), QStringLiteral("Grün")}));
    root->ExecuteCode({QStringLiteral("#set_language z=English")});
    EXPECT_EQ(colors->Captions(), (QStringList{QStringLiteral("Red"), QStringLiteral("Grün")}));
}
