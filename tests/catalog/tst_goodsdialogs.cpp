// The new-goods and modify-goods dialogs: proposed codes, number and barcode
// checks, refused fields, the rows and pictures they write, the stock they
// enter or change as ledger lines, the pickers that fill their fields, and
// the stock view and goods picker following a save.

#include "Clock.h"
#include "GoodsDialogs.h"
#include "GoodsEditing.h"
#include "GoodsPicker.h"
#include "Pinyin.h"
#include "StockView.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmCamgWei.h"
#include "frmCangKu.h"
#include "frmChooseLeiBie.h"
#include "frmMdfCang.h"
#include "frmNewCang.h"
#include "frmSelectDan.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "partners/frmChooseGYS.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using okv::execute;
using okv::scalar;

namespace {

// Inserts a goods row; returns its 流水号.
QString addGoods(const QVariantMap &values)
{
    // QVariantMap iterates in key order, and both loops below walk the same map, so the column
    // names, the placeholders :p0, :p1 and so on, and the bound values stay in step. Two columns
    // give "(a,b) values (:p0,:p1)", because each placeholder takes the list's size before it is
    // appended.
    QStringList columns, holders;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        holders << QStringLiteral(":p%1").arg(holders.size());
    }
    const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
    QSqlQuery q(fixture);
    q.prepare(QStringLiteral("insert into 货品目录 (%1) values (%2)").arg(columns.join(','), holders.join(',')));
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i)
        q.bindValue(QStringLiteral(":p%1").arg(i), it.value());
    // A failed insert means the test data itself is wrong, so qFatal ends the whole program
    // instead of letting later checks fail for an unrelated reason.
    if (!q.exec())
        qFatal("goods insert failed: %s", qPrintable(q.lastError().text()));
    // The highest key is taken to be the row just written. That holds as long as keys are handed
    // out in rising order and nothing else inserts goods between the two statements.
    return scalar(fixture, QStringLiteral("select max(流水号) from 货品目录")).toString();
}

// A column of a goods row as text; numbers in the lists' format.
QString column(const QString &key, const QString &name)
{
    // A column name cannot be a bound parameter, so it goes into the statement through arg(). The
    // key can be, and is bound as a number. Callers must therefore pass real column names, not
    // text from a field.
    const QVariant v = scalar(okv::db(), QStringLiteral("select %1 from 货品目录 where 流水号 = :k").arg(name),
                              {{"k", key.toLongLong()}});
    // Doubles go through the same formatter the lists use, so a test can expect plain text such as
    // "8" or "12.5" whatever numeric form the database returns. Other types are compared by their
    // ordinary text.
    if (v.typeId() == QMetaType::Double)
        return okv::stock::numberText(v);
    return v.toString();
}

// The stock ledger's lines in order: "引用类别 单据类别 制单日期
// 编号/名称/仓位 原有 数量 结存 / 原有辅助 辅助数量 辅助结存".
QStringList ledgerLines()
{
    // One string per detail line, joined to its header by ID and sorted by the detail key, so a
    // test can compare the whole ledger with a list. "5 3 8 / 0.5 0 0.5" reads as 5 plus 3 gives
    // 8, and an auxiliary stock of 0.5 that did not change.
    QStringList out;
    const auto n = [](const QVariant &v) { return okv::stock::numberText(v); };
    for (const QVariantMap &l : okvtest::readRows(
             okv::db(), QStringLiteral("select 出入库单.引用类别, 出入库单.单据类别, 出入库单.制单日期, 出入库明细.编号, 出入库明细.名称, "
                                       "出入库明细.仓位, 出入库明细.原有库存数量, 出入库明细.数量, 出入库明细.结存, "
                                       "出入库明细.原有辅助数量, 出入库明细.辅助数量, 出入库明细.辅助库存结存 from 出入库明细 "
                                       "join 出入库单 on 出入库单.ID = 出入库明细.ID order by 出入库明细.流水号")))
        out << QStringLiteral("%1 %2 %3 %4/%5/%6 %7 %8 %9 / %10 %11 %12")
                   .arg(l["引用类别"].toString(), l["单据类别"].toString(), l["制单日期"].toString(), l["编号"].toString(),
                        l["名称"].toString(), l["仓位"].toString(), n(l["原有库存数量"]), n(l["数量"]), n(l["结存"]))
                   .arg(n(l["原有辅助数量"]), n(l["辅助数量"]), n(l["辅助库存结存"]));
    return out;
}

QVariant picture(const QString &key)
{
    // Returned as a QVariant and not as bytes, so that a test can tell a column that is null, as
    // after deleting the picture, from one that holds data.
    return scalar(okv::db(), QStringLiteral("select 图片 from 货品目录 where 流水号 = :k"), {{"k", key.toLongLong()}});
}

int goodsCount()
{
    // Counts the whole table without a filter, which is meaningful because init() empties it
    // before each test function and data row.
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录"));
}

