/*
 * Ties the permit to an object's lifetime: Gate, as a friend, builds a filled lease through the
 * private constructor, and moving hands the permit on.
 */
#pragma once

namespace Norv::Base {

class Gate;

// Ownership of a Gate's permit; releases it on destruction. Move-only.
class GateLease {
public:
    GateLease() noexcept = default;
    // Emptying the source keeps one lease per permit, so the permit is not given back twice.
    GateLease(GateLease&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
    GateLease& operator=(GateLease&& other) noexcept;
    GateLease(const GateLease&) = delete;
    GateLease& operator=(const GateLease&) = delete;
    ~GateLease() { Release(); }

    // Idempotent.
    void Release() noexcept;
    bool OwnsPermit() const noexcept { return m_gate != nullptr; }
    explicit operator bool() const noexcept { return OwnsPermit(); }

private:
    friend class Gate;
    explicit GateLease(Gate* gate) noexcept : m_gate(gate) {}

    Gate* m_gate = nullptr;
};

} // namespace Norv::Base
