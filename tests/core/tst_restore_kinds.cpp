// The bill kinds a restore accounts for, held against the schema: a table
// that holds bills by number is in the list unless it is the stock ledger's
// headers or the restores' own history, so that a new kind's author who
// forgets the list is told here.

#include "DbSetup.h"
#include "RestoreAccount.h"
#include "TestSupport.h"

#include <QtTest>

class TestRestoreKinds : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
    }
    void cleanupTestCase() { m_db.reset(); }

    void everyTableOfBillsIsAccountedFor()
    {
        const QMap<QString, QStringList> tables = okv::setup::databaseTables(m_db->db());
        QStringList numbered;
        for (auto t = tables.cbegin(); t != tables.cend(); ++t)
            if (t.value().contains(QStringLiteral("单据编号")))
                numbered << t.key();
        numbered.removeAll(QStringLiteral("出入库单"));
        for (const QString &t : okv::restore::tablesKeptByRestore())
            numbered.removeAll(t);
        QStringList kinds = okv::restore::billKindTables();
        numbered.sort();
        kinds.sort();
        QCOMPARE(kinds, numbered);
        QVERIFY(numbered.size() >= 17);
    }
};

QTEST_MAIN(TestRestoreKinds)
#include "tst_restore_kinds.moc"
