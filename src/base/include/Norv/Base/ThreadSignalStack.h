#pragma once

namespace Norv::Base {

// Gives the calling thread its own alternate signal stack for as long as it lives, so a fatal
// signal handler installed with SA_ONSTACK still runs when this thread's stack has run out (a
// stack overflow). Every thread the program starts calls it first thing in its body; a second
// call on the same thread, or a thread that already has one, keeps what it has. Never throws;
// without memory for the stack the thread runs on as before.
void SetThreadSignalStack() noexcept;

} // namespace Norv::Base
