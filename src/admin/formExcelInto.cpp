/*
 * Imports rows of an Excel sheet into goods, customers or suppliers, with a grid that pairs sheet
 * titles with database fields. Listing sheets, reading titles and importing all go through
 * openWorkbook, which keeps the workbook in m_book and reads it again only when the path or the
 * file has changed. Button1Click fills the grid and the title list; Button2Click sends both to
 * importSheet. Reading runs on a worker thread and importing on this one, but both let window
 * events through, so m_opening and m_progress mark them as running and handlers check these before
 * starting work.
 */
#include "formExcelInto.h"

#include "FormSupport.h"

#include "views/FormHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QProgressDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

using okv::admin::ImportTarget;

namespace {

// One chooser shared by all dialogs of this class. Until one is set it tests false, and
// SpeedButton1Click opens the ordinary file dialog.
TfrmExcelInto::FileChooser &fileChooser()
{
    static TfrmExcelInto::FileChooser chooser;
    return chooser;
}

const QString arrowText = QStringLiteral("      导入到    ");

QString noFileText()
{
    return QStringLiteral("请选择您要导入的Excel 表格");
}

} // namespace

TfrmExcelInto::TfrmExcelInto(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmExcelInto"));
    setWindowTitle(QStringLiteral("数据导入"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(620, 600);

    Edit1 = okv::makeEdit("Edit1", this);
    Edit1->installEventFilter(this);
    SpeedButton1 = okv::makeButton(QStringLiteral("..."), "SpeedButton1", this);
    // Like a tool button it takes no focus, so choosing a file is no leaving of the field.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->installEventFilter(this);
    CheckBox1 = new QCheckBox(QStringLiteral("所导入的数据第一行作为标题"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("选择要导入的资料"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto radio = [this](const QString &caption, const char *name) {
        // Radio buttons with the same parent exclude one another, so target() finds at most one
        // checked; none is checked at the start.
        auto *r = new QRadioButton(caption, GroupBox1);
        r->setObjectName(QLatin1String(name));
        r->installEventFilter(this);
        return r;
    };
    RadioButton1 = radio(QStringLiteral("货品资料"), "RadioButton1");
    RadioButton2 = radio(QStringLiteral("客户信息"), "RadioButton2");
    RadioButton3 = radio(QStringLiteral("往来单位"), "RadioButton3");
    auto *radios = new QHBoxLayout(GroupBox1);
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addWidget(RadioButton3);

    GroupBox2 = new QGroupBox(QStringLiteral("资料数据库字段映射"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    StringGrid1 = new QTableWidget(0, 3, GroupBox2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("        源字段名       "), arrowText,
                                            QStringLiteral("         数据库字段名       ")});
    StringGrid1->setColumnWidth(0, 200);
    StringGrid1->setColumnWidth(1, 120);
    StringGrid1->setColumnWidth(2, 200);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->verticalHeader()->setVisible(false);
    // A child of the viewport, not of the dialog, so that StringGrid1Click can place it by cell
    // coordinates without converting them.
    ComboBox2 = new QComboBox(StringGrid1->viewport());
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->hide();
    auto *mapping = new QVBoxLayout(GroupBox2);
    mapping->addWidget(StringGrid1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("使用说明\n1.选择要导入的资料\n2.从电脑上选择整理的Excel\n3.选择Sheet表\n"
                                       "4.点击‘资料数据库字段对应’按钮 （可\n以修改 可以使用默认的）\n"
                                       "5.点击导入数据 确认导入"));
    QPalette red = Memo1->palette();
    red.setColor(QPalette::Text, Qt::red);
    Memo1->setPalette(red);
    Memo1->setMaximumHeight(130);

    Button1 = okv::makeButton(QStringLiteral("资料数据库字段对应"), "Button1", this);
    Button2 = okv::makeButton(QStringLiteral("导入数据"), "Button2", this);
    Button3 = okv::makeButton(QStringLiteral("取消"), "Button3", this);

    auto *file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("请选择Excel文件"), this));
    file->addWidget(Edit1, 1);
    file->addWidget(SpeedButton1);
    auto *sheet = new QHBoxLayout;
    sheet->addWidget(new QLabel(QStringLiteral("请选择数据表(Sheet)表"), this));
    sheet->addWidget(ComboBox1, 1);
    sheet->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto *main = new QVBoxLayout(this);
    main->addLayout(file);
    main->addLayout(sheet);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox2, 1);
    main->addWidget(Memo1);
    main->addLayout(buttons);

    // The usage note's order: what to import first.
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, Edit1);
    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, ComboBox1);
    setTabOrder(ComboBox1, CheckBox1);
    setTabOrder(CheckBox1, StringGrid1);
    setTabOrder(StringGrid1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmExcelInto::SpeedButton1Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmExcelInto::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmExcelInto::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::close);
    connect(StringGrid1, &QTableWidget::cellClicked, this, &TfrmExcelInto::StringGrid1Click);
    connect(ComboBox2, &QComboBox::activated, this, &TfrmExcelInto::ComboBox2Select);
}

void TfrmExcelInto::setFileChooserForTesting(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void TfrmExcelInto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; they must not move the focus back to the first radio button.
    if (!event->spontaneous())
        FormShow();
}

void TfrmExcelInto::FormShow()
{
    showStatusCaption(windowTitle());
    RadioButton1->setFocus();
}

// Leaving Edit1 lists the sheets, entering ComboBox1 lists them again, and a plain Enter moves the
// focus along a fixed path: RadioButton2, RadioButton1, RadioButton3, Button2, or from Edit1 to
// ComboBox1.
bool TfrmExcelInto::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched == Edit1) {
        // A message box of its own takes the focus too; that is no leaving.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Hiding the dialog also takes the focus from Edit1; the visibility test keeps that from
        // starting a read.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && isVisible())
            listSheets();
    } else if (event->type() == QEvent::FocusIn && watched == ComboBox1) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            listSheets(true);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (okv::isEnterKey(key->key()) && key->modifiers() == Qt::NoModifier) {
            QWidget *next = nullptr;
            if (watched == Edit1)
                next = ComboBox1;
            else if (watched == RadioButton2)
                next = RadioButton1;
            else if (watched == RadioButton1)
                next = RadioButton3;
            else if (watched == RadioButton3)
                next = Button2;
            if (next) {
                // The tab reason passes the focus tests above, so Enter in Edit1 lists the sheets
                // as Tab does. Returning true consumes the key, which would otherwise reach the
                // dialog and could press its default button.
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmExcelInto::SpeedButton1Click()
{
    const FileChooser &chooser = fileChooser();
    const QString path = chooser ? chooser(this)
                                 : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                QStringLiteral("Excel 文件 (*.xls *.xlsx)"));
    // An empty path means the choice was cancelled, and the field keeps its text. Setting the text
    // lists nothing yet; the next focus change does.
    if (!path.isEmpty())
        Edit1->setText(QDir::toNativeSeparators(path));
}

void TfrmExcelInto::listSheets(bool enteringTheBox)
{
    if (Edit1->text().isEmpty()) {
        okv::msg::inform(this, appTitle, noFileText());
        return;
    }
    // A focus change while the workbook is read, or while its rows go in
    // (which read from it), is no new leaving.
    if (m_opening || m_progress)
        return;
    // Going from Edit1 to ComboBox1 calls this twice, once for each focus event. After 停止 in the
    // first call, the second must not start the same read again; leaving Edit1 once more does.
    if (enteringTheBox && !m_book && m_stoppedPath == Edit1->text())
        return;
    // Entering the box again keeps the sheet chosen before.
    const QString chosen = ComboBox1->currentText();
    const QSignalBlocker quiet(ComboBox1);
    // Cleared before the workbook is opened, so a stopped or failed read leaves no sheet to choose
    // and both buttons ask for one.
    ComboBox1->clear();
    if (!openWorkbook())
        return;
    ComboBox1->addItems(m_book->sheetNames());
    // findText gives -1 for a name that is gone, and max turns it into 0. With sheets A, B, C a
    // former choice of B gives 1, an unknown name the first sheet.
    ComboBox1->setCurrentIndex(std::max(0, ComboBox1->findText(chosen, Qt::MatchExactly)));
}

namespace {

std::pair<qint64, QDateTime> stampOf(const QString &path)
{
    const QFileInfo file(path);
    return {file.size(), file.lastModified()};
}

} // namespace

// Returns true with m_book holding the workbook named in Edit1, or false with m_book empty. The
// caller waits here, but the nested event loop keeps delivering events, so other handlers can run
// before this returns.
bool TfrmExcelInto::openWorkbook()
{
    const QString path = Edit1->text();
    // Read once: the mapping and the import take what was read, unless the
    // file was saved again since.
    if (m_book && m_bookPath == path && m_bookStamp == stampOf(path))
        return true;
    m_book.reset();
    m_bookPath.clear();
    m_stoppedPath.clear();

    // Shared between the two threads. `stop` is atomic because it is set here while the reader may
    // be testing it; `book` and `error` belong to the reader until wait() has returned.
    struct Opening {
        std::atomic<bool> stop = false;
        std::unique_ptr<okv::sheet::Book> book;
        QString error;
    };
    const auto opening = std::make_shared<Opening>();
    QProgressDialog box(this);
    box.setObjectName(QStringLiteral("openProgress"));
    box.setWindowTitle(windowTitle());
    box.setLabelText(QStringLiteral("正在读取 %1 …").arg(QFileInfo(path).fileName()));
    box.setCancelButtonText(QStringLiteral("停止"));
    box.setRange(0, 0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setWindowModality(Qt::WindowModal);
    box.reset();
    QEventLoop waiting;
    const std::unique_ptr<QThread> reader(QThread::create([opening, path] {
        opening->book = okv::sheet::openBook(path, &opening->error, &opening->stop);
    }));
    // The signal comes from the reader's thread, so the quit is queued: a read that finishes
    // before exec() begins still ends the loop.
    connect(reader.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    // 停止 only raises the flag. The loop goes on until the thread has finished, so the reader never
    // outlives what it works with.
    connect(&box, &QProgressDialog::canceled, &waiting, [opening] { opening->stop = true; });
    m_opening = &box;
    const QPointer<QWidget> focused = QApplication::focusWidget();
    reader->start();
    // From the first byte: the box and its 停止 before anything is read.
    box.show();
    waiting.exec();
    // finished is emitted just before the thread ends, and a QThread must not be destroyed while
    // it still runs.
    reader->wait();
    m_opening = nullptr;
    box.hide();
    // Back where the person was, as after any box of ours.
    if (isVisible()) {
        activateWindow();
        QApplication::setActiveWindow(this);
        // eventFilter ignores this focus reason, so giving the focus back to ComboBox1 does not
        // list the sheets again.
        if (focused && focused->window() == this)
            focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The book is tested before the flag: a 停止 that comes after the read was complete still keeps
    // the book. A stopped read gives no message, a failed one shows its error.
    if (!opening->book) {
        if (opening->stop)
            m_stoppedPath = path;
        else
            okv::msg::warn(this, appTitle, opening->error);
        return false;
    }
    m_book = std::move(opening->book);
    m_bookPath = path;
    m_bookStamp = stampOf(path);
    return true;
}

std::optional<ImportTarget> TfrmExcelInto::target() const
{
    if (RadioButton1->isChecked())
        return ImportTarget::Goods;
    if (RadioButton2->isChecked())
        return ImportTarget::Customers;
    if (RadioButton3->isChecked())
        return ImportTarget::Suppliers;
    return std::nullopt;
}

// Reads no further than the first row the stream delivers. No value means a failure or stop; an
// empty result means the sheet has nothing in row 0, for example when its first delivered row has
// index 1.
std::optional<okv::sheet::Rows> TfrmExcelInto::readTitleRow()
{
    if (!openWorkbook())
        return std::nullopt;
    QString error;
    const std::unique_ptr<okv::sheet::RowStream> stream = m_book->rows(ComboBox1->currentIndex(), &error);
    okv::sheet::Rows rows;
    int row = 0;
    QList<okv::sheet::Cell> cells;
    if (stream && stream->next(&row, &cells, &error) && row == 0)
        rows << cells;
    if (!error.isEmpty()) {
        okv::msg::warn(this, appTitle, error);
        return std::nullopt;
    }
    return rows;
}

void TfrmExcelInto::Button1Click()
{
    if (m_opening)
        return;
    const std::optional<ImportTarget> kind = target();
    if (!kind) {
        okv::msg::inform(this, appTitle, QStringLiteral("请选择要导入的类别"));
        return;
    }
    if (Edit1->text().isEmpty()) {
        okv::msg::inform(this, appTitle, noFileText());
        return;
    }
    if (ComboBox1->currentText().isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("请选择数据表sheet"));
        return;
    }
    const std::optional<okv::sheet::Rows> rows = readTitleRow();
    if (!rows)
        return;
    const QStringList titles = okv::admin::sheetTitles(*rows);
    ComboBox2->hide();
    ComboBox2->clear();
    ComboBox2->addItems(titles);
    // The blank entry lets a field be left without a source. Button2Click sends it along as part
    // of titleList.
    ComboBox2->addItem(QString());

    // One row per field of this target; rows of another target's mapping go.
    const QStringList fields = okv::admin::importFields(*kind);
    StringGrid1->setRowCount(int(fields.size()));
    for (int k = 0; k < fields.size(); ++k) {
        // Titles and fields are first paired by position. With 3 titles and 5 fields, value(k)
        // leaves rows 3 and 4 blank; with more titles than fields, the rest can be picked only
        // from ComboBox2.
        StringGrid1->setItem(k, 0, new QTableWidgetItem(titles.value(k)));
        StringGrid1->setItem(k, 1, new QTableWidgetItem(arrowText));
        // The padding is for display only. Button2Click sends column 0 alone, so a row's position
        // says which field it maps and the rows must stay in the order of importFields.
        StringGrid1->setItem(k, 2, new QTableWidgetItem(QStringLiteral("     ") + fields.at(k) + QStringLiteral("   ")));
    }
}

void TfrmExcelInto::StringGrid1Click(int row, int column)
{
    if (column != 0) {
        ComboBox2->hide();
        return;
    }
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, 0));
    // The list opens on what the cell holds.
    const QTableWidgetItem *item = StringGrid1->item(row, 0);
    const int shown = ComboBox2->findText(item ? item->text() : QString(), Qt::MatchExactly);
    if (shown >= 0)
        ComboBox2->setCurrentIndex(shown);
    // 200 is the width the constructor gave column 0.
    ComboBox2->setGeometry(cell.x(), cell.y(), 200, cell.height() + 1);
    ComboBox2->show();
    ComboBox2->raise();
    ComboBox2->setFocus(Qt::MouseFocusReason);
}

// `activated` fires also when the entry already shown is picked again, so the list closes then
// too, and it does not fire for the setCurrentIndex call in StringGrid1Click.
void TfrmExcelInto::ComboBox2Select(int index)
{
    const int row = StringGrid1->currentRow();
    if (row >= 0) {
        if (QTableWidgetItem *item = StringGrid1->item(row, 0))
            item->setText(ComboBox2->itemText(index));
    }
    ComboBox2->hide();
    StringGrid1->setFocus(Qt::OtherFocusReason);
}

void TfrmExcelInto::Button2Click()
{
    if (m_opening || m_progress)
        return;
    const std::optional<ImportTarget> kind = target();
    if (!kind) {
        okv::msg::inform(this, appTitle, QStringLiteral("请选择要导入的类别"));
        return;
    }
    if (ComboBox1->currentText().isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("请选择数据表sheet"));
        return;
    }
    if (Edit1->text().isEmpty())
        return;
    if (!openWorkbook())
        return;
    okv::admin::ImportRequest request;
    request.target = *kind;
    const int sheet = ComboBox1->currentIndex();
    // The request borrows the workbook, so m_book must not be replaced before importSheet returns;
    // listSheets holds off while m_progress is set.
    okv::sheet::Book *book = m_book.get();
    request.openRows = [book, sheet](QString *why) { return book->rows(sheet, why); };
    request.titleRow = CheckBox1->isChecked();
    for (int i = 0; i < ComboBox2->count(); ++i)
        request.titleList << ComboBox2->itemText(i);
    // Entry k is the source title for field k, empty when none is chosen. Without an earlier
    // Button1Click, both the mapping and the title list go out empty.
    for (int k = 0; k < StringGrid1->rowCount(); ++k)
        request.mapping << (StringGrid1->item(k, 0) ? StringGrid1->item(k, 0)->text() : QString());

    // Shown from the first report on: a sheet of a few rows is done before.
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("importProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setCancelButtonText(QStringLiteral("停止"));
    progress.setRange(0, 1000);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::WindowModal);
    // Its own timer would show it whenever an event loop runs; the reports show it.
    progress.reset();
    m_progress = &progress;
    // The window answers between slices of rows, not after every report.
    QElapsedTimer lastEvents;
    request.progress = [&](int imported, int permille) {
        // The first report passes because the timer is not yet valid. After one handled at 0 ms, a
        // report at 10 ms only answers "go on" and one at 30 ms is handled again.
        if (lastEvents.isValid() && lastEvents.elapsed() < 30)
            return true;
        lastEvents.start();
        progress.show();
        // The bar counts in thousandths, the text in whole percent: 456 sets the bar to 456 and
        // shows 45%.
        progress.setLabelText(QStringLiteral("正在导入，已导入 %1 行（已读完工作表的 %2%）").arg(imported).arg(permille / 10));
        progress.setValue(permille);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    okv::admin::ImportResult result;
    const bool done = okv::admin::guardDb(this, [&] { result = okv::admin::importSheet(okv::db(), request); });
    // Cleared before the message boxes below, so that closing the window works normally again and
    // the pointer does not outlive the local box.
    m_progress = nullptr;
    progress.reset();
    progress.hide();
    if (!done)
        return;
    // A successful import shows only its first message; otherwise each message gets a box of its
    // own.
    if (result.imported) {
        okv::msg::info(this, QStringLiteral("提示"), result.messages.value(0));
        return;
    }
    for (const QString &m : std::as_const(result.messages))
        okv::msg::inform(this, appTitle, m);
}

// Esc arrives here directly, while 取消 and the title bar go through closeEvent. During an import,
// cancel() makes wasCanceled() true, which the progress callback passes to importSheet as false.
// The window has to be closed again afterwards.
void TfrmExcelInto::reject()
{
    // Closing while rows go in, or while the workbook is read, stops them
    // first; the window stays for the outcome.
    if (m_progress || m_opening) {
        (m_progress ? m_progress : m_opening)->cancel();
        return;
    }
    QDialog::reject();
}

void TfrmExcelInto::closeEvent(QCloseEvent *event)
{
    if (m_progress || m_opening) {
        (m_progress ? m_progress : m_opening)->cancel();
        // A close event counts as accepted unless ignored, and with WA_DeleteOnClose the dialog
        // would then be deleted although Button2Click or openWorkbook is still using it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
