#pragma once

// Reading the protocol's records into the library's types (client side).

#include "VorerevAPI/MT4Server/ConGroupSec.h"
#include "VorerevAPI/MT4Server/Order.h"
#include "VorerevAPI/MT4Server/Protocol.h"
#include "VorerevAPI/MT4Server/SymbolInfo.h"

namespace VorerevAPI::MT4Server::Wire {

Order ReadOrder(const Protocol::Json& json);
SymbolInfo ReadSymbol(const Protocol::Json& json);
ConGroupSec ReadGroupSec(const Protocol::Json& json);

} // namespace VorerevAPI::MT4Server::Wire
