#include "interp/QyrInterpreterServices.h"

TQyrInterpreterServices& QyrInterpreterServices()
{
    static TQyrInterpreterServices services;
    return services;
}

TQyrInterType QyrProcessInterType()
{
    const auto& f = QyrInterpreterServices().ProcessInterType;
    return f ? f() : TQyrInterType::itClient;
}
