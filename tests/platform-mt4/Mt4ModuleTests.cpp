/*
 * Checks how the MT4 settings are bound, how the platform module registers its services, and how
 * the broker directory merges, ranks and streams its results. The binding tests feed in-memory
 * configuration values through Bind and compare the fields and printed text. The module tests fill
 * a service collection, add the module, build the provider and then resolve, in that order,
 * because what was registered before the module decides which services win. The directory tests
 * pass a fetch function in place of the built-in list and read the results back through the
 * asynchronous reader.
 */
#include "Mt4PlatformFixture.h"

#include "Norv/Vorerev/Platforms/Mt4/Mt4AccountOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Base::Configuration;
using Norv::Base::ServiceCollection;
using Norv::Vorerev::Core::AccountId;
using Mt4::BrokerSearchResult;
using Mt4::Mt4SymbolDirectory;

TEST(Mt4OptionsTest, DefaultsAndBindingFromTheTwoSections) {
    const auto none = Mt4::Mt4PlatformOptions::Bind(Configuration().GetSection("Platforms:Mt4"));
    EXPECT_EQ(none.ConnectTimeout, TimeSpan::FromSeconds(15));
    EXPECT_EQ(none.OrderTimeoutMs, 5000);
    EXPECT_EQ(none.SymbolsCacheTtl, TimeSpan::FromHours(24));
    // The longer text form has a day part: 24 hours prints as 1.00:00:00, while 15 seconds prints
    // as 00:00:15.
    EXPECT_EQ(none.ToString(),
              "Mt4PlatformOptions { ConnectTimeout = 00:00:15, OrderTimeoutMs = 5000, SymbolsCacheTtl = 1.00:00:00 }");

    // The keys vary on purpose. "connecttimeout" and "LOGIN" must match despite their case,
    // "Unknown" must be ignored, and address 1 is given before address 0 so that the bound list
    // has to follow the index and not the order of entry.
    const auto config = Configuration::FromValues({
        {"Platforms:Mt4:connecttimeout", "00:00:30"},
        {"Platforms:Mt4:OrderTimeoutMs", "8000"},
        {"Platforms:Mt4:Unknown", "ignored"},
        {"Platforms:Mt4:Account:AccountId:Value", "acc-7"},
        {"Platforms:Mt4:Account:Server", "Broker-Live"},
        {"Platforms:Mt4:Account:ServerAddresses:1", "10.0.0.2"},
        {"Platforms:Mt4:Account:ServerAddresses:0", "10.0.0.1:443"},
        {"Platforms:Mt4:Account:LOGIN", "1001"},
    });
    const auto platform = Mt4::Mt4PlatformOptions::Bind(config.GetSection(Mt4::Mt4PlatformOptions::SectionName));
    EXPECT_EQ(platform.ConnectTimeout, TimeSpan::FromSeconds(30));
    EXPECT_EQ(platform.OrderTimeoutMs, 8000);
    // SymbolsCacheTtl has no key in the configuration, so a partly filled section must keep the
    // default for the rest.
    EXPECT_EQ(platform.SymbolsCacheTtl, TimeSpan::FromHours(24));

    const auto account = Mt4::Mt4AccountOptions::Bind(config.GetSection(Mt4::Mt4AccountOptions::SectionName));
    EXPECT_EQ(account.AccountId, AccountId("acc-7"));
    EXPECT_EQ(account.Server, "Broker-Live");
    EXPECT_EQ(account.ServerAddress, std::nullopt);
    // The outer parentheses keep the commas of the braced list from being read as extra macro
    // arguments.
    EXPECT_EQ(account.ServerAddresses, (std::vector<std::string>{"10.0.0.1:443", "10.0.0.2"}));
    EXPECT_EQ(account.Login, "1001");
    // An unset ServerAddress prints as nothing between "= " and the comma, so the field name stays
    // visible in the text.
    EXPECT_EQ(account.ToString(), "Mt4AccountOptions { AccountId = acc-7, Server = Broker-Live, ServerAddress = , "
                                  "ServerAddresses = [10.0.0.1:443, 10.0.0.2], Login = 1001 }");
    EXPECT_EQ(Mt4::Mt4AccountOptions::Bind(Configuration()), Mt4::Mt4AccountOptions{});

    EXPECT_EQ((Mt4::Mt4Platform::Mt4ConnectCandidate{"10.0.0.1:443", std::nullopt}).ToString(),
              "Mt4ConnectCandidate { Address = 10.0.0.1:443, ElapsedMs = }");
    EXPECT_EQ(Mt4::Mt4Platform::FormatProbeLatency(37), "37ms");
    EXPECT_EQ(Mt4::Mt4Platform::FormatProbeLatency(std::nullopt), "n/a");
}

