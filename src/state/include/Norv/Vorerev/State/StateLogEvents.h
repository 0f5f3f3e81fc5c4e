/*
 * Gives the state database's log events their numbers and names in one place. Each function builds
 * a fresh EventId from constants, so there is no shared state and no order of calls to keep.
 */
#pragma once

#include "Norv/Base/EventId.h"

namespace Norv::Vorerev::State {

// Log events of the state database.
struct StateLogEvents {
    static Norv::Base::EventId StartupBackupSkipped() { return {1, "LogStartupBackupSkipped"}; }
    static Norv::Base::EventId V009MigrationRolledBack() { return {2, "LogV009MigrationRolledBack"}; }
    static Norv::Base::EventId V009RollbackFailed() { return {3, "LogV009RollbackFailed"}; }
    // The other events run from 1 to 13 in order of declaration; this one stands outside that run
    // with 0, so the next unused number is 14.
    static Norv::Base::EventId RecoveryStarted() { return {0, ""}; }
    static Norv::Base::EventId RecoveryEnded() { return {4, "LogRecoveryEnded"}; }
    static Norv::Base::EventId V010MigrationRolledBack() { return {5, "LogV010MigrationRolledBack"}; }
    static Norv::Base::EventId V010RollbackFailed() { return {6, "LogV010RollbackFailed"}; }
    static Norv::Base::EventId ReissuedTicketStored() { return {7, "LogReissuedTicketStored"}; }
    static Norv::Base::EventId CheckpointFailed() { return {8, "LogCheckpointFailed"}; }
    static Norv::Base::EventId DamageFoundInUse() { return {9, "LogDamageFoundInUse"}; }
    static Norv::Base::EventId OpeningCheckFailed() { return {10, "LogOpeningCheckFailed"}; }
    static Norv::Base::EventId StorageShortfall() { return {11, "LogStorageShortfall"}; }
    // Paired with the event below, as V009 has 2 and 3 and V010 has 5 and 6.
    static Norv::Base::EventId V011MigrationRolledBack() { return {12, "LogV011MigrationRolledBack"}; }
    static Norv::Base::EventId V011RollbackFailed() { return {13, "LogV011RollbackFailed"}; }
};

} // namespace Norv::Vorerev::State
