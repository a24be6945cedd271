/*
 * Keeps one pointer for the whole process and hands it out by reference, so that assigning to the
 * call's result installs or clears the database.
 */
#include "sql/QyrDatabase.h"

IQyrDatabase*& QyrDefaultDatabase()
{
    static IQyrDatabase* database = nullptr;
    return database;
}
