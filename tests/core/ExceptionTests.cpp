/*
 * Checks how the exception types relate and what they carry. Each sample is thrown through
 * handlers of several types to see which ones match, so a change of base class shows up as a
 * changed flag. Other tests check that the message and the inner cause survive, and that a
 * transition error keeps its state and trigger as typed values as well as names. The local enums
 * stand in for a state machine's own.
 */
#include "Norv/Vorerev/Core/InvalidStateTransitionException.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <stdexcept>
#include <string>

namespace LocalMachine {

enum class Phase { Idle = 0, Closed = 1 };
enum class Move { BeginClosing = 0, Reopen = 1 };

inline constexpr auto PhaseNames = Norv::Vorerev::Core::MakeEnumNames<Phase>({{Phase::Idle, "Idle"}, {Phase::Closed, "Closed"}});
inline constexpr auto MoveNames =
    Norv::Vorerev::Core::MakeEnumNames<Move>({{Move::BeginClosing, "BeginClosing"}, {Move::Reopen, "Reopen"}});
// Gives Phase its names through an overload chosen by type; the exception's message relies on it
// to print "Closed" instead of a number.
constexpr const auto& NameTable(Phase) noexcept { return PhaseNames; }
constexpr const auto& NameTable(Move) noexcept { return MoveNames; }

} // namespace LocalMachine

namespace {

using namespace Norv::Vorerev::Core;

// Which handler types catch a thrown exception.
struct Catches {
    bool Norv = false;
    bool State = false;
    bool MigrationFailed = false;
    bool SchemaTooNew = false;
    bool Platform = false;
};

// Calls the thrower once per handler type, because in a single chain only the first matching
// handler would run and hide the others.
Catches Classify(const std::function<void()>& thrower) {
    Catches caught;
    // Has no catch-all, so an exception outside the NorvException family escapes and fails the
    // test. The later blocks swallow what they do not match.
    try { thrower(); } catch (const NorvException&) { caught.Norv = true; }
    try { thrower(); } catch (const StateException&) { caught.State = true; } catch (...) {}
    try { thrower(); } catch (const StateMigrationFailedException&) { caught.MigrationFailed = true; } catch (...) {}
    try { thrower(); } catch (const StateSchemaTooNewException&) { caught.SchemaTooNew = true; } catch (...) {}
    try { thrower(); } catch (const PlatformException&) { caught.Platform = true; } catch (...) {}
    return caught;
}

TEST(ExceptionTests, HandlersOfABaseTypeCatchTheDerivedOnes) {
    struct Case {
        const char* Name;
        std::function<void()> Thrower;
        Catches Expected;
    };
    // Flags follow the field order of Catches: Norv, State, MigrationFailed, SchemaTooNew,
    // Platform. "Schema too new" sets the first four, because it is also a failed migration and
    // therefore a state error. "Invalid transition" sets just the first, so a StateException
    // handler does not catch it.
    const Case cases[] = {
        {"platform", [] { throw PlatformException("p"); }, {true, false, false, false, true}},
        {"state", [] { throw StateException("s"); }, {true, true, false, false, false}},
        {"migration failed", [] { throw StateMigrationFailedException("m", nullptr); }, {true, true, true, false, false}},
        {"schema too new", [] { throw StateSchemaTooNewException("n"); }, {true, true, true, true, false}},
        {"invalid transition",
         [] { throw InvalidStateTransitionException(LocalMachine::Phase::Closed, LocalMachine::Move::BeginClosing); },
         {true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Catches caught = Classify(c.Thrower);
        EXPECT_EQ(caught.Norv, c.Expected.Norv);
        EXPECT_EQ(caught.State, c.Expected.State);
        EXPECT_EQ(caught.MigrationFailed, c.Expected.MigrationFailed);
        EXPECT_EQ(caught.SchemaTooNew, c.Expected.SchemaTooNew);
        EXPECT_EQ(caught.Platform, c.Expected.Platform);
        // Every one of them is also a base exception and a standard one.
        EXPECT_THROW(c.Thrower(), Norv::Base::Exception);
        EXPECT_THROW(c.Thrower(), std::exception);
    }
}

TEST(ExceptionTests, MessageAndInnerCauseAreKept) {
    const auto cause = std::make_exception_ptr(std::runtime_error("socket reset"));
    const PlatformException withCause("MT4 connection failed.", cause);
    EXPECT_EQ(withCause.Message(), "MT4 connection failed.");
    EXPECT_STREQ(withCause.what(), "MT4 connection failed.");
    // Stops here if there is no cause, because rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(withCause.InnerException());
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it brings back the
        // runtime_error and its text.
        std::rethrow_exception(withCause.InnerException());
    } catch (const std::runtime_error& inner) {
        EXPECT_STREQ(inner.what(), "socket reset");
    }
    EXPECT_FALSE(PlatformException("no cause").InnerException());

    const StateMigrationFailedException migration("Migration to schema 9 failed.", cause);
    // Equal pointers refer to the same exception object, so the cause was passed on and not
    // replaced.
    EXPECT_EQ(migration.InnerException(), cause);
    EXPECT_FALSE(StateSchemaTooNewException("too new").InnerException());
}

TEST(ExceptionTests, InvalidTransitionNamesBothValuesByMemberName) {
    const InvalidStateTransitionException failure(LocalMachine::Phase::Closed, LocalMachine::Move::BeginClosing);
    EXPECT_EQ(failure.Message(), "No transition declared from state 'Closed' on trigger 'BeginClosing'.");
    EXPECT_EQ(failure.FromName(), "Closed");
    EXPECT_EQ(failure.TriggerName(), "BeginClosing");
    // The caller names the enum type to get the value back, since the exception class itself is
    // not tied to one state machine.
    EXPECT_EQ(failure.From<LocalMachine::Phase>(), LocalMachine::Phase::Closed);
    EXPECT_EQ(failure.Trigger<LocalMachine::Move>(), LocalMachine::Move::BeginClosing);
    // The values keep their own enumerations.
    EXPECT_THROW((void)failure.From<LocalMachine::Move>(), std::bad_any_cast);

    // A value outside the declared members prints as its number.
    const InvalidStateTransitionException odd(static_cast<LocalMachine::Phase>(7), LocalMachine::Move::Reopen);
    EXPECT_EQ(odd.Message(), "No transition declared from state '7' on trigger 'Reopen'.");
}

} // namespace
