/*
 * Bundles several failures into one exception whose message names them all. The text is built
 * first, adding each inner message in parentheses, and the first failure also becomes the base
 * class's inner exception. A null element is refused before any text is added.
 */
#include "Norv/Base/AggregateException.h"

#include "Norv/Base/ExceptionName.h"

#include <utility>

namespace Norv::Base {

namespace {

std::string Compose(std::string message, const std::vector<std::exception_ptr>& inner) {
    for (const auto& failure : inner) {
        if (!failure) {
            throw ArgumentNullException("innerExceptions", "An element of innerExceptions was null.");
        }
    }
    for (const auto& failure : inner) {
        message += " (" + ExceptionMessage(failure) + ")";
    }
    return message;
}

} // namespace

AggregateException::AggregateException(std::vector<std::exception_ptr> innerExceptions)
    : AggregateException(DefaultMessage, std::move(innerExceptions)) {}

// The base class is initialized before m_inner, so both reads of innerExceptions come before the
// move.
AggregateException::AggregateException(std::string message, std::vector<std::exception_ptr> innerExceptions)
    : Exception(Compose(std::move(message), innerExceptions),
                innerExceptions.empty() ? nullptr : innerExceptions.front()),
      m_inner(std::move(innerExceptions)) {}

AggregateException::~AggregateException() = default;

} // namespace Norv::Base
