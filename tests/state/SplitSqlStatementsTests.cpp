/*
 * Feeds small scripts to StateMigrationRunner::SplitSqlStatements and compares the pieces with an
 * expected list. The cases fix a split by text, not by SQL grammar: lines that begin with two
 * dashes after optional blanks go away, semicolons end a piece, outer white space is trimmed and
 * empty pieces are skipped.
 */
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::State::StateMigrationRunner;
using Strings = std::vector<std::string>;

TEST(SplitSqlStatements, Cases) {
    struct Case {
        const char* name;
        // Line breaks are written as escapes, so the source file's own line endings cannot alter a
        // case.
        std::string sql;
        Strings expected;
    };
    const Case cases[] = {
        {"comment holding a semicolon, one statement, blank lines",
         "-- first; comment\nCREATE TABLE t (x);\n\n\n", {"CREATE TABLE t (x)"}},
        {"indented comment lines are dropped", "  \t-- note; here\nSELECT 1;\n    --; more\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"a trailing comment stays inside its statement", "SELECT 1 -- tail\n;", {"SELECT 1 -- tail"}},
        {"carriage returns and spaces are trimmed", "SELECT 1;\r\n  SELECT 2 ;\r\n", {"SELECT 1", "SELECT 2"}},
        {"multi-line statement keeps its inner line feeds", "ALTER TABLE t\n  ADD COLUMN y TEXT;", {"ALTER TABLE t\n  ADD COLUMN y TEXT"}},
        {"empty statements between semicolons are skipped", ";;SELECT 1;; ;", {"SELECT 1"}},
        {"last statement without semicolon", "SELECT 1;SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"single-character lines are kept", "SELECT\n1\n;", {"SELECT\n1"}},
        {"a lone dash line is kept", "SELECT 3\n-\n1;", {"SELECT 3\n-\n1"}},
        {"only comments", "-- a\n-- b;\n", {}},
        {"empty text", "", {}},
        // A ';' inside a literal cuts the statement: scripts must not hold one.
        {"semicolon inside a literal cuts", "SELECT 'a;b';", {"SELECT 'a", "b'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists checks count, order and exact text, without the closing semicolon.
        EXPECT_EQ(StateMigrationRunner::SplitSqlStatements(c.sql), c.expected);
    }
}

} // namespace
