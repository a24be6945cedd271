#pragma once
// The process's current language: its name and id, and the id of the fallback
// language, as the "trans" module set them last. Lookup lists bind the ids;
// the translation module is the only writer. Main thread only.

#include <QString>

struct TQyrLanguage
{
    QString Name;
    QString Id;
    QString FallbackId;   // empty: nothing in the system sets it yet
};

TQyrLanguage& QyrCurrentLanguage();
