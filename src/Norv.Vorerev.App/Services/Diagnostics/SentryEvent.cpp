/*
 * Supplies the pieces that describe an event: protocol names for levels, the chain of causes
 * behind an exception, and attachments. The chain starts at the failure itself and follows one
 * cause after another, rethrowing each exception to look inside it. Attachments are noted by path
 * and file name, without reading the file.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEvent.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLevel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryScope.h"

#include <filesystem>

namespace Norv::Vorerev::App::Services::Diagnostics {

std::string_view ToProtocolName(SentryLevel level) noexcept {
    switch (level) {
    case SentryLevel::Debug: return "debug";
    case SentryLevel::Info: return "info";
    case SentryLevel::Warning: return "warning";
    case SentryLevel::Error: return "error";
    case SentryLevel::Fatal: return "fatal";
    }
    // Reached when the value matches no enumerator, for example after a cast from an integer.
    return "error";
}

namespace {

// Norv's own cause link wins over a standard nested exception when both are set. A null result,
// including an empty nested pointer, ends the chain.
std::exception_ptr InnerOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Norv::Base::Exception& ours) {
        if (ours.InnerException()) {
            return ours.InnerException();
        }
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&ours)) {
            return nested->nested_ptr();
        }
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (const std::exception& other) {
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&other)) {
            return nested->nested_ptr();
        }
    } catch (...) {
    }
    return nullptr;
}

} // namespace

std::vector<SentryExceptionValue> ExceptionChain(const std::exception_ptr& failure) {
    std::vector<SentryExceptionValue> chain;
    // A bound on the depth keeps a cycle of causes from running forever.
    for (std::exception_ptr link = failure; link && chain.size() < 32; link = InnerOf(link)) {
        chain.push_back({Norv::Base::ExceptionFullName(link), Norv::Base::ExceptionMessage(link)});
    }
    return chain;
}

void SentryScope::AddAttachment(const std::string& path, std::string contentType) {
    m_event.Attachments.push_back(
        {path, std::filesystem::path(path).filename().string(), std::move(contentType)});
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
