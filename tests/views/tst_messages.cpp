// Window messages reach an open form synchronously and vanish when it is gone.

#include "FormMessages.h"

#include <QPointer>
#include <QWidget>
#include <QtTest>

namespace {
class Receiver : public QWidget {
public:
    QList<int> received;
protected:
    bool event(QEvent *e) override
    {
        if (isFormMessage(e, WM_GOODS_PICKED) || isFormMessage(e, WM_AUDIT_LINE_EDITED)) {
            received << static_cast<int>(e->type());
            return true;
        }
        return QWidget::event(e);
    }
};
inline QPointer<Receiver> frmReceiver;
} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void numbers()
    {
        // Stored forms and other workstations know the messages by these numbers.
        QCOMPARE(int(WM_CUSTOMER_PICKED), 1169);
        QCOMPARE(int(WM_GOODS_PICKED), 1275);
        QCOMPARE(int(WM_AUDIT_LINE_EDITED), 9357);
        QCOMPARE(int(WM_LOCATION2_PICKED), 2248);
        QVERIFY(int(WM_CUSTOMER_PICKED) > int(QEvent::User));
    }

    void reachesOpenFormAtOnce()
    {
        frmReceiver = new Receiver;
        QVERIFY(sendFormMessage(frmReceiver, WM_GOODS_PICKED));
        // Delivered before sendFormMessage returned: no event loop in between.
        QCOMPARE(frmReceiver->received, QList<int>{WM_GOODS_PICKED});
        sendFormMessage(frmReceiver, WM_AUDIT_LINE_EDITED);
        QCOMPARE(frmReceiver->received.size(), 2);
        delete frmReceiver;
    }

    void vanishesWhenFormClosed()
    {
        frmReceiver = new Receiver;
        frmReceiver->setAttribute(Qt::WA_DeleteOnClose);
        frmReceiver->show();
        frmReceiver->close();
        QTRY_VERIFY(frmReceiver.isNull());
        QVERIFY(!sendFormMessage(frmReceiver, WM_GOODS_PICKED));
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
