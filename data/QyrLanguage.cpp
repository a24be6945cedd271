/*
 * One static record, made on first call, shared by reference.
 */
#include "data/QyrLanguage.h"

TQyrLanguage& QyrCurrentLanguage()
{
    static TQyrLanguage language;
    return language;
}
