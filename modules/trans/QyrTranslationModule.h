#pragma once
// The script module "trans" and the process-wide word list: every known word
// with its translation into the current language and into the fallback
// language, loaded from the translation tables of the default connection of
// the data module. A word met for the first time is inserted into the table
// of words, so that translators find it there.
//
// The word list is the TQyrTranslationList of the module context's shared
// state; the current language is the data module's. Main thread only.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TdataMain;
struct TQyrLanguage;

class TQyrTranslationObject
{
public:
    QString FWord;     // as first added
    QString FTrans;    // current language
    QString FTrans2;   // fallback language
};

// The word list: words compared without regard to case. Adding a word that
// is present keeps the existing entry.
class TQyrTranslationList
{
public:
    void Add(const QString& AWord, const QString& ATrans, const QString& ATrans2);
    const TQyrTranslationObject* Find(const QString& AWord) const;
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    QHash<QString, TQyrTranslationObject> FItems;   // lower-case word
};

// Installs the factory of "trans" in the module list.
void QyrRegisterTranslationModule(TQyrInterpreterModuleList& AList);

class TQyrTranslationModule : public TQyrTableModule<TQyrTranslationModule>
{
    friend class TQyrTableModule<TQyrTranslationModule>;

public:
    // "#set_language", "#setlanguage", "#language_set" (exact): ClassSetLanguage
    // of z (functions replaced), then the root's ChangeLanguage.
    // $T(word): the translation of the word; $LANGUAGE(x): the current
    // language's id for x = "id" (any case), else its name.

    // --- operations on the program's word list and language ----------------------
    // Switches to the language named ALanguage (query "Translation", names
    // compared in upper case): stores its name and id and the per-user key
    // [Language] Language, reloads the word list (also when the name is
    // unknown) and refreshes the data cache. Any error ends it silently there.
    void ClassSetLanguage(const QString& ALanguage);
    // "$T(word)" → the translation of word (the last character is taken as
    // the closing bracket); any other text unchanged.
    QString QyrTranslate(const QString& AKey);
    void AddTranslation(const QString& AWord, const QString& ATrans, const QString& ATrans2);
    // Reloads the word list for the current and the fallback language. Raises
    // database errors.
    void LoadTranslations();

    // The word's translation: the current language's, else the fallback's,
    // else AWord itself. An unknown word is inserted into the table of words
    // (a failed insert is ignored, on PostgreSQL within a savepoint) and, once
    // inserted or found stored already, added to the list with empty
    // translations; after any other failure the next request tries again. AInsertDateParam is
    // the insert's date parameter name.
    QString TranslateWord(const QString& AWord, const QString& AInsertDateParam);

    const QString& LanguageName() const;
    const QString& LanguageId() const;
    // Empty: nothing in the system sets it; bound wherever the fallback is asked for.
    const QString& FallbackLanguageId() const;

private:
    using TKeywordHandler = void (TQyrTranslationModule::*)();
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    void KwSetLanguage();
    using TFunctionHandler = QString (TQyrTranslationModule::*)(const QStringList& AParams);
    static const TQyrTable<TFunctionHandler>& FunctionTable();
    QString FnT(const QStringList& AParams);
    QString FnLanguage(const QStringList& AParams);
    TQyrTranslationList& Words() const;
    // The data module's language (an empty one without a data module).
    TQyrLanguage& Language() const;
};
