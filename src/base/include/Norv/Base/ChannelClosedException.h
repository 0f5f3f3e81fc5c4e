#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Base {

// A write to a completed channel, or a read from one that is completed and drained.
class ChannelClosedException : public InvalidOperationException {
public:
    ChannelClosedException() : InvalidOperationException("The channel has been closed.") {}
    using InvalidOperationException::InvalidOperationException;
};

} // namespace Norv::Base
