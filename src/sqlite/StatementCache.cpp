#include "Norv/Sqlite/StatementCache.h"

#include <sqlite3.h>

namespace Norv::Sqlite {

StatementCache::~StatementCache() { Close(); }

sqlite3_stmt* StatementCache::Take(std::string_view sql) noexcept {
    auto it = m_idle.find(sql);
    if (it == m_idle.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    m_idle.erase(it);
    return stmt;
}

void StatementCache::Give(std::string sql, sqlite3_stmt* stmt) noexcept {
    if (!stmt) return;
    // Reset first: a statement left mid-read would hold its read transaction open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_closed || m_idle.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    // Full: one idle statement makes room, so a text used now is kept over an old one.
    if (m_idle.size() >= Capacity) {
        auto victim = m_idle.begin();
        sqlite3_finalize(victim->second);
        m_idle.erase(victim);
    }
    try {
        m_idle.emplace(std::move(sql), stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
    }
}

void StatementCache::Close() noexcept {
    m_closed = true;
    for (auto& [sql, stmt] : m_idle) sqlite3_finalize(stmt);
    m_idle.clear();
}

} // namespace Norv::Sqlite
