#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ServiceDescriptor.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace Norv::Base {

class ServiceProvider;

// Registrations of the service container. Modules contribute with add-if-absent (TryAdd*)
// so that the composition root can put its own choice in place first or replace one after.
// Factories take the provider and return std::shared_ptr of the service type or a type
// derived from it. Several registrations of one type may exist: GetService returns the
// last, GetServices all of them in order.
class ServiceCollection {
public:
    template<class T>
    static CreatedService Erase(std::shared_ptr<T> object) {
        CreatedService created;
        if (!object) {
            return created;
        }
        if constexpr (std::is_polymorphic_v<T>) {
            created.Identity = dynamic_cast<const void*>(object.get());
            created.Disposable = dynamic_cast<IDisposable*>(object.get());
        } else {
            created.Identity = object.get();
        }
        created.Object = std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(object));
        return created;
    }

    // Singletons: created on first resolution, once, owned by the provider.
    template<class T, class F>
    ServiceCollection& AddSingleton(F factory) {
        m_descriptors.push_back(Make<T>(ServiceLifetime::Singleton, std::move(factory)));
        return *this;
    }
    template<class T, class F>
    bool TryAddSingleton(F factory) {
        if (Contains<T>()) {
            return false;
        }
        AddSingleton<T>(std::move(factory));
        return true;
    }

    // An object made elsewhere; resolved as a singleton but never disposed by the provider.
    template<class T>
    ServiceCollection& AddSingletonInstance(std::shared_ptr<T> instance) {
        ServiceDescriptor descriptor{std::type_index(typeid(T)), ServiceLifetime::Singleton, {}, Erase<T>(std::move(instance))};
        m_descriptors.push_back(std::move(descriptor));
        return *this;
    }
    template<class T>
    bool TryAddSingletonInstance(std::shared_ptr<T> instance) {
        if (Contains<T>()) {
            return false;
        }
        AddSingletonInstance<T>(std::move(instance));
        return true;
    }

    // Transients: a new object per resolution, owned by the caller.
    template<class T, class F>
    ServiceCollection& AddTransient(F factory) {
        m_descriptors.push_back(Make<T>(ServiceLifetime::Transient, std::move(factory)));
        return *this;
    }
    template<class T, class F>
    bool TryAddTransient(F factory) {
        if (Contains<T>()) {
            return false;
        }
        AddTransient<T>(std::move(factory));
        return true;
    }

    // TAlias resolves to the same object as TService (one object under two interfaces); the
    // object is owned and disposed once.
    template<class TAlias, class TService>
    ServiceCollection& AddAlias();
    template<class TAlias, class TService>
    bool TryAddAlias() {
        if (Contains<TAlias>()) {
            return false;
        }
        AddAlias<TAlias, TService>();
        return true;
    }

    // Removes every registration of T; returns how many there were.
    template<class T>
    std::size_t RemoveAll() {
        const std::type_index type(typeid(T));
        const auto before = m_descriptors.size();
        m_descriptors.erase(std::remove_if(m_descriptors.begin(), m_descriptors.end(),
                                           [&](const ServiceDescriptor& d) { return d.ServiceType == type; }),
                            m_descriptors.end());
        return before - m_descriptors.size();
    }

    // Every other registration of T gives way to this singleton.
    template<class T, class F>
    ServiceCollection& ReplaceSingleton(F factory) {
        RemoveAll<T>();
        return AddSingleton<T>(std::move(factory));
    }

    template<class T>
    bool Contains() const {
        const std::type_index type(typeid(T));
        return std::any_of(m_descriptors.begin(), m_descriptors.end(),
                           [&](const ServiceDescriptor& d) { return d.ServiceType == type; });
    }

    std::size_t Count() const noexcept { return m_descriptors.size(); }
    const std::vector<ServiceDescriptor>& Descriptors() const noexcept { return m_descriptors; }

    // A provider over a copy of the registrations.
    std::shared_ptr<ServiceProvider> BuildServiceProvider() const;

private:
    template<class T, class F>
    static ServiceDescriptor Make(ServiceLifetime lifetime, F factory) {
        static_assert(std::is_invocable_v<F&, ServiceProvider&>, "a factory takes ServiceProvider&");
        ServiceDescriptor descriptor{std::type_index(typeid(T)), lifetime, {}, {}};
        descriptor.Factory = [factory = std::move(factory)](ServiceProvider& provider) mutable {
            std::shared_ptr<T> object = factory(provider);
            return Erase<T>(std::move(object));
        };
        return descriptor;
    }

    std::vector<ServiceDescriptor> m_descriptors;
};

} // namespace Norv::Base

#include "Norv/Base/ServiceProvider.h"

namespace Norv::Base {

template<class TAlias, class TService>
ServiceCollection& ServiceCollection::AddAlias() {
    static_assert(std::is_convertible_v<TService*, TAlias*>, "the service must be an alias type");
    return AddSingleton<TAlias>(
        [](ServiceProvider& provider) -> std::shared_ptr<TAlias> { return provider.GetRequiredService<TService>(); });
}

} // namespace Norv::Base
