// Standard buttons and dialogs speak Chinese once Qt's translation is loaded.

#include "Translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Checks on real widgets that Qt's own texts turn from English to Chinese after
// okv::loadQtTranslation. The translation is loaded once, in initTestCase, into the application
// object that the later tests share; Qt Test runs that first and skips the others if it fails.
class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Read before loading, so that a Qt already speaking Chinese cannot make the later
        // comparisons pass by itself.
        QMessageBox english;
        english.setStandardButtons(QMessageBox::Cancel);
        QCOMPARE(english.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
        QVERIFY2(okv::loadQtTranslation(qApp), "qtbase_zh_CN is not installed (qt6-translations-l10n)");
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
        // text() keeps the mnemonic marker, so "(&Y)" belongs to the expected string.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("是(&Y)");
        QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("否(&N)");
        QTest::newRow("Save") << int(QMessageBox::Save) << QStringLiteral("保存");
        QTest::newRow("Close") << int(QMessageBox::Close) << QStringLiteral("关闭");
    }
    void standardButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
        // Both classes give a standard button the same value, so one int column serves both.
        QDialogButtonBox buttons{QDialogButtonBox::StandardButton(button)};
        QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
    }

    void fileDialog()
    {
        QFileDialog dialog;
        // Only Qt's own dialog has child widgets to search; a native one would leave no label to
        // find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QStringLiteral("查找范围："));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
