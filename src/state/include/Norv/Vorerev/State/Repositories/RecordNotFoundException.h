#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Vorerev::State::Repositories {

// A write of a row that must already be stored met no row: the write changed nothing, so the
// caller's picture of the ledger is not the ledger's. A store refuses it every time.
class RecordNotFoundException : public Norv::Base::InvalidOperationException {
public:
    using Norv::Base::InvalidOperationException::InvalidOperationException;
};

} // namespace Norv::Vorerev::State::Repositories