// Stands in for a directory registered by the host. It is only compared by pointer; its null
// reader must not be read.
class OwnDirectory final : public Abs::IBrokerDirectory {
public:
    std::unique_ptr<Abs::IAsyncReader<Abs::BrokerInfo>> SearchBrokers(std::string, std::stop_token) override {
        return nullptr;
    }
};

// Supplies the clock and the credential vault that a test registers ahead of the module. The vault
// comes from a factory, so it is created only when something resolves it.
ServiceCollection BaseServices(std::shared_ptr<Norv::Base::ManualTimeProvider> clock) {
    ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(std::move(clock));
    services.AddSingleton<Norv::Vorerev::Credentials::ICredentialVault>(
        [](Norv::Base::ServiceProvider&) { return std::make_shared<MemoryVault>(); });
    return services;
}

TEST(Mt4ModuleTest, RegistersAdaptersAndPlatformsPerResolutionAndOneDirectory) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Start);
    auto services = BaseServices(clock);
    const auto config = Configuration::FromValues({
        {"Platforms:Mt4:OrderTimeoutMs", "8000"},
        {"Platforms:Mt4:Account:AccountId:Value", "acc-7"},
    });
    Mt4::AddMt4PlatformModule(services, config);
    auto provider = services.BuildServiceProvider();

    const auto first = provider->GetRequiredService<Mt4::IMt4Api>();
    const auto second = provider->GetRequiredService<Mt4::IMt4Api>();
    // Two resolutions give two adapters, so two platforms do not share one connection object.
    EXPECT_NE(first, second);
    EXPECT_NE(std::dynamic_pointer_cast<Mt4::Mt4ApiAdapter>(first), nullptr);
    EXPECT_EQ(provider->GetRequiredService<const Mt4::Mt4PlatformOptions>()->OrderTimeoutMs, 8000);

    const auto directory = provider->GetRequiredService<Abs::IBrokerDirectory>();
    // The interface and the concrete type must lead to one object. The cast turns the concrete
    // pointer into its base pointer, so both sides are compared as the same type.
    EXPECT_EQ(directory.get(),
              static_cast<Abs::IBrokerDirectory*>(provider->GetRequiredService<Mt4SymbolDirectory>().get()));

    const auto platformA = provider->GetRequiredService<Mt4::Mt4Platform>();
    const auto platformB = provider->GetRequiredService<Mt4::Mt4Platform>();
    EXPECT_NE(platformA, platformB);
    EXPECT_EQ(platformA->AccountId(), AccountId("acc-7"));
    // Resolving a platform must not start a connection by itself.
    EXPECT_EQ(platformA->State(), State::Disconnected);
}

