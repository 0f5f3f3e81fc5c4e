#pragma once

#include "Norv/Vorerev/Auth/Identity/TokenSet.h"

#include <QCoro/QCoroTask>

#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::Http {

// Rotates the stored tokens, one rotation at a time. Failures come out of the awaited task:
// AuthApiException "auth.refresh-invalid" (401) when nothing is stored; the backend's
// AuthSessionException (the store is then cleared when it RequiresLogin); transport errors,
// TimeoutException, OperationCanceledException unchanged. The caller's token stops the wait for
// the turn and the steps before the backend call; once the call has left, its reply is awaited
// (within the client's own bound for a refresh) and saved whatever the token says.
class ITokenRefresher {
public:
    virtual ~ITokenRefresher() = default;

    // The stored set when its access token is valid for more than 15 s by the clock, else a
    // freshly rotated one.
    virtual QCoro::Task<Identity::TokenSet> RefreshAsync(std::stop_token token) = 0;

    // For a caller whose access token the backend has just refused as expired: as RefreshAsync,
    // except that a stored set still holding that same access token is rotated whatever the
    // local clock says (the server's clock decides expiry).
    virtual QCoro::Task<Identity::TokenSet> RefreshRejectedAsync(std::string rejectedAccessToken,
                                                                 std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::Http
