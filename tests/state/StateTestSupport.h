#pragma once

#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/State/EmbeddedMigrationScripts.h"
#include "Norv/Vorerev/State/IMigrationScriptSource.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Norv::Vorerev::State::Testing {

inline const std::string Prefix = "Norv.Vorerev.State.Migrations.";

// The check and copy that follow an opening, held until the test lets them run: what an
// opening does before them, and what operations do while they wait.
class OpeningCheckDoor {
public:
    std::function<void(StateOpeningCheck)> Runner() {
        return [this](StateOpeningCheck job) {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        };
    }
    std::size_t Waiting() const {
        std::lock_guard lock(m_mutex);
        return m_jobs.size();
    }
    // Runs what waits, in order; `stopped` runs each as a database going away would stop it.
    void RunAll(bool stopped = false) {
        std::vector<StateOpeningCheck> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs) {
            std::stop_source source;
            if (stopped) source.request_stop();
            job(source.get_token());
        }
    }

private:
    mutable std::mutex m_mutex;
    std::vector<StateOpeningCheck> m_jobs;
};

// The compiled-in scripts, with some replaced, made unreadable (none) or removed.
class EditableScripts final : public IMigrationScriptSource {
public:
    EditableScripts() {
        auto embedded = EmbeddedMigrationScripts::Instance();
        for (const auto& name : embedded->ResourceNames()) m_scripts[name] = embedded->Open(name);
    }

    void Replace(const std::string& fileName, std::optional<std::string> text) {
        std::lock_guard lock(m_mutex);
        m_scripts[Prefix + fileName] = std::move(text);
    }
    void Remove(const std::string& fileName) {
        std::lock_guard lock(m_mutex);
        m_scripts.erase(Prefix + fileName);
    }
    // Called (outside the lock) before a resource is opened.
    void OnOpen(std::function<void(std::string_view)> hook) {
        std::lock_guard lock(m_mutex);
        m_onOpen = std::move(hook);
    }
    int Opens(const std::string& fileName) const {
        std::lock_guard lock(m_mutex);
        auto it = m_opens.find(Prefix + fileName);
        return it == m_opens.end() ? 0 : it->second;
    }

    std::vector<std::string> ResourceNames() const override {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        for (const auto& [name, text] : m_scripts) names.push_back(name);
        return names;
    }
    std::optional<std::string> Open(std::string_view resourceName) const override {
        std::function<void(std::string_view)> hook;
        {
            std::lock_guard lock(m_mutex);
            ++m_opens[std::string(resourceName)];
            hook = m_onOpen;
        }
        if (hook) hook(resourceName);
        std::lock_guard lock(m_mutex);
        auto it = m_scripts.find(std::string(resourceName));
        return it == m_scripts.end() ? std::nullopt : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::optional<std::string>> m_scripts;
    mutable std::map<std::string, int> m_opens;
    std::function<void(std::string_view)> m_onOpen;
};

inline std::string EmbeddedScript(const std::string& fileName) {
    return EmbeddedMigrationScripts::Instance()->Open(Prefix + fileName).value();
}

// Runs the compiled-in scripts 1..upTo whole, as the runner does for the plain ones.
inline void MigrateTo(Norv::Sqlite::Connection& db, int upTo) {
    static const char* files[] = {"V001_initial.sql",           "V002_account_name.sql",
                                  "V003_account_server_address.sql", "V004_strategy_v2_create.sql",
                                  "V005_strategy_v2_drop_legacy.sql", "V006_equity_history.sql",
                                  "V007_orders_economics.sql",  "V008_account_server_addresses.sql"};
    for (int i = 0; i < upTo && i < 8; ++i) db.Execute(EmbeddedScript(files[i]));
}

inline std::int64_t Scalar(Norv::Sqlite::Connection& db, const std::string& sql) {
    return db.ExecuteScalarInt64(sql).value_or(-1);
}

inline std::set<std::string> Names(Norv::Sqlite::Connection& db, const std::string& type) {
    Norv::Sqlite::Statement s(db, "SELECT name FROM sqlite_master WHERE type = $type AND name NOT LIKE 'sqlite_%';");
    s.Bind("type", type);
    std::set<std::string> names;
    while (s.Step()) names.insert(s.GetString(0));
    return names;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned Mode(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777U;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A VFS over the default one that fails every write with a chosen code while armed; made the
// default VFS for its lifetime so that code under test picks it up unchanged.
class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    void FailWrites(int code) { s_writeFault.store(code); }
    void Heal() { s_writeFault.store(0); }
    int FailedWrites() const { return s_failedWrites.load(); }

    static std::atomic<int> s_writeFault;
    static std::atomic<int> s_failedWrites;
};

} // namespace Norv::Vorerev::State::Testing