QByteArray imageBytes(const char *format, Qt::GlobalColor color)
{
    // The picture is encoded in memory and the encoded bytes are returned, so tests can compare
    // them byte for byte with the stored column. A dialog that decoded and wrote the picture
    // afresh would be caught even if it looked the same.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // The file is closed when the QFile goes out of scope at the return, so its contents are on
    // disk before the caller passes the path to a dialog. The QTemporaryDir must outlive every use
    // of that path.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The fields by objectName; drop-downs and the remark included.
QString fieldText(GoodsForm *f, const QString &name)
{
    // A name that matches no widget gives a null pointer. qobject_cast accepts null and returns
    // null, so such a name falls through all three casts and ends in qFatal, the same as a widget
    // of another kind.
    QWidget *w = f->findChild<QWidget *>(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<QComboBox *>(w))
        return b->currentText();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    qFatal("no field %s", qPrintable(name));
    return QString();
}

void setField(GoodsForm *f, const QString &name, const QString &text)
{
    // These setters work on read-only fields and bypass input validators, unlike typed keys. That
    // is how fillValid() sets the read-only EditType and how refusedFields() gets a lone "." into
    // a price field.
    QWidget *w = f->findChild<QWidget *>(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *b = qobject_cast<QComboBox *>(w))
        b->setEditText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else
        qFatal("no field %s", qPrintable(name));
}

// The order matters. EditNo comes first so that newGoodsSavedThenNext() can drop it with
// removeFirst(), and the remaining expected values are listed by position. pickers() finds a
// field's place with indexOf().
const QStringList fieldNames = {"EditNo", "EditName", "Edit1", "EditType", "EditSpic", "EditJin",
                                "ComboBox6", "ComboBox2", "Edit6", "Edit4", "Edit3", "EditJing",
                                "ComboBox1", "ComboBox4", "ComboBox3", "EditMa", "Edit5", "Memo1"};

QStringList snapshot(GoodsForm *f)
{
    // Holds the form as a list in the order of fieldNames. Comparing two of these shows not only
    // that the wanted field changed but also that no other one did.
    QStringList out;
    for (const QString &n : fieldNames)
        out << fieldText(f, n);
    return out;
}

// Every field of a valid goods item, the number left as proposed.
void fillValid(GoodsForm *f)
{
    // Edit1 is left out because the form fills it from the name. The map is walked in key order,
    // not in the form's order. The figures fit together: 2 auxiliary units at a ratio of 12 are
    // the stock of 24.
    const QVariantMap values{{"EditName", QStringLiteral("螺丝刀")}, {"EditType", QStringLiteral("五金")},
                             {"EditSpic", QStringLiteral("6寸")},    {"EditJin", "12.5"},
                             {"ComboBox6", QStringLiteral("箱")},     {"ComboBox2", QStringLiteral("把")},
                             {"Edit6", "12"},                         {"Edit4", "2"},
                             {"Edit3", "24"},                         {"EditJing", "5"},
                             {"ComboBox1", QStringLiteral("一年")},   {"ComboBox4", QStringLiteral("一号库")},
                             {"ComboBox3", QStringLiteral("DW1.甲厂")}, {"EditMa", "6901"},
                             {"Edit5", "18"},                         {"Memo1", QStringLiteral("备注一")}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setField(f, it.key(), it.value().toString());
}

// The focused field; a drop-down's own line edit counts as the drop-down.
QString focusedField()
{
    QWidget *w = QApplication::focusWidget();
    if (w && qobject_cast<QComboBox *>(w->parentWidget()))
        w = w->parentWidget();
    // With nothing focused the result is an empty string, so a comparison fails with a readable
    // message instead of a crash on a null pointer.
    return w ? w->objectName() : QString();
}

bool activate(QWidget *w)
{
    // Keyboard focus exists only in the active window, so QApplication::focusWidget() and with it
    // focusedField() are of use only after this has succeeded. It returns false when the window
    // does not become active in time.
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

QStringList stockViewCodes()
{
    // Reads the codes from the model and not from the painted table, in row order, so a test sees
    // what the stock view holds after a save.
    QStringList out;
    auto *m = frmCangKu->goodsList();
    for (int r = 0; r < m->goodsRowCount(); ++r)
        out << m->field(r, okv::stock::ColCode).toString();
    return out;
}

QString pickerCurrentKey()
{
    return frmSelectFit->currentRowKey();
}

// Runs a list or picker that a goods dialog opens, as the operator would:
// the second row of a list, the category "工具", the first supplier.
int drivePicker(QDialog *d)
{
    // Installed as the handler of a ModalRecorder, so it does an operator's work while the opener
    // waits for the dialog. The type of the dialog decides what is done, which lets one handler
    // serve every picker button.
    d->show();
    if (auto *list = qobject_cast<SmallCatalogueDialog *>(d)) {
        // Rows count from 0, so this is the second row, and a test needs at least two names in the
        // table. With 箱 and 打 added in that order, pickers() expects 打.
        list->DBGrid1->setCurrentIndex(list->DBGrid1->model()->index(1, 1));
        QTest::keyClick(list->DBGrid1, Qt::Key_Return);
    } else if (auto *categories = qobject_cast<TfrmChooseLeiBie *>(d)) {
        // The item's text is the category's key, a backslash and its name, matching the row 0001
        // 工具 that the tests insert. The search must be recursive because the category may hang
        // below another node and not at the top level.
        const auto found = categories->TreeView1->findItems(QStringLiteral("0001\\工具"),
                                                             Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty())
            categories->TreeView1->setCurrentItem(found.first());
        categories->TreeView1DblClick();
    } else if (auto *suppliers = qobject_cast<TfrmChooseGYS *>(d)) {
        suppliers->pickCurrentRow();
    }
    // Read last, because QDialog::result() holds the code the dialog was finished with. A dialog
    // of a type not handled above is only shown, and its result stays as it was.
    return d->result();
}

} // namespace

// The dialogs live in global pointers and the rows in one shared database, so test functions are
// kept apart by init(), which empties the tables, and cleanup(), which deletes the windows. The
// clock stands at 1 March 2024, which is why expected codes begin with HP240301 and ledger lines
// carry 2024-03-01.
class TestGoodsDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // One directory serves the whole class and goes away with the test object. Files written by
    // one test stay for the next, so each test should use its own file names.
    QTemporaryDir m_files;

    TfrmNewCang *openNew()
    {
        {
            // The new-goods dialog opens modally, so a recorder is in place to let the call return
            // to the test. It is confined to this block, which leaves the test free to set up a
            // recorder with its own handler afterwards.
            okvtest::ModalRecorder modal;
            openNewGoodsDialog();
        }
        // qFail only records the failure and does not leave the function, so the dialog is still
        // returned and the test goes on. A failure here usually shows up again as wrong focus
        // further down.
        if (!activate(frmNewCang))
            QTest::qFail("the new-goods dialog did not become active", __FILE__, __LINE__);
        return frmNewCang;
    }

    TfrmMdfCang *openModify(const QString &key)
    {
        // The row to edit is handed over through this global, so it must be set before the dialog
        // opens. Once open, the dialog keeps its own key, as modifyBesideStockView() checks by
        // changing the global before saving.
        currentFit.goodsRowKey = key;
        // Passing false opens the dialog without blocking, so unlike openNew() no modal recorder
        // is needed here.
        openModifyGoodsDialog(false);
        if (!activate(frmMdfCang))
            QTest::qFail("the modify-goods dialog did not become active", __FILE__, __LINE__);
        return frmMdfCang;
    }

    void openStockViewAndPicker()
    {
        // Both windows are stored in the global pointers the program itself uses, because a save
        // reaches the lists through them. Call this before saving, or there is no list for the
        // save to update. cleanup() deletes both.
        frmCangKu = new TfrmCangKu;
        if (!activate(frmCangKu))
            QTest::qFail("the stock view did not become active", __FILE__, __LINE__);
        fitListFilter = 1;
        frmSelectFit = new TfrmSelectFit;
        frmSelectFit->show();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the test functions as well, so none of them runs with
        // m_db still null. The check must therefore come before the database is created.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
        // Everything dated in the tests hangs on this fixed moment. The proposed codes start with
        // HP240301 and the ledger lines are dated 2024-03-01. Changing the date means changing all
        // those expected strings.
        okv::setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        registerGoodsDialogs();
    }

    void cleanupTestCase()
    {
        okv::setClockForTesting({});
    }

    void init()
    {
        // Starting from empty tables makes the first proposed code HP240301001, makes goodsCount()
        // exact, and lets several tests insert the same fixed keys, such as category 0001. A test
        // that writes to a further table must add that table here.
        for (const char *t : {"货品目录", "单位", "仓位目录", "往来单位", "类别目录", "出入库单", "出入库明细"})
            execute(m_db->fixture(), QStringLiteral("delete from %1").arg(QString::fromUtf8(t)));
        // openModify() writes the chosen row's key into this global, so it is set back to a fresh
        // value lest one test's row be carried into the next.
        currentFit = repairFit();
    }

    void cleanup()
    {
        // Deleting a null pointer does nothing, so the whole list can be run whichever windows the
        // test opened. A test that opens another global window needs a line here, or the window
        // lives on into the next test.
        delete frmNewCang.data();
        delete frmMdfCang.data();
        delete frmCangKu.data();
        delete frmSelectFit.data();
        delete frmSelectDan.data();
        delete frmCamgWei.data();
        delete frmChooseLeiBie.data();
        delete frmChooseGYS.data();
        // The chooser set by newGoodsSavedThenNext() refers to a local variable of that test,
        // which is gone by now, so it must not stay installed for a later click on the load
        // button.
        GoodsForm::setPictureChooserForTesting({});
        // Objects released with deleteLater() are only destroyed when this event is delivered.
        // Sending it now ends them with the test that made them instead of during the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void proposedCode_data()
    {
        // A code is HP, the date as yymmdd and a sequence of at least three digits. A code of 29
        // February does not count for 1 March, the highest of 001, 005 and 003 gives 006 whatever
        // the order stored, and 999 is followed by 1000 instead of starting again.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("first of the UTC day") << QStringList{"HP240229007"} << "HP240301001";
        QTest::newRow("after the day's highest") << QStringList{"HP240301001", "HP240301005", "HP240301003"}
                                                 << "HP240301006";
        QTest::newRow("past 999 the sequence grows") << QStringList{"HP240301999"} << "HP2403011000";
    }
    void proposedCode()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, proposed);
        for (const QString &no : stored)
            addGoods({{"编号", no}, {"名称", no}});
        // The number is proposed when the dialog opens, so the stored rows have to be there first.
        TfrmNewCang *d = openNew();
        QCOMPARE(d->EditNo->text(), proposed);
        QCOMPARE(focusedField(), QStringLiteral("EditNo"));
    }

    // A full save: every column, the picture as loaded, the lists told; then
    // 新建 and a second item.
    void newGoodsSavedThenNext()
    {
        // The stock view and the picker are opened before the save, since the point is that
        // windows already open learn of the new row.
        openStockViewAndPicker();
        QVERIFY(frmCangKu->btnNew->isEnabled());
        TfrmNewCang *d = openNew();
        QCOMPARE(d->windowTitle(), QStringLiteral("新建货品"));
        QCOMPARE(d->PageControl1->tabText(0), QStringLiteral("货品信息编辑"));
        QCOMPARE(d->ComboBox6->currentText(), QStringLiteral("箱"));
        QCOMPARE(d->ComboBox2->currentText(), QStringLiteral("件"));
        QVERIFY(d->Edit6->text().isEmpty());
        // The category is read-only here because it comes from its picker. After 新建 the same field
        // accepts typing, which is checked further down.
        QVERIFY(d->EditType->isReadOnly());
        QCOMPARE(d->BitBtn1->text(), QStringLiteral("保存(&S)"));

        fillValid(d);
        QCOMPARE(d->Edit1->text(), ChnToPY(QStringLiteral("螺丝刀")));
        d->Edit1->setText(QStringLiteral("HAND")); // replaced when saving
        const QByteArray jpeg = imageBytes("JPG", Qt::blue);
        const QString jpegFile = writeFile(m_files, QStringLiteral("a.jpg"), jpeg);
        // Stands in for the file dialog, which would otherwise wait for a user. The lambda holds
        // jpegFile by reference, so it is valid only within this test, and cleanup() removes it.
        GoodsForm::setPictureChooserForTesting([&](QWidget *) { return jpegFile; });
        d->btnLoadPicture->click();
        QVERIFY(d->pictureShown());

        // The recorder stays for the rest of the test, so the empty list is checked after each of
        // the two saves. A new item is saved without a message, while a modified one reports
        // 货品修改成功.
        okvtest::BoxRecorder boxes;
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), QStringList{});
        const QString key = scalar(okv::db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP240301001'"))
                                .toString();
        QVERIFY(!key.isEmpty());
        // These values stand in the same order as the column names below and are paired by
        // position, so an entry added to one list needs its partner in the other. The second value
        // is derived from the name, which shows that the HAND typed into Edit1 did not survive the
        // save.
        const QStringList expected = {"螺丝刀", ChnToPY(QStringLiteral("螺丝刀")), "五金", "6寸", "12.5", "箱", "把",
                                      "12", "2", "24", "5", "一年", "一号库", "DW1.甲厂", "6901", "18", "备注一"};
        const QStringList columns = {"名称", "助记码", "类别", "规格", "进货价", "辅助单位", "单位", "换算比率",
                                     "辅助库存", "库存", "警戒库存", "保修期", "仓位", "供应商", "条码", "出货价", "备注"};
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(column(key, columns[i]), expected[i]);
        QCOMPARE(column(key, QStringLiteral("ID")).size(), 24);
        // The stored bytes must equal the file's bytes, so the picture is kept as loaded and not
        // encoded again.
        QCOMPARE(picture(key).toByteArray(), jpeg);
        QVERIFY(stockViewCodes().contains(QStringLiteral("HP240301001")));
        auto *pickerList = frmSelectFit->DBGrid1->model();
        QCOMPARE(pickerList->rowCount(), 1);
        QCOMPARE(pickerList->index(0, okv::picker::ColNo).data().toString(), QStringLiteral("HP240301001"));

        // Saved: read-only, 新建 offered, the picture buttons still there.
        QCOMPARE(d->state(), TfrmNewCang::State::Saved);
        QCOMPARE(d->BitBtn1->text(), QStringLiteral("新建"));
        QVERIFY(d->EditName->isReadOnly() && d->Memo1->isReadOnly());
        QVERIFY(!d->ComboBox4->isEnabled());
        QVERIFY(d->btnLoadPicture->isEnabled());

        // One button does both jobs, and its caption tells which is next: saving leads to the
        // Saved state and 新建, and pressing that leads to NextEntry and 保存, now without the
        // shortcut letter.
        d->BitBtn1->click();
        QCOMPARE(d->state(), TfrmNewCang::State::NextEntry);
        QCOMPARE(d->BitBtn1->text(), QStringLiteral("保存"));
        QCOMPARE(d->EditNo->text(), QStringLiteral("HP240301002"));
        QCOMPARE(focusedField(), QStringLiteral("EditNo"));
        QStringList next = snapshot(d);
        // The number has just been checked on its own. Of the other 17 fields only the ratio,
        // which becomes 1, and the remark, which is carried over, hold anything. On first opening
        // the ratio was empty instead.
        next.removeFirst();
        QCOMPARE(next, (QStringList{"", "", "", "", "", "", "", "1", "", "", "", "", "", "", "", "", "备注一"}));
        QVERIFY(!d->EditType->isReadOnly());
        QVERIFY(!d->pictureShown());
        // A picture can be loaded or deleted again only after the second item is saved, as the
        // check after that save shows.
        QVERIFY(!d->btnLoadPicture->isEnabled() && !d->btnDeletePicture->isEnabled());

        // Filling in the same values again brings back the barcode 6901, which the first item
        // already holds. It is changed to 6902 below, since the save would otherwise be refused
        // with 条码不能相同！.
        fillValid(d);
        d->Memo1->setPlainText(QStringLiteral("备注一"));
        d->EditName->setText(QStringLiteral("扳手"));
        d->EditMa->setText(QStringLiteral("6902"));
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(goodsCount(), 2);
        const QString second = scalar(okv::db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP240301002'"))
                                   .toString();
        QCOMPARE(column(second, QStringLiteral("备注")), QStringLiteral("备注一"));
        // No picture was loaded for the second item, so a null column proves that the first item's
        // picture was not carried along with the remark.
        QVERIFY(picture(second).isNull());
        QVERIFY(d->btnLoadPicture->isEnabled());
        QCOMPARE(frmSelectFit->DBGrid1->model()->rowCount(), 2);
    }

    // A goods item entered holding stock is a ledger line from nothing,
    // saved with it; one entered empty has none.
    void newGoodsStockIsLedgered()
    {
        // The pickers and drop-downs can only offer what is stored, so the category, the units and
        // the location are written before the dialog opens. Key and name must match the text that
        // drivePicker() looks for.
        execute(m_db->fixture(), QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values ('0001', '工具', '全部', '1')"));
        for (const char *u : {"箱", "把"})
            okv::smallcat::addName(okv::db(), okv::smallcat::Kind::Units, QString::fromUtf8(u));
        okv::smallcat::addName(okv::db(), okv::smallcat::Kind::Locations, QStringLiteral("一号库"));
        TfrmNewCang *d = openNew();
        okvtest::BoxRecorder boxes;
        // Enters one item the way an operator does, with keys and clicks instead of setters. A
        // QVERIFY that fails inside a lambda returns only from the lambda, so each caller has to
        // ask QTest::currentTestFailed() and leave the test itself.
        const auto enter = [&](const QString &name, const QString &stock, const QString &auxStock) {
            okvtest::retype(d->EditName, name);
            {
                // The recorder lives only for this click, so the category picker is driven by
                // drivePicker() while the steps after it run without a handler.
                okvtest::ModalRecorder modal;
                modal.handler = drivePicker;
                QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
            }
            const QList<std::pair<QComboBox *, QString>> chosen{
                {d->ComboBox6, QStringLiteral("箱")}, {d->ComboBox2, QStringLiteral("把")}, {d->ComboBox4, QStringLiteral("一号库")}};
            for (const auto &[box, text] : chosen)
                QVERIFY(okvtest::chooseFromList(box, text, okvtest::Choose::MouseClick));
            const QList<std::pair<QLineEdit *, QString>> typed{{d->EditJin, "12.5"}, {d->Edit6, "12"}, {d->Edit4, auxStock},
                                                               {d->Edit3, stock},    {d->EditJing, "5"}, {d->Edit5, "18"}};
            for (const auto &[field, text] : typed)
                okvtest::retype(field, text);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        };
        enter(QStringLiteral("螺丝刀"), QStringLiteral("24"), QStringLiteral("2"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(d->state(), TfrmNewCang::State::Saved);
        // The line runs from nothing to the stock entered, 0 plus 24 gives 24, and 0 plus 2 gives
        // 2 for the auxiliary stock. The amount checked below is quantity times purchase price, 24
        // × 12.5 = 300.
        const QStringList first{"新建货品 盘点 2024-03-01 HP240301001/螺丝刀/一号库 0 24 24 / 0 2 2"};
        QCOMPARE(ledgerLines(), first);
        const QVariantMap line = okvtest::readRow(okv::db(), QStringLiteral("select 单价, 金额, 类型, 类别 from 出入库明细"));
        QCOMPARE(line["单价"].toDouble(), 12.5);
        QCOMPARE(line["金额"].toDouble(), 300.0);
        QCOMPARE(line["类型"].toString(), QStringLiteral("入库"));
        QCOMPARE(line["类别"].toString(), QStringLiteral("工具"));

        QTest::mouseClick(d->BitBtn1, Qt::LeftButton); // 新建
        // A second item with both stocks at 0 is saved like any other but adds nothing to the
        // ledger, so the list is still the single line of the first item.
        enter(QStringLiteral("扳手"), QStringLiteral("0"), QStringLiteral("0"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(goodsCount(), 2);
        QCOMPARE(ledgerLines(), first);
    }

    // Saved and 新建 from the keyboard: the proposed number and the ratio's 1
    // give way to what is typed when Enter and the arrow keys reach them.
    void nextEntryTypedOver()
    {
        TfrmNewCang *d = openNew();
        fillValid(d);
        okvtest::BoxRecorder boxes;
        // Return presses the button only while the button has the focus, so the focus is placed
        // there first. After the save it is still there, and a second Return starts the next item.
        d->BitBtn1->setFocus();
        QTest::keyClick(d->BitBtn1, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(goodsCount(), 1);
        QCOMPARE(d->BitBtn1->text(), QStringLiteral("新建"));
        QTest::keyClick(d->BitBtn1, Qt::Key_Return);
        QCOMPARE(d->state(), TfrmNewCang::State::NextEntry);
        QCOMPARE(focusedField(), QStringLiteral("EditNo"));
        // The field holds HP240301002 at this point. Getting exactly HP7 means the old text was
        // selected when the focus arrived; otherwise the typed characters would be added to it.
        QTest::keyClicks(d->EditNo, "HP7");
        QCOMPARE(d->EditNo->text(), QStringLiteral("HP7"));
        // Down is used for these steps because it only moves the focus, whereas Enter opens a
        // picker in fields that have one. The loop stops at ComboBox2, where Enter is then tried.
        for (const char *name : {"EditName", "Edit1", "EditType", "EditSpic", "EditJin", "ComboBox6", "ComboBox2"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(focusedField(), QLatin1String(name));
        }
        okvtest::ModalRecorder modal; // Enter in 单位 opens its list
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(modal.shown, QStringList{"frmSelectDan"});
        QCOMPARE(focusedField(), QStringLiteral("Edit6"));
        QCOMPARE(d->Edit6->text(), QStringLiteral("1"));
        // Typing over the selected 1 gives 50. Without the selection it would have become 501 or
        // 150.
        QTest::keyClicks(d->Edit6, "50");
        QCOMPARE(d->Edit6->text(), QStringLiteral("50"));
    }

    void newGoodsNumberAndBarcode_data()
    {
        // Each entry is a number and a barcode split by a bar, and the bar is needed even when the
        // barcode is empty. An empty savedAs means the save must be refused.
        QTest::addColumn<QStringList>("stored"); // 编号|条码
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("savedAs"); // empty: nothing inserted
        // A taken number is raised by one without a message, so HP240301001 is saved as
        // HP240301002. This is tried once only: if 002 is taken too, as in the next row, the save
        // is refused.
        QTest::newRow("taken number is raised once") << QStringList{"HP240301001|"} << "HP240301001" << ""
                                                     << QStringList{} << "HP240301002";
        QTest::newRow("raised number taken too") << QStringList{"HP240301001|", "HP240301002|"} << "HP240301001"
                                                 << "" << QStringList{"编号不能相同！"} << "";
        // ABC ends in no digits that could be raised, so a clash is reported at once.
        QTest::newRow("taken number without a sequence") << QStringList{"ABC|"} << "ABC" << ""
                                                         << QStringList{"编号不能相同！"} << "";
        QTest::newRow("blanks around a taken number") << QStringList{"HP240301001|"} << " HP240301001 " << ""
                                                      << QStringList{} << "HP240301002";
        // Only the typed number is trimmed. The stored "X1 " keeps its trailing blank and so
        // differs from the trimmed "X1", which counts as free.
        QTest::newRow("blanks around a free number") << QStringList{"X1 |"} << " X1 " << "" << QStringList{} << "X1";
        QTest::newRow("taken barcode") << QStringList{"G1|6901"} << "X1" << "6901" << QStringList{"条码不能相同！"}
                                       << "";
        // The number's clash does not stop the barcode test. Both messages appear in one attempt,
        // the number's first, and nothing is inserted.
        QTest::newRow("both taken, both told") << QStringList{"G1|6901", "HP240301001|", "HP240301002|"}
                                               << "HP240301001" << "6901"
                                               << QStringList{"编号不能相同！", "条码不能相同！"} << "";
        QTest::newRow("empty barcodes never clash") << QStringList{"G1|"} << "X1" << "" << QStringList{} << "X1";
    }
    void newGoodsNumberAndBarcode()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, number);
        QFETCH(QString, barcode);
        QFETCH(QStringList, messages);
        QFETCH(QString, savedAs);
        for (const QString &s : stored) {
            // split() keeps empty parts by default, so "ABC|" gives "ABC" and an empty string, and
            // parts[1] is there even without a barcode.
            const QStringList parts = s.split('|');
            // The name begins with 旧 so that the count further down, which asks for the name 螺丝刀,
            // can match only the row the dialog has written.
            addGoods({{"编号", parts[0]}, {"名称", QStringLiteral("旧") + parts[0]}, {"条码", parts[1]}});
        }
        TfrmNewCang *d = openNew();
        fillValid(d);
        d->EditNo->setText(number);
        d->EditMa->setText(barcode);
        okvtest::BoxRecorder boxes;
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), messages);
        if (savedAs.isEmpty()) {
            QCOMPARE(goodsCount(), stored.size());
            // A refused number is cleared and an accepted one left alone, so the field is empty
            // exactly when its message was shown. The barcode works the same way, except that it
            // may have been empty from the start.
            QCOMPARE(d->EditNo->text().isEmpty(), messages.contains(QStringLiteral("编号不能相同！")));
            QCOMPARE(d->EditMa->text().isEmpty(), barcode.isEmpty() || messages.contains("条码不能相同！"));
            QCOMPARE(d->state(), TfrmNewCang::State::Entry);
        } else {
            QCOMPARE(goodsCount(), stored.size() + 1);
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录 where 编号 = '%1' and "
                                                              "名称 = '螺丝刀'").arg(savedAs)),
                     1);
            QCOMPARE(d->state(), TfrmNewCang::State::Saved);
        }
    }

    // The first refused field in the dialogs' order: its message, and the focus there.
    void refusedFields_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // The limits count bytes with a hanzi as two, so 100 hanzi and one letter come to 201
        // although the string has only 101 characters. A check by character count would let this
        // name through.
        const QString name201 = QString(100, QChar(0x4E00)) + QLatin1Char('a');
        QTest::newRow("blank number") << QVariantMap{{"EditNo", "   "}} << "货品编号不能为空" << "EditNo";
        QTest::newRow("name") << QVariantMap{{"EditName", ""}} << "请输入货品名称" << "EditName";
        QTest::newRow("category") << QVariantMap{{"EditType", ""}} << "请输入货品类别" << "EditType";
        QTest::newRow("a lone point is no price") << QVariantMap{{"EditJin", "."}} << "请输入进货价" << "EditJin";
        // When several fields are wrong only the first in the checking order is reported, and that
        // order is not quite the form's: the ratio is tested before the auxiliary unit that stands
        // ahead of it.
        QTest::newRow("ratio before the auxiliary unit") << QVariantMap{{"ComboBox6", ""}, {"Edit6", ""}}
                                                         << "请输入换算比率" << "Edit6";
        QTest::newRow("auxiliary unit") << QVariantMap{{"ComboBox6", ""}} << "请输入货品辅助单位" << "ComboBox6";
        QTest::newRow("unit") << QVariantMap{{"ComboBox2", ""}} << "请输入货品单位" << "ComboBox2";
        QTest::newRow("auxiliary stock") << QVariantMap{{"Edit4", ""}} << "请输入辅助库存" << "Edit4";
        QTest::newRow("stock") << QVariantMap{{"Edit3", ""}} << "请输入库存" << "Edit3";
        QTest::newRow("alert stock") << QVariantMap{{"EditJing", ""}} << "请输入警戒库存" << "EditJing";
        QTest::newRow("sale price") << QVariantMap{{"Edit5", ""}} << "请输入出货价" << "Edit5";
        // All required fields are tested before the first length. The name is too long and comes
        // earlier in the form, yet the missing sale price is the one reported.
        QTest::newRow("required before lengths") << QVariantMap{{"EditName", name201}, {"Edit5", ""}}
                                                 << "请输入出货价" << "Edit5";
        QTest::newRow("name of 201 bytes") << QVariantMap{{"EditName", name201}} << "货品名称不得超过200"
                                           << "EditName";
        QTest::newRow("hand-typed initials") << QVariantMap{{"Edit1", QString(201, 'A')}} << "拼音码不得超过200"
                                             << "Edit1";
        QTest::newRow("supplier of 1301 bytes") << QVariantMap{{"ComboBox3", QString(1301, 'S')}}
                                                << "货品供应商不得超过1300" << "ComboBox3";
        QTest::newRow("remark of 3001 bytes") << QVariantMap{{"Memo1", QString(3001, 'r')}} << "备注不得超过3000"
                                              << "Memo1";
        // The other limited fields, one byte over (a hanzi counts two).
        const QString over200 = QString(100, QChar(u'字')) + QLatin1Char('x');
        const struct {
            const char *field, *message;
        } over[] = {{"EditNo", "货品编号不得超过200"},      {"EditType", "货品类别不得超过200"},
                    {"EditSpic", "货品规格不得超过200"},    {"ComboBox6", "货品辅助单位不得超过200"},
                    {"ComboBox2", "货品单位不得超过200"},   {"ComboBox1", "货品保修期不得超过200"},
                    {"ComboBox4", "货品仓位不得超过200"},   {"EditMa", "货品条码不得超过200"}};
        // Builds one row per field from the table above. 100 hanzi and one letter make 201 bytes,
        // one over the limit these fields share. The field's name serves as the key to set and as
        // the expected focus.
        for (const auto &o : over)
            QTest::addRow("%s of 201 bytes", o.field) << QVariantMap{{o.field, over200}} << o.message << o.field;
        QTest::newRow("name first among lengths") << QVariantMap{{"EditName", name201}, {"EditMa", QString(201, '6')}}
                                                  << "货品名称不得超过200" << "EditName";
        // Exactly 200, 1300 and 3000 bytes are still accepted. An empty message tells the test to
        // expect a save instead of a refusal.
        QTest::newRow("at the limits") << QVariantMap{{"EditName", QString(100, QChar(0x4E00))},
                                                      {"ComboBox3", QString(1300, 'S')}, {"Memo1", QString(3000, 'r')}}
                                       << "" << "";
    }
    void refusedFields()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TfrmNewCang *d = openNew();
        fillValid(d);
        // The form is valid before these values are written over it, so the named field is the
        // only cause of a refusal.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            setField(d, it.key(), it.value().toString());
        // click() does not move the focus, so it would stay on the button. Finding it on another
        // field afterwards shows that the refusal put it there.
        d->BitBtn1->setFocus();
        okvtest::BoxRecorder boxes;
        d->BitBtn1->click();
        if (message.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{});
            QCOMPARE(goodsCount(), 1);
            return;
        }
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(focusedField(), focus);
        QCOMPARE(goodsCount(), 0);
        QCOMPARE(d->state(), TfrmNewCang::State::Entry);
    }

    // The goods key is stored without blanks around it, so lookups by the
    // trimmed key find the new row.
    void newGoodsKeyStoredTrimmed()
    {
        TfrmNewCang *d = openNew();
        fillValid(d);
        setField(d, QStringLiteral("EditNo"), QStringLiteral("  HP7 "));
        setField(d, QStringLiteral("EditName"), QStringLiteral(" 螺丝刀  "));
        setField(d, QStringLiteral("ComboBox4"), QStringLiteral(" 一号库 "));
        okvtest::BoxRecorder boxes;
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), QStringList{});
        // The comparison is exact, so a blank left around the number, the name or the location
        // would leave the key empty and fail the test.
        const QString key = scalar(okv::db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP7' and "
                                                             "名称 = :n and 仓位 = :l"),
                                   {{"n", QStringLiteral("螺丝刀")}, {"l", QStringLiteral("一号库")}})
                                .toString();
        QVERIFY(!key.isEmpty());
        QCOMPARE(column(key, QStringLiteral("助记码")), ChnToPY(QStringLiteral("螺丝刀")));
    }

    // Leaving 换算比率 at 0 warns, and 0 may still be saved.
    void ratioWarning()
    {
        TfrmNewCang *d = openNew();
        fillValid(d);
        d->Edit6->setText(QStringLiteral("0"));
        d->Edit6->setFocus();
        okvtest::BoxRecorder boxes;
        // Enter leaves the field, which is what sets off the warning. It does not hold the user
        // back: the focus still moves on to Edit4.
        QTest::keyClick(d->Edit6, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("换算比率大于0的整数")});
        QCOMPARE(focusedField(), QStringLiteral("Edit4"));
        d->Edit6->setText(QStringLiteral("3"));
        d->Edit6->setFocus();
        // With 3 in the field, leaving it upwards must add no message, so the count stays at the
        // one from before.
        QTest::keyClick(d->Edit6, Qt::Key_Up);
        QCOMPARE(boxes.texts().size(), 1);
        // The focus has already left the field, and click() does not move it, so no warning for
        // leaving is due. The save accepts the 0 without a message of its own.
        d->Edit6->setText(QStringLiteral("0"));
        d->BitBtn1->click();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(scalar(okv::db(), QStringLiteral("select 换算比率 from 货品目录")).toDouble(), 0.0);
    }

    // Enter in a field with a picker opens it and moves on; the other forward
    // keys only move; from 备注 the next stop is 保存; Esc closes.
    void keyboardOrder()
    {
        TfrmNewCang *d = openNew();
        okvtest::ModalRecorder modal;
        d->ComboBox2->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(modal.shown, QStringList{"frmSelectDan"});
        // The picker is told through this global which field it is to fill; 3 is the value
        // pickers_data() lists for 单位 in the new-goods dialog. The recorder has no handler here,
        // so nothing is picked and only the opening counts.
        QCOMPARE(catalogPickerMode, 3);
        QCOMPARE(focusedField(), QStringLiteral("Edit6"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(focusedField(), QStringLiteral("ComboBox2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focusedField(), QStringLiteral("Edit6"));
        // Still one dialog, the one opened by Enter. Moving through the same field with Left and
        // Down did not open it again.
        QCOMPARE(modal.shown.size(), 1);
        d->Memo1->setFocus();
        // In a plain text field Return would normally start a new line. Here it has to move the
        // focus to the save button.
        QTest::keyClick(d->Memo1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d->BitBtn1));
        // Typed characters are not navigation, and the number fields take only a number.
        d->EditJin->setFocus();
        // The letter and the second point are dropped and the rest kept, so "1a2.5." becomes 12.5.
        // Keys are needed for this, since setText() would bypass the filter.
        QTest::keyClicks(d->EditJin, "1a2.5.");
        QCOMPARE(d->EditJin->text(), QStringLiteral("12.5"));
        QCOMPARE(focusedField(), QStringLiteral("EditJin"));
        QTest::keyClick(d->EditJin, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    }

    void modifyChecks_data()
    {
        // Each row starts from the goods HP1/扳手/一号库 with barcode 690, beside a second row of the
        // same goods in 二号库 and another goods HP2 with barcode 691. An empty focus means that it
        // is not tested, as after a save, when the dialog has closed.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QVariantMap>("stored"); // columns of the edited row afterwards
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("ledger");
        const QString ok = QStringLiteral("货品修改成功");
        const QString name201 = QString(100, QChar(0x4E00)) + QLatin1Char('a');
        QTest::newRow("name only: shared number and barcode are not tested")
            << QVariantMap{{"EditName", "大扳手"}} << QStringList{ok}
            << QVariantMap{{"名称", "大扳手"}, {"助记码", ChnToPY(QStringLiteral("大扳手"))}, {"编号", "HP1"}} << ""
            // The ledger keeps goods rows by 编号, 名称 and 仓位: the stock
            // leaves the old name for the new.
            << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 -5 0 / 0.5 -0.5 0",
                           "修改货品 盘点 2024-03-01 HP1/大扳手/一号库 0 5 5 / 0 0.5 0.5"};
        QTest::newRow("number of another goods") << QVariantMap{{"EditNo", "HP2"}} << QStringList{"编号不能相同！"}
                                                 << QVariantMap{{"编号", "HP1"}} << "EditNo" << QStringList{};
        QTest::newRow("barcode of another goods") << QVariantMap{{"EditMa", "691"}} << QStringList{"条码不能相同！"}
                                                  << QVariantMap{{"条码", "690"}} << "EditMa" << QStringList{};
        // Both clashes are reported, and the focus ends on the barcode because that is the last
        // one refused. Neither value reaches the row.
        QTest::newRow("both taken, both told") << QVariantMap{{"EditNo", "HP2"}, {"EditMa", "691"}}
                                               << QStringList{"编号不能相同！", "条码不能相同！"}
                                               << QVariantMap{{"编号", "HP1"}, {"条码", "690"}} << "EditMa"
                                               << QStringList{};
        QTest::newRow("barcode only") << QVariantMap{{"EditMa", "699"}} << QStringList{ok}
                                      << QVariantMap{{"条码", "699"}, {"编号", "HP1"}} << "" << QStringList{};
        // The stock leaves the old key and arrives under the new one in two lines, minus 5 to 0
        // and plus 5 from 0. Both the row and the ledger carry the values without blanks.
        QTest::newRow("goods key written trimmed")
            << QVariantMap{{"EditNo", " HP9 "}, {"EditName", " 大扳手 "}, {"ComboBox4", " 三号库 "}} << QStringList{ok}
            << QVariantMap{{"编号", "HP9"}, {"名称", "大扳手"}, {"仓位", "三号库"}} << ""
            << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 -5 0 / 0.5 -0.5 0",
                           "修改货品 盘点 2024-03-01 HP9/大扳手/三号库 0 5 5 / 0 0.5 0.5"};
        // The same number and name may have one row per location. Moving this row to 二号库 would
        // create a second one there, so the save is refused and the dialog stays open.
        const QString moved = QStringLiteral("该货品在仓位“二号库”已有一行，不能移到该仓位，修改未保存");
        QTest::newRow("moved where the goods has a row") << QVariantMap{{"ComboBox4", "二号库"}} << QStringList{moved}
                                                         << QVariantMap{{"仓位", "一号库"}} << "ComboBox4"
                                                         << QStringList{};
        QTest::newRow("moved there, blanks around") << QVariantMap{{"ComboBox4", " 二号库 "}} << QStringList{moved}
                                                    << QVariantMap{{"仓位", "一号库"}} << "ComboBox4" << QStringList{};
        // The name is unchanged, so initials typed by hand are kept, unlike in the first row,
        // where a new name brings new initials. Stock goes from 5 by 3 to 8, and the auxiliary
        // stock is written as it was, with a change of 0.
        QTest::newRow("stock figures") << QVariantMap{{"Edit3", "8"}, {"Edit4", "0.5"}, {"Edit1", "KEEP"}}
                                       << QStringList{ok}
                                       << QVariantMap{{"库存", "8"}, {"辅助库存", "0.5"}, {"助记码", "KEEP"}} << ""
                                       << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 3 8 / 0.5 0 0.5"};
        // The changed number HP9 is free and passes its uniqueness test, then the missing name is
        // reported. In this order of events the focus stays on the button, while the next row,
        // with the number unchanged, moves it to the name.
        QTest::newRow("required after a uniqueness test leaves the focus")
            << QVariantMap{{"EditNo", "HP9"}, {"EditName", ""}} << QStringList{"请输入货品名称"}
            << QVariantMap{{"编号", "HP1"}} << "BitBtn1" << QStringList{};
        QTest::newRow("required without one moves it") << QVariantMap{{"EditName", ""}}
                                                       << QStringList{"请输入货品名称"}
                                                       << QVariantMap{{"名称", "扳手"}} << "EditName" << QStringList{};
        // HP2 belongs to another goods, but the name's length is tested before uniqueness, so only
        // the length is reported and the number is left alone.
        QTest::newRow("lengths come first") << QVariantMap{{"EditNo", "HP2"}, {"EditName", name201}}
                                            << QStringList{"货品名称不得超过200"} << QVariantMap{{"编号", "HP1"}}
                                            << "EditName" << QStringList{};
    }
    void modifyChecks()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QStringList, messages);
        QFETCH(QVariantMap, stored);
        QFETCH(QString, focus);
        QFETCH(QStringList, ledger);
        const QVariantMap goods{{"名称", QStringLiteral("扳手")}, {"类别", QStringLiteral("五金")},
                                {"单位", QStringLiteral("把")},   {"辅助单位", QStringLiteral("箱")},
                                {"换算比率", 10},                 {"库存", 5},
                                {"辅助库存", 0.5},                {"警戒库存", 1},
                                {"进货价", 3},                    {"出货价", 4.25},
                                {"条码", "690"},                  {"编号", "HP1"}};
        QVariantMap first = goods, second = goods, other = goods;
        first.insert("仓位", QStringLiteral("一号库"));
        second.insert("仓位", QStringLiteral("二号库"));
        // Inserting a map into a map replaces the values of keys already there, so this row
        // differs from the shared one in number, name, barcode and location only.
        other.insert({{"编号", "HP2"}, {"名称", QStringLiteral("锤子")}, {"条码", "691"}, {"仓位", ""}});
        const QString key = addGoods(first);
        const QString sameGoods = addGoods(second);
        addGoods(other);

        TfrmMdfCang *d = openModify(key);
        QCOMPARE(d->windowTitle(), QStringLiteral("修改货品"));
        QCOMPARE(d->EditNo->text(), QStringLiteral("HP1"));
        QCOMPARE(d->Edit5->text(), QStringLiteral("4.25"));
        QCOMPARE(d->ComboBox4->currentText(), QStringLiteral("一号库"));
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            setField(d, it.key(), it.value().toString());
        // The focus starts on the button, so that a refusal which moves it can be told from one
        // which leaves it.
        d->BitBtn1->setFocus();
        okvtest::BoxRecorder boxes;
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), messages);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(column(key, it.key()), it.value().toString());
        // Only a save closes the dialog, so the success message and the dialog's visibility must
        // always be opposite to each other.
        const bool saved = messages == QStringList{QStringLiteral("货品修改成功")};
        QCOMPARE(d->isVisible(), !saved);
        if (!focus.isEmpty())
            QCOMPARE(focusedField(), focus);
        if (messages.contains(QStringLiteral("编号不能相同！")))
            QVERIFY(d->EditNo->text().isEmpty());
        // The other location's row is never touched; the ledger only where
        // stock changed.
        QCOMPARE(column(sameGoods, QStringLiteral("编号")), QStringLiteral("HP1"));
        QCOMPARE(column(sameGoods, QStringLiteral("名称")), QStringLiteral("扳手"));
        QCOMPARE(ledgerLines(), ledger);
    }

    // 库存 and 辅助库存 typed in 修改货品 as the clerk does: each change a
    // ledger line of the row from the stock before to the stock typed, dated
    // the day it is saved, counted like a stocktaking difference.
    void stockTypedIsLedgered_data()
    {
        // The change is the typed stock less the old one: 1.25 − 5 = −3.75. A change in the
        // auxiliary stock alone still makes a line, with quantity 0 and 2 − 0.5 = 1.5. Values
        // typed again unchanged are saved but make none.
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("auxStock");
        QTest::addColumn<QStringList>("ledger");
        QTest::newRow("库存 up") << "8" << "0.5" << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 3 8 / 0.5 0 0.5"};
        QTest::newRow("库存 down") << "1.25" << "0.5"
                                 << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 -3.75 1.25 / 0.5 0 0.5"};
        QTest::newRow("辅助库存 alone") << "5" << "2"
                                    << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 0 5 / 0.5 1.5 2"};
        QTest::newRow("both to nothing") << "0" << "0"
                                         << QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/一号库 5 -5 0 / 0.5 -0.5 0"};
        QTest::newRow("typed as it was") << "5" << "0.5" << QStringList{};
    }
    void stockTypedIsLedgered()
    {
        QFETCH(QString, stock);
        QFETCH(QString, auxStock);
        QFETCH(QStringList, ledger);
        const QString key = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")}, {"仓位", QStringLiteral("一号库")},
                                      {"类别", QStringLiteral("五金")}, {"单位", QStringLiteral("把")},
                                      {"辅助单位", QStringLiteral("箱")}, {"换算比率", 10}, {"库存", 5}, {"辅助库存", 0.5},
                                      {"警戒库存", 1}, {"进货价", 3}, {"出货价", 4}});
        TfrmMdfCang *d = openModify(key);
        okvtest::retype(d->Edit3, stock);
        okvtest::retype(d->Edit4, auxStock);
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("货品修改成功")});
        QCOMPARE(column(key, QStringLiteral("库存")), stock);
        QCOMPARE(ledgerLines(), ledger);
        const QVariantMap line = okvtest::readRow(okv::db(), QStringLiteral("select 单价, 金额, 类型 from 出入库明细"));
        if (!ledger.isEmpty()) {
            QCOMPARE(line["单价"].toDouble(), 3.0);
            // The amount is the purchase price of 3 times the change in stock, so 1.25 gives 3 ×
            // −3.75 = −11.25. The type follows the main stock alone and is 相同 when only the
            // auxiliary stock moved.
            QCOMPARE(line["金额"].toDouble(), 3 * (stock.toDouble() - 5));
            QCOMPARE(line["类型"].toString(), stock.toDouble() > 5   ? QStringLiteral("入库")
                                             : stock.toDouble() < 5 ? QStringLiteral("出库")
                                                                    : QStringLiteral("相同"));
        }
    }

    // The row and its ledger line are saved together or not at all.
    void stockEditAllOrNothing()
    {
        // The row has no location, which is why the expected ledger line below has nothing after
        // the second slash.
        const QString key = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")}, {"类别", QStringLiteral("五金")},
                                      {"单位", QStringLiteral("把")}, {"辅助单位", QStringLiteral("箱")}, {"换算比率", 10},
                                      {"库存", 5}, {"辅助库存", 0.5}, {"警戒库存", 1}, {"进货价", 3}, {"出货价", 4}});
        TfrmMdfCang *d = openModify(key);
        okvtest::retype(d->Edit3, QStringLiteral("8"));
        okvtest::BoxRecorder boxes;
        {
            // Makes inserts into the ledger's detail table fail for as long as the object lives.
            // The block ends it, so that the second save further down can succeed.
            okvtest::InjectedFailure failure(m_db->fixture(), QStringLiteral("出入库明细"), QStringLiteral("insert"));
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        }
        QCOMPARE(boxes.texts().size(), 1);
        // Only the number of messages is fixed, and that it is not the success text; the wording
        // of the error is left open.
        QVERIFY2(boxes.texts().first() != QStringLiteral("货品修改成功"), qPrintable(boxes.texts().first()));
        QVERIFY(d->isVisible());
        QCOMPARE(column(key, QStringLiteral("库存")), QStringLiteral("5"));
        // No header may remain either. Together with the stock still at 5, this shows that the
        // failed detail line left nothing of the save behind.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 出入库单")), 0);
        // Saved again once the ledger takes it.
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QCOMPARE(column(key, QStringLiteral("库存")), QStringLiteral("8"));
        QCOMPARE(ledgerLines(), QStringList{"修改货品 盘点 2024-03-01 HP1/扳手/ 5 3 8 / 0.5 0 0.5"});
    }

    // Pictures belong to one goods row: loaded and saved by its key, in the
    // format they were loaded in.
    void pictureRoundTrip()
    {
        const QByteArray png = imageBytes("PNG", Qt::red), jpeg = imageBytes("JPG", Qt::blue),
                         bmp = imageBytes("BMP", Qt::green);
        // The two rows share number and name and differ only in location and picture, so a dialog
        // that looked pictures up by number would show or overwrite the wrong one.
        const QString first = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")},
                                        {"仓位", QStringLiteral("一号库")}, {"图片", png}});
        const QString second = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")},
                                         {"仓位", QStringLiteral("二号库")}, {"图片", jpeg}});
        const QString odd = addGoods({{"编号", "HP2"}, {"名称", QStringLiteral("锤子")},
                                      {"图片", QByteArray("no picture at all")}});
        // The rows were inserted with only a few columns. The dialog refuses to save without
        // category, price, units, ratio and stocks, so they are filled in here for all three.
        for (const QString &k : {first, second, odd})
            execute(m_db->fixture(), QStringLiteral("update 货品目录 set 类别='五金', 进货价=1, 换算比率=1, 辅助单位='箱', "
                                              "单位='把', 辅助库存=0, 库存=0, 警戒库存=0, 出货价=2 where 流水号=:k"),
                    {{"k", k.toLongLong()}});
        okvtest::BoxRecorder boxes;

        TfrmMdfCang *d = openModify(second);
        QCOMPARE(d->picture(), jpeg);
        QVERIFY(d->pictureShown());
        // A file that is no picture is refused and changes nothing.
        QVERIFY(!d->loadPicture(writeFile(m_files, QStringLiteral("notes.txt"), "text")));
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("无法识别的图片文件")));
        QCOMPARE(d->picture(), jpeg);
        // A bitmap replaces the JPEG, and after the save the column must hold the bitmap's own
        // bytes, while the PNG of the other row is unchanged.
        QVERIFY(d->loadPicture(writeFile(m_files, QStringLiteral("c.bmp"), bmp)));
        d->BitBtn1->click();
        QCOMPARE(picture(second).toByteArray(), bmp);
        QCOMPARE(picture(first).toByteArray(), png);

        d = openModify(first);
        QCOMPARE(d->picture(), png);
        d->btnDeletePicture->click();
        QVERIFY(!d->pictureShown());
        d->BitBtn1->click();
        // Deleting a picture writes null and not an empty value, which picture() can tell apart.
        QVERIFY(picture(first).isNull());
        QCOMPARE(picture(second).toByteArray(), bmp);

        // Bytes that no decoder reads do not stop the dialog and are kept.
        d = openModify(odd);
        QVERIFY(!d->pictureShown());
        d->EditSpic->setText(QStringLiteral("大号"));
        d->BitBtn1->click();
        QCOMPARE(column(odd, QStringLiteral("规格")), QStringLiteral("大号"));
        QCOMPARE(picture(odd).toByteArray(), QByteArray("no picture at all"));
        // The three saves are those of the second, the first and the unreadable row. The message
        // about the text file is in the same list but is not counted.
        QCOMPARE(boxes.texts().count(QStringLiteral("货品修改成功")), 3);
    }

    // The stock view's 修改 leaves the dialog open beside it; a save brings
    // the stock view and the goods picker to the edited row.
    void modifyBesideStockView()
    {
        // Keys are kept in the order HP1 to HP3, the order in which the stock view is expected to
        // list the rows, so keys[2] belongs to row 2.
        QList<QString> keys;
        for (int i = 1; i <= 3; ++i)
            keys << addGoods({{"编号", QStringLiteral("HP%1").arg(i)}, {"名称", QStringLiteral("货%1").arg(i)},
                              {"类别", "A"}, {"进货价", 1}, {"换算比率", 1}, {"辅助单位", "a"}, {"单位", "b"},
                              {"辅助库存", 0}, {"库存", 0}, {"警戒库存", 0}, {"出货价", 2}});
        openStockViewAndPicker();
        frmCangKu->DBGrid1->setCurrentIndex(frmCangKu->goodsList()->index(1, okv::stock::ColCode));
        frmCangKu->btnModify->click();
        // A QPointer becomes null when its object is destroyed. That is how the check after the
        // second 修改 can tell that the first dialog was deleted and not merely hidden.
        QPointer<TfrmMdfCang> first = frmMdfCang;
        QVERIFY(first && first->isVisible() && !first->isModal());
        QCOMPARE(first->EditNo->text(), QStringLiteral("HP2"));
        // A second 修改 replaces the open dialog.
        frmCangKu->DBGrid1->setCurrentIndex(frmCangKu->goodsList()->index(2, okv::stock::ColCode));
        frmCangKu->btnModify->click();
        QVERIFY(!first);
        TfrmMdfCang *d = frmMdfCang;
        QCOMPARE(d->rowKey(), keys[2]);
        // The current row is moved away from the one being edited, so that finding row 2 current
        // after the save proves that the save brought the view back to it.
        frmCangKu->DBGrid1->setCurrentIndex(frmCangKu->goodsList()->index(0, okv::stock::ColCode));

        d->Edit5->setText(QStringLiteral("9.5"));
        currentFit.goodsRowKey = keys[0]; // another opener wrote it meanwhile
        okvtest::BoxRecorder boxes;
        // The dialog must save the row it was opened for, keys[2], though both the global key and
        // the stock view's current row now point to the first goods.
        d->BitBtn1->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("货品修改成功")});
        QVERIFY(!d->isVisible());
        QCOMPARE(frmCangKu->currentRow(), 2);
        QCOMPARE(frmCangKu->goodsList()->index(2, okv::stock::ColSellPrice).data().toString(), QStringLiteral("9.5"));
        QCOMPARE(pickerCurrentKey(), keys[2]);

        // Double-click and the goods picker open it modally; the picker frees
        // its new-goods dialog once closed, the stock view leaves its own.
        okvtest::ModalRecorder modal;
        frmCangKu->DBGrid1DblClick();
        modifyGoodsDialogOpener();
        frmCangKu->btnNew->click();
        // The stock view's button leaves the dialog in the global pointer after it has closed,
        // while the picker's opener below deletes it, so the pointer is null again there. Code
        // that reads the pointer after opening must know which way it was opened.
        QVERIFY(frmNewCang);
        newGoodsDialogOpener();
        QVERIFY(!frmNewCang);
        QCOMPARE(modal.shown, (QStringList{"frmMdfCang", "frmMdfCang", "frmNewCang", "frmNewCang"}));
    }

    // Which field of which dialog each picker fills.
    void pickers_data()
    {
        // The two dialogs share button and field names but use different mode numbers, such as 2
        // and 9 for the auxiliary unit, so a picker can tell which dialog it is to fill. The mode
        // is the value its global must hold after the click.
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("new, 辅助单位") << false << "SpeedButton2" << 2 << "frmSelectDan" << "ComboBox6" << "打";
        QTest::newRow("new, 单位") << false << "SpeedButton3" << 3 << "frmSelectDan" << "ComboBox2" << "打";
        QTest::newRow("new, 仓位") << false << "SpeedButton4" << 4 << "frmCamgWei" << "ComboBox4" << "二号库";
        QTest::newRow("modify, 辅助单位") << true << "SpeedButton2" << 9 << "frmSelectDan" << "ComboBox6" << "打";
        QTest::newRow("modify, 单位") << true << "SpeedButton3" << 10 << "frmSelectDan" << "ComboBox2" << "打";
        QTest::newRow("modify, 仓位") << true << "SpeedButton4" << 11 << "frmCamgWei" << "ComboBox4" << "二号库";
        QTest::newRow("new, 类别") << false << "SpeedButton1" << 12 << "frmChooseLeiBie" << "EditType" << "工具";
        QTest::newRow("modify, 类别") << true << "SpeedButton1" << 13 << "frmChooseLeiBie" << "EditType" << "工具";
        QTest::newRow("new, 供应商") << false << "SpeedButton5" << 5 << "frmChooseGYS" << "ComboBox3"
                                   << "DW240301001.甲厂";
        QTest::newRow("modify, 供应商") << true << "SpeedButton5" << 6 << "frmChooseGYS" << "ComboBox3"
                                      << "DW240301001.甲厂";
    }
    void pickers()
    {
        QFETCH(bool, modify);
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        QFETCH(QString, text);
        using okv::smallcat::Kind;
        // The order of insertion counts, because drivePicker() takes the second row, which here is
        // 打 and below is 二号库.
        for (const char *u : {"箱", "打"})
            okv::smallcat::addName(okv::db(), Kind::Units, QString::fromUtf8(u));
        for (const char *l : {"一号库", "二号库"})
            okv::smallcat::addName(okv::db(), Kind::Locations, QString::fromUtf8(l));
        execute(m_db->fixture(), QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values ('0001', '工具', '全部', '1')"));
        execute(m_db->fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values ('DW240301001', '甲厂', 1)"));
        // The stored values differ from whatever the pickers will choose, so that a pick in the
        // modify dialog shows as a change.
        const QString key = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")}, {"单位", QStringLiteral("把")},
                                      {"辅助单位", QStringLiteral("盒")}, {"仓位", QStringLiteral("三号库")},
                                      {"类别", QStringLiteral("五金")}, {"供应商", "DW1.乙厂"}});
        GoodsForm *d = modify ? static_cast<GoodsForm *>(openModify(key)) : openNew();
        // The expected form is the present one with a single field replaced, so a picker that also
        // disturbed another field would fail the comparison.
        QStringList expected = snapshot(d);
        expected[fieldNames.indexOf(field)] = text;
        // Cleared first so that the value read after the click must come from this button and not
        // from an earlier test.
        catalogPickerMode = categoryPickerTarget = supplierPickerTarget = 0;
        okvtest::ModalRecorder modal;
        modal.handler = drivePicker;
        d->findChild<QPushButton *>(button)->click();
        QCOMPARE(modal.shown, QStringList{dialog});
        // Categories, suppliers and the plain lists each have their own global for the target, so
        // the dialog's name decides which one to read.
        const int set = dialog == "frmChooseLeiBie" ? categoryPickerTarget
                      : dialog == "frmChooseGYS"    ? supplierPickerTarget
                                                    : catalogPickerMode;
        QCOMPARE(set, mode);
        QCOMPARE(snapshot(d), expected);
    }

    // The goods dialogs show a supplier's code with a four-character name, a
    // goods name and a price whole in the project's font, picked or typed.
    void fieldsShowWhatTheyHold_data()
    {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("new, 供应商") << false << "ComboBox3" << "DW261215001.上海紧固";
        QTest::newRow("modify, 供应商") << true << "ComboBox3" << "DW261215001.上海紧固";
        QTest::newRow("new, 名称") << false << "EditName" << "不锈钢六角螺栓M8×30";
        QTest::newRow("modify, 进货价") << true << "EditJin" << "1003135.428889";
    }
    void fieldsShowWhatTheyHold()
    {
        QFETCH(bool, modify);
        QFETCH(QString, field);
        QFETCH(QString, text);
        // This is the only supplier stored, so picking the current row can only give this one. The
        // field shows it as the ID, a point and the name.
        execute(m_db->fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values ('DW261215001', '上海紧固', 1)"));
        const QString key = addGoods({{"编号", "HP1"}, {"名称", QStringLiteral("扳手")}, {"供应商", "DW1.乙厂"}});
        GoodsForm *d = modify ? static_cast<GoodsForm *>(openModify(key)) : openNew();
        QWidget *shown = d->findChild<QWidget *>(field);
        if (auto *edit = qobject_cast<QLineEdit *>(shown)) {
            okvtest::retype(edit, text);
            // Tab takes the focus out of the field, so the text is judged as it stands when the
            // user has moved on.
            QTest::keyClick(edit, Qt::Key_Tab);
        } else {
            // Drop-downs in these rows are the supplier field only, so the supplier button is the
            // one to click. A row for another drop-down would need its own button here.
            okvtest::ModalRecorder modal;
            modal.handler = drivePicker;
            d->SpeedButton5->click();
        }
        QCOMPARE(okvtest::shownText(shown), text);
    }

    // The drop-down lists read their table each time the field is entered.
    void dropDownLists()
    {
        using okv::smallcat::Kind;
        okv::smallcat::addName(okv::db(), Kind::Units, QStringLiteral("箱"));
        okv::smallcat::addName(okv::db(), Kind::Locations, QStringLiteral("一号库"));
        // The second supplier has 采购供应商 at 0 and must be missing from the list. The doubled quote
        // is SQL's way to write O'Neil, a name that would break a query built without care for
        // quotes.
        execute(m_db->fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values "
                                          "('DW1', '甲厂', 1), ('DW2', '乙厂', 0), ('DW3', 'O''Neil', 1)"));
        TfrmNewCang *d = openNew();
        const auto items = [](QComboBox *b) {
            QStringList out;
            for (int i = 0; i < b->count(); ++i)
                out << b->itemText(i);
            return out;
        };
        // Entering the field is what fills its list, so the focus is set before the items are
        // read.
        d->ComboBox6->setFocus();
        QCOMPARE(items(d->ComboBox6), QStringList{"箱"});
        QCOMPARE(d->ComboBox6->currentText(), QStringLiteral("箱"));
        // Added after the first unit list was read. Its appearance in ComboBox2 shows that the
        // table is read on entry and not once when the dialog opens.
        okv::smallcat::addName(okv::db(), Kind::Units, QStringLiteral("打"));
        d->ComboBox2->setFocus();
        QCOMPARE(items(d->ComboBox2), (QStringList{"箱", "打"}));
        // The text 件 is not among the stored units, yet filling the list leaves it in the field.
        QCOMPARE(d->ComboBox2->currentText(), QStringLiteral("件"));
        d->ComboBox4->setFocus();
        QCOMPARE(items(d->ComboBox4), QStringList{"一号库"});
        d->ComboBox3->setFocus();
        QCOMPARE(items(d->ComboBox3), (QStringList{"DW1.甲厂", "DW3.O'Neil"}));
        QCOMPARE(items(d->ComboBox1).size(), 11);
    }
};

// Supplies main() with the QApplication that widgets need. The class is declared in a .cpp file,
// so the moc output has to be included below it for Q_OBJECT and the test slots to work.
QTEST_MAIN(TestGoodsDialogs)
#include "tst_goodsdialogs.moc"