TEST(Mt4ModuleTest, KeepsServicesRegisteredBeforeButAlwaysAddsTheOptions) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Start);
    auto services = BaseServices(clock);
    auto own = std::make_shared<OwnDirectory>();
    auto fake = std::make_shared<FakeMt4Api>(clock);
    // These two registrations must survive the module. The options registered below are treated
    // differently: the module adds its own after them, and the later registration is the one
    // resolved.
    services.AddSingletonInstance<Abs::IBrokerDirectory>(own);
    services.AddSingletonInstance<Mt4::IMt4Api>(fake);
    services.AddSingleton<const Mt4::Mt4PlatformOptions>([](Norv::Base::ServiceProvider&) {
        Mt4::Mt4PlatformOptions options;
        // The value 1 differs from the default of 5000, so the final check can tell which of the
        // two registrations was used.
        options.OrderTimeoutMs = 1;
        return std::make_shared<const Mt4::Mt4PlatformOptions>(options);
    });
    Mt4::AddMt4PlatformModule(services, Configuration());
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetRequiredService<Abs::IBrokerDirectory>(), own);
    EXPECT_EQ(provider->GetRequiredService<Mt4::IMt4Api>(), fake);
    EXPECT_EQ(provider->GetRequiredService<const Mt4::Mt4PlatformOptions>()->OrderTimeoutMs, 5000)
        << "the module's options registration comes last";
    // The concrete directory is still registered, although the interface resolves to the host's
    // own object.
    EXPECT_NE(provider->GetService<Mt4SymbolDirectory>(), nullptr);
}

// Drains the reader until it returns an empty optional, which marks the end. The token goes to
// each Read, and a cancellation exception passes through to the caller.
std::vector<Abs::BrokerInfo> ReadAll(Abs::IAsyncReader<Abs::BrokerInfo>& reader, std::stop_token token = {}) {
    std::vector<Abs::BrokerInfo> items;
    while (auto item = reader.Read(token)) items.push_back(*item);
    return items;
}

TEST(Mt4SymbolDirectoryTest, TheBuiltInListIsEmpty) {
    Mt4SymbolDirectory directory;
    for (const char* query : {"", "abc", "  Broker  "}) {
        auto reader = directory.SearchBrokers(query, {});
        EXPECT_TRUE(ReadAll(*reader).empty()) << query;
    }
}

TEST(Mt4SymbolDirectoryTest, MergesEntriesOfOneServerAndYieldsBrokerInfo) {
    // The four entries cover one rule each: trimming an address, dropping an entry without a
    // server, joining "EDGE-live" to "Edge-Live" regardless of case, and replacing a blank name.
    // The first entry of a server supplies its name and spelling.
    Mt4SymbolDirectory directory(nullptr, [](std::stop_token) {
        return std::vector<BrokerSearchResult>{
            {"First Broker", "Edge-Live", " 10.0.0.1:443 ", std::vector<std::string>{}},
            {"", "", "10.9.9.9", std::nullopt},
            {"Second Name", "EDGE-live", std::nullopt, std::vector<std::string>{"10.0.0.2", "10.0.0.1:443", " "}},
            {"  ", "Bare-Server", std::nullopt, std::nullopt},
        };
    });
    auto reader = directory.SearchBrokers("edge", {});
    const auto items = ReadAll(*reader);
    // Bare-Server does not contain "edge" and is still returned, so the query orders the list and
    // does not filter it. The assertion also guards the indexing below.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, "First Broker");
    EXPECT_EQ(items[0].Server, "Edge-Live");
    EXPECT_EQ(items[0].Platform, "mt4");
    EXPECT_EQ(items[0].Address, "10.0.0.1:443");
    ASSERT_NE(items[0].Addresses, nullptr);
    EXPECT_EQ(*items[0].Addresses, (std::vector<std::string>{"10.0.0.1:443", "10.0.0.2"}));
    EXPECT_EQ(items[1].Name, "Bare-Server") << "a blank name falls back to the server";
    EXPECT_EQ(items[1].Address, "");
    EXPECT_EQ(items[1].Addresses, nullptr);
}

