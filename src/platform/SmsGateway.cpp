/*
 * Turns each gateway call into one form POST and its answer into one integer. connect() must come
 * first, since it sets the base address that post() needs; the handle it returns is not kept, so
 * callers pass it to the later calls. post() waits for the reply in a local event loop, so other
 * events of the thread are handled meanwhile.
 */
#include "SmsGateway.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace okv::sms {

int HttpGateway::connect(const QString &server, int port, const QString &account, const QString &password)
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(server);
    base.setPort(port);
    // HostNotFoundError is 3, so an empty or invalid server gives -1003 without any request.
    if (server.isEmpty() || !base.isValid())
        return -(1000 + QNetworkReply::HostNotFoundError);
    // Kept before the request is made, so it stays set even when the service refuses the
    // connection.
    m_base = base.toString();
    return post(QStringLiteral("/connect"), {{QStringLiteral("account"), account}, {QStringLiteral("password"), password}});
}

int HttpGateway::testConnection(int handle)
{
    return post(QStringLiteral("/test"), {{QStringLiteral("handle"), QString::number(handle)}});
}

int HttpGateway::sendSms(int handle, const QString &phone, const QString &text)
{
    return post(QStringLiteral("/send"), {{QStringLiteral("handle"), QString::number(handle)},
                                          {QStringLiteral("phone"), phone},
                                          {QStringLiteral("text"), text}});
}

void HttpGateway::disconnect(int handle)
{
    post(QStringLiteral("/disconnect"), {{QStringLiteral("handle"), QString::number(handle)}});
}

int HttpGateway::post(const QString &path, const QList<std::pair<QString, QString>> &fields)
{
    if (m_base.isEmpty())
        return -(1000 + QNetworkReply::HostNotFoundError);
    // Each value percent-encoded whole, so "&", "=" and "+" arrive as typed.
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray answer = reply->readAll().trimmed();
    reply->deleteLater();
    // Tested before the network error, because Qt reports an error for HTTP failures too: a 404
    // must give -404, not a code below -1000.
    if (status != 0 && status != 200)
        return -status;
    // Status 0 means no HTTP answer came; if Qt names no error for it, UnknownNetworkError (99)
    // gives -1099.
    if (error != QNetworkReply::NoError || status == 0)
        return -(1000 + int(error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error));
    bool ok = false;
    const int result = answer.toInt(&ok);
    // "1" followed by a line break was trimmed and gives 1; "done" gives 0.
    return ok ? result : 0;
}

} // namespace okv::sms
