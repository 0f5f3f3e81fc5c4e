/*
 * Checks that the local WebSocket backend can serve brokers from a JSON file. LoadBrokerDirectory
 * turns a path into a list of companies, or into an empty result with an error text;
 * SetBrokerDirectory hands the list to a backend, and BrokerSearch then answers from it as JSON.
 */
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"
#include "Norv/Testing/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Norv::Vorerev::Tools::Backend::LocalWsBackend;

TEST(LocalBrokerDirectoryTest, SearchFindsTheBrokersOfTheDirectoryFile) {
    Norv::Testing::TempDir dir;
    const auto path = (dir.Path() / "brokers.json").string();
    // The unnamed stream is flushed and closed at the end of this statement, before the loader
    // opens the file.
    std::ofstream(path) << R"([
        {"company": "Local Sim A", "servers": [{"name": "SimA-Live", "addresses": ["127.0.0.1:44301"]}]},
        {"company": "Local Sim B", "servers": [{"name": "SimB-Live", "addresses": ["127.0.0.1:44302"]}]}
    ])";
    std::string error;
    auto companies = LocalWsBackend::LoadBrokerDirectory(path, error);
    ASSERT_TRUE(companies) << error;

    LocalWsBackend backend(std::make_shared<Norv::Base::ManualTimeProvider>());
    const auto before = nlohmann::json::parse(backend.BrokerSearch(R"({"keyword":"sim"})"));
    EXPECT_TRUE(before["companies"].empty()); // the sample directory has no such broker

    backend.SetBrokerDirectory(std::move(*companies));
    // Lower-case "simb" has no space, so it is no part of "Local Sim B"; it matches the server
    // name "SimB-Live" once case is ignored.
    const auto answer = nlohmann::json::parse(backend.BrokerSearch(R"({"keyword":"simb"})"));
    ASSERT_EQ(answer["companies"].size(), 1u);
    EXPECT_EQ(answer["companies"][0]["company"], "Local Sim B");
    EXPECT_EQ(answer["companies"][0]["servers"][0]["addresses"][0], "127.0.0.1:44302");
    EXPECT_EQ(nlohmann::json::parse(backend.BrokerSearch(R"({"keyword":"local"})"))["companies"].size(), 2u);
}

TEST(LocalBrokerDirectoryTest, UnreadableOrMisshapenFilesAreRefusedWithAReason) {
    Norv::Testing::TempDir dir;
    std::string error;
    EXPECT_FALSE(LocalWsBackend::LoadBrokerDirectory((dir.Path() / "missing.json").string(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    // The texts break the shape at different depths: an object in place of the list, a company
    // without servers, a number as an address, and no JSON at all.
    for (const char* text : {R"({"company": "x"})", R"([{"company": "x"}])",
                             R"([{"company": "x", "servers": [{"name": "s", "addresses": [1]}]}])", "not json"}) {
        const auto path = (dir.Path() / "bad.json").string();
        std::ofstream(path) << text;
        // Cleared so that the reason from the round before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(LocalWsBackend::LoadBrokerDirectory(path, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