TEST(Mt4SymbolDirectoryTest, RanksByMatchThenAddressThenServerLengthThenName) {
    const std::vector<BrokerSearchResult> list = {
        {"x", "abcd", "h1", std::nullopt},
        {"abc", "zzz", "h2", std::nullopt},
        {"y", "ABC", std::nullopt, std::nullopt},
        {"none", "qqq", "h3", std::nullopt},
        {"zabc", "q", std::nullopt, std::nullopt},
    };
    const auto servers = [](const std::vector<BrokerSearchResult>& ranked) {
        std::vector<std::string> names;
        for (const auto& r : ranked) names.push_back(r.Server);
        return names;
    };
    // The ranks are 0 for ABC (server equal), 1 for zzz (name equal), 2 for abcd (server prefix),
    // 5 for q (name contains) and 6 for qqq (no match). Rank outweighs having an address, since
    // ABC leads without one.
    EXPECT_EQ(servers(Mt4SymbolDirectory::RankBrokerResults("abc", list)),
              (std::vector<std::string>{"ABC", "zzz", "abcd", "q", "qqq"}));
    // A blank query leaves the match out of the order. Of the servers with an address, qqq and zzz
    // have three characters and abcd four. The tie follows the server text: by broker name, "abc"
    // would have put zzz first.
    EXPECT_EQ(servers(Mt4SymbolDirectory::RankBrokerResults("  ", list)),
              (std::vector<std::string>{"qqq", "zzz", "abcd", "q", "ABC"}))
        << "with an address first, then shorter servers, then by name";

    // A lower rank is better. Equality beats a prefix, a prefix beats a match further inside, and
    // at each of these levels the server beats the name; 6 means no match.
    const std::vector<std::pair<BrokerSearchResult, int>> ranks = {
        {{"n", "Live", std::nullopt, std::nullopt}, 0}, {{"live", "s", std::nullopt, std::nullopt}, 1},
        {{"n", "Live-2", std::nullopt, std::nullopt}, 2}, {{"Live Markets", "s", std::nullopt, std::nullopt}, 3},
        {{"n", "Pro-Live", std::nullopt, std::nullopt}, 4}, {{"Go Live", "s", std::nullopt, std::nullopt}, 5},
        {{"n", "s", std::nullopt, std::nullopt}, 6},
    };
    for (const auto& [result, rank] : ranks) {
        EXPECT_EQ(Mt4SymbolDirectory::RankBrokerResult(result, "live"), rank) << result;
    }
}

TEST(Mt4SymbolDirectoryTest, AFailedFetchEndsEmptyAndCancellationReachesTheReader) {
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>("Mt4SymbolDirectory");
    Mt4SymbolDirectory failing(logger, [](std::stop_token) -> std::vector<BrokerSearchResult> {
        throw std::runtime_error("list unavailable");
    });
    // The exception from the fetch must not reach the caller: the reader simply ends, and the
    // warning is the only trace of the failure.
    EXPECT_TRUE(ReadAll(*failing.SearchBrokers("abc", {})).empty());
    EXPECT_TRUE(logger->HasMessage(Norv::Base::LogLevel::Warning,
                                   "MT4 broker search failed; no static broker fallback is available."));

    Mt4SymbolDirectory listed(nullptr, [](std::stop_token) {
        return std::vector<BrokerSearchResult>{{"a", "s1", std::nullopt, std::nullopt},
                                               {"b", "s2", std::nullopt, std::nullopt}};
    });
    std::stop_source search;
    auto reader = listed.SearchBrokers("", search.get_token());
    // Taking one of two entries leaves one unread, so the throw below comes from the cancellation
    // and not from the end of the list. That Read gets an empty token, which shows that the reader
    // keeps watching the token given to SearchBrokers.
    ASSERT_TRUE(reader->Read({}).has_value());
    search.request_stop();
    EXPECT_THROW(reader->Read({}), Norv::Base::OperationCanceledException);

    std::stop_source read;
    read.request_stop();
    // Here the search has no token and the one passed to Read is already stopped, so either token
    // alone is enough to cancel.
    EXPECT_THROW(listed.SearchBrokers("", {})->Read(read.get_token()), Norv::Base::OperationCanceledException);

    Mt4SymbolDirectory cancelled(logger, [](std::stop_token) -> std::vector<BrokerSearchResult> {
        throw Norv::Base::OperationCanceledException();
    });
    // A cancellation raised by the fetch itself is passed on, unlike the runtime_error above,
    // which became an empty result.
    EXPECT_THROW(cancelled.SearchBrokers("abc", {})->Read({}), Norv::Base::OperationCanceledException);
}

} // namespace
