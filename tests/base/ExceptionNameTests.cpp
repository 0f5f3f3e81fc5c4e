#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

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
    const auto odd = std::make_exception_ptr(42);
    EXPECT_EQ(ExceptionName(odd), "Exception");
    EXPECT_EQ(ExceptionMessage(odd), "");
}

} // namespace
