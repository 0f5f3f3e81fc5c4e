#pragma once

#include "Norv/Base/EventId.h"

namespace Norv::Vorerev::Credentials {

// Log events of the data protector: which key store is in use, once per run.
struct DataProtectorLogEvents {
    static Norv::Base::EventId KeyInKeyStore() { return {1, "LogKeyInKeyStore"}; }
    static Norv::Base::EventId KeyMovedToKeyStore() { return {2, "LogKeyMovedToKeyStore"}; }
    static Norv::Base::EventId KeyFileInUse() { return {3, "LogKeyFileInUse"}; }
    static Norv::Base::EventId KeyUnavailable() { return {4, "LogKeyUnavailable"}; }
    static Norv::Base::EventId KeyFileNotRemoved() { return {5, "LogKeyFileNotRemoved"}; }
    static Norv::Base::EventId KeyFileDamaged() { return {6, "LogKeyFileDamaged"}; }
};

} // namespace Norv::Vorerev::Credentials
