/*
 * Prints an account snapshot as record text: ToString feeds its fields, one by one in fixed order,
 * to a RecordPrinter named "AccountAggregate".
 */
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregate.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::App::Services {

std::string AccountAggregate::ToString() const {
    return Core::RecordPrinter("AccountAggregate")
        .Add("Id", Id)
        .Add("Info", Info)
        .Add("Conn", Conn)
        .Add("PingMs", PingMs)
        .Add("LastUpdateAt", LastUpdateAt)
        .Finish();
}

} // namespace Norv::Vorerev::App::Services
