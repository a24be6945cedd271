/*
 * Translates words through a list held in the shared state and switches the language that list is
 * loaded for. Lookups end in TranslateWord, which asks the list first and turns to the database
 * only for a word it does not hold, storing it there. A switch runs through ClassSetLanguage,
 * which must set the language id before LoadTranslations binds it and rebuilds the list. The
 * statements share one query name on the default connection, and a result is read out before the
 * next statement is prepared.
 */
#include "modules/trans/QyrTranslationModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "interp/QyrInterpreterModuleList.h"
#include "base/StringIniFile.h"

namespace {

const QString kQueryName = QStringLiteral("Translation");


bool IsZorv(const TQyrDbCon& ACon) { return ACon.QyrGen() == TQyrGeneration::bg303ZORV; }

// Adds the schema only on the generation IsZorv tests for, so "translate_word" becomes
// "velkor.translate_word" there. The result goes into the SQL text itself, so AName has to be a
// fixed table name.
QString Table(const TQyrDbCon& ACon, const char* AName)
{
    return (IsZorv(ACon) ? QStringLiteral("velkor.") : QString()) + QString::fromLatin1(AName);
}

// Raises instead of returning null, so callers can use the reference at once. TranslateWord avoids
// it and tests the connection itself, as a lookup without a database should just return the word.
TQyrDbCon& DefaultConnection(const TdataMain* AData)
{
    if (!AData || !AData->DefaultCon())
        throw EQyrError(QStringLiteral("not connected: no default connection"));
    return *AData->DefaultCon();
}

QString Text(const TQyrDataSet* ADs, const char* AField)
{
    // Null becomes an empty string, the form in which TranslateWord recognises a missing
    // translation.
    const QVariant v = ADs->Value(QString::fromLatin1(AField));
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

// ---------------------------------------------------------------------------

void TQyrTranslationList::Add(const QString& AWord, const QString& ATrans, const QString& ATrans2)
{
    const QString key = LowerCase(AWord);
    // The first entry wins, so adding cannot update a translation; the list has to be cleared
    // before a reload.
    if (FItems.contains(key))
        return;
    FItems.insert(key, TQyrTranslationObject{AWord, ATrans, ATrans2});
}

// Points into the hash: use the result before the next Add or Clear, which may move or remove the
// entry.
const TQyrTranslationObject* TQyrTranslationList::Find(const QString& AWord) const
{
    const auto it = FItems.constFind(LowerCase(AWord));
    return it == FItems.constEnd() ? nullptr : &it.value();
}

void QyrRegisterTranslationModule(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("trans"), [](TQyrModuleContext&) { return std::make_unique<TQyrTranslationModule>(); });
}

// ---------------------------------------------------------------------------

const TQyrTable<TQyrTranslationModule::TKeywordHandler>& TQyrTranslationModule::KeywordTable()
{
    // The two aliases have no handler of their own and name the entry that serves them.
    static const TQyrTable<TKeywordHandler> table = {
        {"#set_language", false, nullptr, &TQyrTranslationModule::KwSetLanguage},
        {"#setlanguage", false, "#set_language"},
        {"#language_set", false, "#set_language"},
    };
    return table;
}

void TQyrTranslationModule::KwSetLanguage()
{
    ClassSetLanguage(ParamStringReplaced(QStringLiteral("z"), QString()));
    // Runs after a failed switch as well, because ClassSetLanguage keeps its EQyrError to itself.
    if (FInter)
        FInter->ChangeLanguage();
}

const TQyrTable<TQyrTranslationModule::TFunctionHandler>& TQyrTranslationModule::FunctionTable()
{
    static const TQyrTable<TFunctionHandler> table = {
        {"$T", false, nullptr, &TQyrTranslationModule::FnT},
        {"$LANGUAGE", false, nullptr, &TQyrTranslationModule::FnLanguage},
    };
    return table;
}

QString TQyrTranslationModule::FnT(const QStringList& AParams)
{
    // value(0) yields an empty string for a missing parameter instead of reading beyond the list.
    return TranslateWord(AParams.value(0), QStringLiteral("datechg"));
}

QString TQyrTranslationModule::FnLanguage(const QStringList& AParams)
{
    return LowerCase(AParams.value(0)) == QLatin1String("id") ? Language().Id : Language().Name;
}

// ---------------------------------------------------------------------------

TQyrTranslationList& TQyrTranslationModule::Words() const
{
    return Context().Shared().Get<TQyrTranslationList>();
}

// Hands out a writable reference; ClassSetLanguage stores the new name and id through it.
TQyrLanguage& TQyrTranslationModule::Language() const
{
    if (TdataMain* data = Data())
        return data->Language();
    // Without a data module no language was ever set: an empty one of the process.
    return Context().Shared().Get<TQyrLanguage>();
}

const QString& TQyrTranslationModule::LanguageName() const { return Language().Name; }
const QString& TQyrTranslationModule::LanguageId() const { return Language().Id; }
const QString& TQyrTranslationModule::FallbackLanguageId() const { return Language().FallbackId; }

void TQyrTranslationModule::AddTranslation(const QString& AWord, const QString& ATrans, const QString& ATrans2)
{
    Words().Add(AWord, ATrans, ATrans2);
}

// The order matters: language first, then the word list that depends on its id, then the cache
// refresh. Without a connection the first step raises and nothing is changed.
void TQyrTranslationModule::ClassSetLanguage(const QString& ALanguage)
{
    try {
        TQyrDbCon& con = DefaultConnection(Data());
        QueryPrepare(&con, kQueryName,
                     QStringLiteral("select * from %1 where upper(name) = upper(:kname)")
                         .arg(Table(con, "translate_language")),
                     TQyrQueryType::qtMain, false)
            ->ParamAsString(QStringLiteral("kname"), ALanguage);
        TQyrDataSet* ds = QueryOpen(&con, kQueryName, true);
        if (ds->Active() && !ds->Eof()) {
            // The name is taken from the table, so it is stored in the table's spelling and not as
            // the script wrote it. A later error leaves the new name and id in place.
            Language().Name = Text(ds, "name");
            Language().Id = Text(ds, "translate_language_id");
            if (TStringIniFile* user = Data()->UserIni()) {
                user->WriteString(QStringLiteral("Language"), QStringLiteral("Language"), Language().Name);
                user->UpdateFile();
            }
        }
        LoadTranslations();
        if (TQyrDataCache* cache = Context().DataCache())
            cache->RefreshAll();
    } catch (const EQyrError&) {
        // The switch reports nothing: it stops where the error occurred.
    }
}

void TQyrTranslationModule::LoadTranslations()
{
    // Must come first, as Add would otherwise keep the entries of the previous language.
    Words().Clear();
    TQyrDbCon& con = DefaultConnection(Data());
    // The outer joins keep words without a translation in the result. They enter the list with
    // empty texts, which stops TranslateWord from inserting them again.
    const QString sql =
        QStringLiteral("select w.word, t1.translation as trans_1, t2.translation as trans_2 from  %1 w   "
                       "left outer join %2 t1     on t1.translate_word_id = w.translate_word_id     "
                       "and t1.translate_language_id = :k1   left outer join %2 t2     "
                       "on t2.translate_word_id = w.translate_word_id     and t2.translate_language_id = :k2 ")
            .arg(Table(con, "translate_word"), Table(con, "translate_translation"));
    TQyrParams* q = QueryPrepare(&con, kQueryName, sql, TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("k1"), Language().Id);
    q->ParamAsString(QStringLiteral("k2"), Language().FallbackId);
    TQyrDataSet* ds = QueryOpen(&con, kQueryName, true);
    if (!ds->Active())
        return;
    for (ds->First(); !ds->Eof(); ds->Next())
        AddTranslation(Text(ds, "word"), Text(ds, "trans_1"), Text(ds, "trans_2"));
}

// Looks in the list, then tries an insert, then checks whether the word was stored already. An
// unknown word comes back unchanged whatever the database answers.
QString TQyrTranslationModule::TranslateWord(const QString& AWord, const QString& AInsertDateParam)
{
    if (!FInter || !FInter->Context())
        return AWord;
    if (const TQyrTranslationObject* known = Words().Find(AWord)) {
        // With an empty FTrans and "house" in FTrans2 the result is "house"; with both empty it is
        // the word, and no statement is run.
        if (!known->FTrans.isEmpty())
            return known->FTrans;
        if (!known->FTrans2.isEmpty())
            return known->FTrans2;
        return AWord;
    }
    // An empty word is nothing a translator could work on.
    if (AWord.isEmpty() || !Data() || !Data()->DefaultCon())
        return AWord;
    TQyrDbCon& con = *Data()->DefaultCon();
    // AInsertDateParam is used twice, as the placeholder in the SQL and as the name bound below,
    // and both must agree. It becomes part of the statement, so it has to be a plain parameter
    // name.
    const bool inserted = con.RunTolerant([&] {
        TQyrParams* q = QueryPrepare(
            &con, kQueryName,
            QStringLiteral("insert into %1 (translate_word_id, word, datechg) values (:kid, :kword, :%2)")
                .arg(Table(con, "translate_word"), AInsertDateParam),
            TQyrQueryType::qtMain, false);
        q->ParamAsString(QStringLiteral("kid"), NewGuidId());
        q->ParamAsString(QStringLiteral("kword"), AWord);
        q->ParamAsDateTime(AInsertDateParam, QyrNow());
        QueryExecute(&con, kQueryName);
    });
    // A word that another run stored already is refused by the unique index;
    // it is known then, and asking again would only repeat the failure.
    bool known = inserted;
    // The count compares in lower case, like the list's keys, so a word stored in another case
    // also counts as known.
    if (!inserted) {
        con.RunTolerant([&] {
            TQyrParams* q = QueryPrepare(
                &con, kQueryName,
                QStringLiteral("select count(*) as cnt from %1 where lower(word) = lower(:kword)")
                    .arg(Table(con, "translate_word")),
                TQyrQueryType::qtMain, false);
            q->ParamAsString(QStringLiteral("kword"), AWord);
            TQyrDataSet* ds = QueryOpen(&con, kQueryName, true);
            // If the count fails too, known stays false and the word is left out of the list, so
            // the next request tries once more.
            known = ds->Active() && !ds->Eof() && ds->Value(0).toLongLong() > 0;
        });
    }
    // The empty translations only mark the word as seen: the next lookup finds it in the list and
    // leaves the database alone.
    if (known)
        AddTranslation(AWord, QString(), QString());
    return AWord;
}

QString TQyrTranslationModule::QyrTranslate(const QString& AKey)
{
    if (!AKey.startsWith(QLatin1String("$T(")))
        return AKey;
    // "$T(Haus)" has 8 characters: skipping 3 and taking 8 - 4 = 4 leaves "Haus".
    return TranslateWord(AKey.mid(3, AKey.size() - 4), QStringLiteral("kdatechg"));
}
