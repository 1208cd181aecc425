#pragma once
// The outside SMS gateway behind the SMS dialog: four calls, two ways.
//
// NotConfiguredGateway fails every call and sends nothing. HttpGateway speaks
// to an HTTP service at http://<server>:<port>/ (the server and port given to
// connect()). Every request is a POST with an application/x-www-form-urlencoded
// UTF-8 body; a 200 answer's body is one decimal number:
//
//   POST /connect     account=…&password=…        → the handle, above 0 when connected
//   POST /test        handle=…                    → 1 when the connection works
//   POST /send        handle=…&phone=…&text=…     → 1 when the message was taken
//   POST /disconnect  handle=…                    → (ignored)
//
// Any other HTTP status gives its negated value (-500); a request that gets no
// answer gives -(1000 + QNetworkReply::NetworkError), a timeout among them; a
// 200 answer that is no number gives 0.

#include <QList>
#include <QString>
#include <utility>

namespace okv::sms {

class Gateway {
public:
    virtual ~Gateway() = default;
    // A handle above 0 when connected; 0 or below otherwise.
    virtual int connect(const QString &server, int port, const QString &account, const QString &password) = 0;
    // 1 when the connection works; anything else is an error code.
    virtual int testConnection(int handle) = 0;
    // 1 when sent; anything else is an error code.
    virtual int sendSms(int handle, const QString &phone, const QString &text) = 0;
    virtual void disconnect(int handle) = 0;
    // False for the gateway that fails every call because none is set up.
    virtual bool configured() const { return true; }
};

class NotConfiguredGateway : public Gateway {
public:
    int connect(const QString &, int, const QString &, const QString &) override { return -1; }
    int testConnection(int) override { return -1; }
    int sendSms(int, const QString &, const QString &) override { return -1; }
    void disconnect(int) override {}
    bool configured() const override { return false; }
};

class HttpGateway : public Gateway {
public:
    explicit HttpGateway(int timeoutMs = 10000) : m_timeoutMs(timeoutMs) {}
    int connect(const QString &server, int port, const QString &account, const QString &password) override;
    int testConnection(int handle) override;
    int sendSms(int handle, const QString &phone, const QString &text) override;
    void disconnect(int handle) override;

private:
    int post(const QString &path, const QList<std::pair<QString, QString>> &fields);
    QString m_base; // http://server:port of the last connect()
    int m_timeoutMs;
};

} // namespace okv::sms
