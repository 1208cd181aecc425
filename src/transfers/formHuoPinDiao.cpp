/*
 * Runs the entry form of a warehouse transfer on top of TransferForm. A location is chosen in a
 * separate list, which reports back by a form message; event() turns that into wei or wei1, which
 * copy the picked location from currentFit into its box. transferInput then reads the boxes for
 * post. Unlike the staff box, the location boxes have no list of their own to reload.
 */
#include "formHuoPinDiao.h"

#include "CallerFields.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "SmallCatalogues.h"
#include "StaffBoxes.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmCamgWei.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace okv::lines;
using namespace okv::transfers;

namespace {

// Set in catalogPickerMode before the location list opens, to tell a pick for 调出库 from one for
// 调入库.
constexpr int sourceMode = 24;
constexpr int destinationMode = 25;

constexpr okv::staff::StaffBox responsible{"ComboBox2", 37, ""};

// Resolved at each call, so the registered receiver follows the form that exists now and is null
// when there is none.
QObject *currentForm()
{
    return frmHuoPinDiao.data();
}

constexpr okv::KeyRow keyTable[] = {
    {"Edit5", "StringGrid1+*goods", "StringGrid1+*goods", "ComboBoxRen"},
    {"StringGrid1", "*goods", "Edit2", "ComboBoxRen"},
    {"CheckBox2", "*save", "BitBtn1", "Edit1"},
};

const TransferFormKind warehouse{"仓库调拨", "TfrmHuoPinDiao", currentForm, 20, 15, TransferKind::Warehouse, keyTable};

// A location box shows the one location picked; its list holds nothing else.
void showLocation(QComboBox *box, const QString &location)
{
    // Clearing first drops the location picked before, so picks do not pile up in the list.
    box->clear();
    okv::partners::writeField(box, location);
}

} // namespace

TfrmHuoPinDiao::TfrmHuoPinDiao(QWidget *parent)
    : TransferForm(warehouse, parent)
{
    // The static initialiser registers the form as a pick receiver once per run, however often the
    // form is created. currentForm finds the live instance later.
    static const bool locationsTold = [] {
        okv::smallcat::registerPickReceiver(QStringLiteral("TfrmHuoPinDiao"), currentForm);
        return true;
    }();
    Q_UNUSED(locationsTold);
    setObjectName(QStringLiteral("frmHuoPinDiao"));
    const CommonCells cells = makeCommonFields("调出库：", "调入库：");
    EditStoreNo->setBackgroundRole(QPalette::Button);
    // Paints the number field's background in the button colour instead of the usual edit colour.
    QPalette face = EditStoreNo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    EditStoreNo->setPalette(face);
    QLayout *header =
        fieldGrid(this, {cells.number, cells.manager, cells.date, cells.from, cells.to, cells.remark}, Edit5);
    buildPage(header, false,
              {{SpeedButton1, ComboBox2}, {SpeedButton5, Edit1Date}, {SpeedButton4, ComboBox5},
               {SpeedButton7, ComboBoxRen}},
              {EditStoreNo, ComboBox2, Edit1Date, ComboBox5, ComboBoxRen, Edit5}, {BitBtn1, BitBtn2, SpeedButton8});
    // Unlike the workshop form, this one cannot be resized.
    setFixedSize(900, 560);
}

// When the number cannot be fetched, the error is shown and the field keeps its text.
void TfrmHuoPinDiao::getTaskNo()
{
    try {
        EditStoreNo->setText(nextWarehouseTransferNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

// Reads the global currentFit, so it must run while that still holds the location just picked.
void TfrmHuoPinDiao::wei()
{
    showLocation(ComboBox5, currentFit.fitLocation);
}

void TfrmHuoPinDiao::wei1()
{
    showLocation(ComboBoxRen, currentFit.fitLocation);
}

// The common part comes from heldInput; the two locations are passed as the text shown, empty if
// none was picked.
WarehouseTransferInput TfrmHuoPinDiao::transferInput() const
{
    auto t = heldInput<WarehouseTransferInput>();
    t.fromLocation = ComboBox5->currentText();
    t.toLocation = ComboBoxRen->currentText();
    return t;
}

TransferResult TfrmHuoPinDiao::post()
{
    return postWarehouseTransfer(okv::db(), transferInput());
}

// The staff box loses only its choice, while the location boxes are emptied, since their single
// entry is the old pick.
void TfrmHuoPinDiao::clearParties()
{
    ComboBox2->setCurrentIndex(-1);
    ComboBox5->clear();
    ComboBoxRen->clear();
}

bool TfrmHuoPinDiao::pickOnly(const QWidget *field) const
{
    return field == ComboBox2 || field == ComboBox5 || field == ComboBoxRen;
}

// Only the staff box has a list to reload; a location box is left alone, keeping its one entry.
void TfrmHuoPinDiao::refill(QWidget *field)
{
    if (field == ComboBox2)
        okv::staff::reloadStaffBox(ComboBox2, responsible, [this](const std::exception &e) { showError(e); });
}

void TfrmHuoPinDiao::openFieldPicker(QWidget *field)
{
    if (field == ComboBox2) {
        openYuanGongMuLu(responsible.target);
    } else if (field == Edit1Date) {
        okv::execModal(renewDialog(frmTime, this));
    } else if (field == ComboBox5 || field == ComboBoxRen) {
        // The mode must be set before the list opens. ComboBox5 gives 24 and ComboBoxRen 25.
        catalogPickerMode = field == ComboBox5 ? sourceMode : destinationMode;
        openLocationList();
    }
}

// The two location messages are tried first; only an event they do not handle reaches
// TransferForm.
bool TfrmHuoPinDiao::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_LOCATION_PICKED, [this] { wei(); }},
                                      {WM_LOCATION2_PICKED, [this] { wei1(); }}})
        || TransferForm::event(e);
}

int openHuoPinDiao()
{
    return execBillForm(frmHuoPinDiao);
}
