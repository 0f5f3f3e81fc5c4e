/*
 * Checks how several failures are bundled into one exception: the inner ones keep their order and
 * identity, the first doubles as InnerException, and the message is a lead text followed by each
 * inner text in parentheses.
 */
#include "Norv/Base/AggregateException.h"
#include "Norv/Base/ExceptionName.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Norv::Base::AggregateException;

TEST(AggregateExceptionTests, KeepsEveryInnerFailureAndListsTheirTexts) {
    const auto first = std::make_exception_ptr(Norv::Base::TimeoutException("took too long"));
    const auto second = std::make_exception_ptr(std::runtime_error("broken"));
    const AggregateException aggregate({first, second});

    ASSERT_EQ(aggregate.InnerExceptions().size(), 2u);
    EXPECT_EQ(aggregate.InnerExceptions()[0], first);
    EXPECT_EQ(aggregate.InnerExceptions()[1], second);
    EXPECT_EQ(aggregate.InnerException(), first);
    EXPECT_EQ(aggregate.Message(), "One or more errors occurred. (took too long) (broken)");
    EXPECT_EQ(Norv::Base::ExceptionName(std::make_exception_ptr(aggregate)), "AggregateException");
}

TEST(AggregateExceptionTests, EmptyAndCustomMessages) {
    // With no inner failures there is nothing to append, so the message is the bare default text
    // and InnerException is null.
    const AggregateException empty(std::vector<std::exception_ptr>{});
    EXPECT_TRUE(empty.InnerExceptions().empty());
    EXPECT_EQ(empty.InnerException(), nullptr);
    EXPECT_EQ(empty.Message(), "One or more errors occurred.");

    // The custom text replaces the default lead, while the inner texts are still appended.
    const AggregateException custom("Two stops failed.", {std::make_exception_ptr(std::runtime_error("a"))});
    EXPECT_EQ(custom.Message(), "Two stops failed. (a)");
}

TEST(AggregateExceptionTests, RefusesANullInnerFailure) {
    // A null pointer is refused at construction, so InnerExceptions holds no null entry.
    EXPECT_THROW(AggregateException({std::exception_ptr{}}), Norv::Base::ArgumentNullException);
}

} // namespace
