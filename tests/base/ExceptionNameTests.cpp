/*
 * Pins down how a captured exception is turned into text. Each case wraps a failure in a
 * std::exception_ptr and compares the short name, the namespaced name, the message or the whole
 * chain of causes with a fixed string. Thrown values that are not exceptions and the null handle
 * go through the same functions, so their fallback texts are settled here too.
 */
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Norv::Base::ExceptionFullName;
using Norv::Base::ExceptionFullText;
using Norv::Base::ExceptionMessage;
using Norv::Base::ExceptionName;

TEST(ExceptionNameTests, NamesTheThrownTypeWithoutItsNamespace) {
    const auto ours = std::make_exception_ptr(Norv::Base::TimeoutException("took too long"));
    EXPECT_EQ(ExceptionName(ours), "TimeoutException");
    EXPECT_EQ(ExceptionMessage(ours), "took too long");

    const auto standard = std::make_exception_ptr(std::runtime_error("broken"));
    EXPECT_EQ(ExceptionName(standard), "runtime_error");
    EXPECT_EQ(ExceptionMessage(standard), "broken");
}

TEST(ExceptionNameTests, AnythingElseIsAnExceptionWithoutText) {
    // An int has no what() to read, so the name falls back to a general word and the message stays
    // empty.
    const auto odd = std::make_exception_ptr(42);
    EXPECT_EQ(ExceptionName(odd), "Exception");
    EXPECT_EQ(ExceptionMessage(odd), "");
}

namespace Outer::Inner {
// Sits inside the file's unnamed namespace, so its full name must carry that marker ahead of
// Outer::Inner.
struct CustomFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace Outer::Inner

TEST(ExceptionNameTests, FullNameKeepsTheNamespaces) {
    EXPECT_EQ(ExceptionFullName(std::make_exception_ptr(Norv::Base::TimeoutException("t"))),
              "Norv::Base::TimeoutException");
    EXPECT_EQ(ExceptionFullName(std::make_exception_ptr(std::runtime_error("x"))), "std::runtime_error");
    EXPECT_EQ(ExceptionFullName(std::make_exception_ptr(Outer::Inner::CustomFailure("x"))),
              "(anonymous namespace)::Outer::Inner::CustomFailure");
    EXPECT_EQ(ExceptionFullName(std::make_exception_ptr(42)), "Exception");
    EXPECT_EQ(ExceptionFullName(nullptr), "");
    // A null failure must not be rethrown.
    EXPECT_EQ(ExceptionName(nullptr), "Exception");
    EXPECT_EQ(ExceptionMessage(nullptr), "");
}

TEST(ExceptionNameTests, FullTextChainsEveryInnerFailure) {
    using Norv::Base::InvalidOperationException;
    using Norv::Base::IOException;
    // Built from the inside out, because each wrapper takes the handle of its cause as second
    // argument.
    const auto root = std::make_exception_ptr(std::runtime_error("disk full"));
    const auto middle = std::make_exception_ptr(IOException("write failed", root));
    const auto outer = std::make_exception_ptr(InvalidOperationException("save failed", middle));
    EXPECT_EQ(ExceptionFullText(outer),
              "Norv::Base::InvalidOperationException: save failed ---> Norv::Base::IOException: write failed"
              " ---> std::runtime_error: disk full");

    // The name alone when there is no message.
    EXPECT_EQ(ExceptionFullText(std::make_exception_ptr(std::runtime_error(""))), "std::runtime_error");
    EXPECT_EQ(ExceptionFullText(std::make_exception_ptr(42)), "Exception");
    EXPECT_EQ(ExceptionFullText(nullptr), "");
}

TEST(ExceptionNameTests, FullTextFollowsNestedStandardExceptions) {
    std::exception_ptr captured;
    try {
        try {
            throw std::out_of_range("index 7");
        } catch (...) {
            // Has to run inside the handler, where it picks up the out_of_range being handled as
            // the nested cause.
            std::throw_with_nested(std::runtime_error("lookup failed"));
        }
    } catch (...) {
        captured = std::current_exception();
    }
    const std::string text = ExceptionFullText(captured);
    // The class thrown by throw_with_nested is unspecified and merely derives from runtime_error,
    // so its printed name may vary and the search starts at the colon after it.
    EXPECT_NE(text.find(": lookup failed ---> std::out_of_range: index 7"), std::string::npos) << text;
}

} // namespace
