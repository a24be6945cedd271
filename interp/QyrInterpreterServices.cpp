/*
 * Hands out one process-wide services object, built on the first call.
 */
#include "interp/QyrInterpreterServices.h"

TQyrInterpreterServices& QyrInterpreterServices()
{
    static TQyrInterpreterServices services;
    return services;
}
