/*
 * Repeats a request after a connection failure or a retryable status, waiting longer each time
 * unless the server names a delay. SendAsync owns the loop, ComputeDelay gives the default wait
 * and ParseRetryAfter reads the server's wish. Single-use requests are repeated only when they
 * surely never left.
 */
#include "Norv/Vorerev/Auth/Http/RetryHttpHandler.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/Auth/Http/AuthHttpOptions.h"
#include "Norv/Vorerev/Auth/Http/ClockDelay.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Http/HttpText.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <exception>
#include <mutex>
#include <random>

namespace Norv::Vorerev::Auth::Http {

using Norv::Base::TimeSpan;

namespace {

// The engine is shared by all handlers without a random source of their own and is not
// thread-safe, hence the lock.
double SharedUniform() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard guard(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

const Norv::Base::EventId RetryEvent{1, "RetryAttempt"};

} // namespace

RetryHttpHandler::RetryHttpHandler(std::shared_ptr<Norv::Base::ITimeProvider> clock, RetryPolicy policy,
                                   std::shared_ptr<Norv::Base::ILogger> logger, std::function<double()> random)
    : m_clock(std::move(clock)),
      m_policy(std::move(policy)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_random(random ? std::move(random) : std::function<double()>(SharedUniform)) {
    if (!m_clock) {
        throw Norv::Base::ArgumentNullException("clock");
    }
}

// Doubles the base delay per retry, counted from 0, and spreads it by a factor from 0.75 to 1.25.
// A 200 ms base at retry 2 is 800 ms, so jitter gives 600 to 1000 ms.
TimeSpan RetryHttpHandler::ComputeDelay(int retry) const {
    const double nominal = static_cast<double>(m_policy.BaseDelay.Ticks()) * std::pow(2.0, retry);
    const double factor = m_policy.UseJitter ? 0.75 + 0.5 * m_random() : 1.0;
    return TimeSpan::FromTicks(static_cast<std::int64_t>(std::llround(nominal * factor)));
}

// Accepts whole seconds or an HTTP date. Nullopt means the value is unusable and the caller keeps
// its computed delay; "-5" fails the digit test and then fails as a date.
std::optional<TimeSpan> RetryHttpHandler::ParseRetryAfter(const QByteArray& value, Norv::Base::Instant now) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool isNumber = true;
    for (const char c : text) {
        isNumber = isNumber && c >= '0' && c <= '9';
    }
    if (isNumber) {
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        // Digits too many for 64 bits clear ok; those and waits above ten million seconds are
        // ignored.
        if (!ok || seconds > 10'000'000) {
            return std::nullopt;
        }
        return TimeSpan::FromSeconds(seconds);
    }
    // HTTP dates end in "GMT", which the RFC 2822 reader wants as a numeric zone.
    QString dateText = QString::fromLatin1(text);
    if (dateText.endsWith(QLatin1String(" GMT")) || dateText.endsWith(QLatin1String(" UTC"))) {
        dateText = dateText.left(dateText.size() - 3) + QLatin1String("+0000");
    }
    const QDateTime date = QDateTime::fromString(dateText, Qt::RFC2822Date);
    if (!date.isValid()) {
        return std::nullopt;
    }
    const std::int64_t dateMs = date.toMSecsSinceEpoch();
    const std::int64_t nowMs = now.ToUnixMilliseconds();
    // A date already past means retry at once, not a negative delay.
    return dateMs > nowMs ? TimeSpan::FromMilliseconds(dateMs - nowMs) : TimeSpan::Zero();
}

QCoro::Task<HttpResponse> RetryHttpHandler::SendAsync(HttpRequest request, std::stop_token token) {
    // A single-use request that reached the server has been spent there, whatever came back.
    const bool singleUse = request.Option(AuthHttpOptions::SingleUse).value_or(false);
    // Attempt 0 is the first send, so a limit of 3 retries allows up to four sends.
    for (int attempt = 0;; ++attempt) {
        Norv::Base::ThrowIfCancellationRequested(token);
        std::optional<HttpResponse> response;
        std::exception_ptr failure;
        std::string outcome;
        bool mayHaveLeft = true;
        try {
            response = co_await Inner().SendAsync(request, token);
        } catch (const HttpRequestException& error) {
            // The failure is kept and judged below, because co_await is not allowed inside a catch
            // block and a retry has to wait.
            failure = std::current_exception();
            outcome = error.Message();
            mayHaveLeft = error.MayHaveLeft();
        }
        // A stop wins over whatever the send produced, so a cancelled call is neither retried nor
        // reported as a network error.
        if (token.stop_requested()) {
            Norv::Base::ThrowIfCancellationRequested(token);
        }
        if (response && (singleUse || !RetryPolicy::IsRetriedStatus(response->StatusCode))) {
            co_return std::move(*response);
        }
        // A single-use request that never left, such as one whose connection was refused, passes
        // this point and may be retried.
        if (failure && singleUse && mayHaveLeft) {
            std::rethrow_exception(failure);
        }
        // With the retries used up, the caller gets the last result as it was: the original
        // exception or the error response.
        if (attempt >= m_policy.MaxRetryAttempts) {
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return std::move(*response);
        }

        TimeSpan delay = ComputeDelay(attempt);
        if (response) {
            outcome = std::to_string(response->StatusCode);
            if (auto retryAfter = response->Header("Retry-After")) {
                if (auto serverDelay = ParseRetryAfter(*retryAfter, m_clock->GetUtcNow())) {
                    // The server's delay replaces the computed one, whether shorter or longer, and
                    // gets no jitter.
                    delay = *serverDelay;
                }
            }
        }
        m_logger->LogWarning(RetryEvent,
                             "Retrying {Method} {Url} after {Outcome} (retry {Retry} of {MaxRetries}) in {DelayMs} ms.",
                             request.Method.toStdString(), HttpText::UrlForLog(request.Url), outcome, attempt + 1,
                             m_policy.MaxRetryAttempts, delay.Ticks() / TimeSpan::TicksPerMillisecond);
        co_await DelayAsync(*m_clock, delay, token);
    }
}

} // namespace Norv::Vorerev::Auth::Http
