/*
 * Splits a DSN into its parts and builds from them the address that envelopes are posted to.
 * Parsing checks the scheme, key and project id in turn and stops at the first problem, returning
 * no value and, if the caller passed a string for it, the reason. Plain http passes for a loopback
 * host alone.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDsn.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // setAddress reads a literal IP address and looks up no names, so a host name that merely
    // resolves to loopback does not count.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

std::optional<SentryDsn> Refuse(std::string* refusal, std::string reason) {
    if (refusal) {
        *refusal = std::move(reason);
    }
    return std::nullopt;
}

} // namespace

std::string SentryDsn::EnvelopeUrl() const {
    // QUrl hands back an IPv6 host without its brackets, so a host containing a colon gets them
    // again before a port can follow.
    std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    std::string url = Scheme + "://" + host;
    if (Port >= 0) {
        url += ":" + std::to_string(Port);
    }
    url += "/";
    if (!Path.empty()) {
        url += Path + "/";
    }
    return url + "api/" + ProjectId + "/envelope/";
}

std::optional<SentryDsn> SentryDsn::Parse(std::string_view dsn, std::string* refusal) {
    const QUrl url(QString::fromUtf8(dsn.data(), static_cast<qsizetype>(dsn.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return Refuse(refusal, "the DSN is not a valid address");
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http")) {
        if (!IsLoopbackHost(url.host())) {
            return Refuse(refusal, "the DSN must use https (http is allowed to a loopback host only)");
        }
    } else if (scheme != QStringLiteral("https")) {
        return Refuse(refusal, "the DSN must use https");
    }
    if (url.userName().isEmpty()) {
        return Refuse(refusal, "the DSN has no public key");
    }
    QString path = url.path();
    while (path.endsWith('/')) {
        path.chop(1);
    }
    // The last segment is the project and the rest a prefix: "/a/b/42/" loses its final slash,
    // then gives project "42" and prefix "a/b". For "/42" the cut is 0 and the prefix stays empty.
    const qsizetype cut = path.lastIndexOf('/');
    const QString project = path.mid(cut + 1);
    if (project.isEmpty()) {
        return Refuse(refusal, "the DSN has no project id");
    }
    for (QChar c : project) {
        if (!c.isLetterOrNumber() && c != '-' && c != '_') {
            return Refuse(refusal, "the DSN's project id is not valid");
        }
    }
    QString prefix = cut > 0 ? path.left(cut) : QString();
    while (prefix.startsWith('/')) {
        prefix.remove(0, 1);
    }

    SentryDsn parsed;
    parsed.Scheme = scheme.toStdString();
    parsed.PublicKey = url.userName().toStdString();
    if (!url.password().isEmpty()) {
        parsed.SecretKey = url.password().toStdString();
    }
    parsed.Host = url.host().toStdString();
    // QUrl reports -1 when no port is given, which EnvelopeUrl takes as leaving the port out.
    parsed.Port = url.port();
    parsed.Path = prefix.toStdString();
    parsed.ProjectId = project.toStdString();
    return parsed;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
