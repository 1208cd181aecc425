#pragma once
// Process-wide values through which the windows hand data to each other.
// Everything starts empty / 0 and lives for the whole run.

#include <QString>
#include <array>

// Current goods line handed from pickers to bill forms; all values as text.
struct repairFit {
    QString fitNo;             // 编号
    QString fitName;           // 名称
    QString fitSpec;           // 规格
    QString fitLocation;       // 仓位; also a unit or location name handed back by those lists
    QString fitUnit;           // 单位
    QString fitLinePrice;      // 单价 of one line inside a posting, copying or printing routine
    QString fitQuantity;       // 数量
    QString fitPurchasePrice;  // 进货价
    QString fitAmount;         // 金额
    QString fitAuxUnit;        // 辅助单位
    QString fitAuxQuantity;    // 辅助数量
    QString fitBarcode;        // 条码
    QString editRowKey;        // 流水号 of a supplier or customer row handed to an editor
    QString detailRowKey;      // 流水号 of the selected stored line of an audited bill
    int fitLineCount = 0;      // lines in the open bill form's grid
    QString fitCategory;       // 类别
    QString goodsRowKey;       // 流水号 of the 货品目录 row handed to the modify-goods dialog
    QString fitUnitPrice;      // 单价 of the line
    QString fitSupplier;       // 供应商
    QString fitGoodsId;        // ID of the 货品目录 row
    QString fitConversionRate; // 换算比率
};

// Business partner handed from the customer, supplier and bill pickers.
struct Custom {
    QString partnerCode;  // ID of the supplier in 往来单位
    QString custNo;       // 客户编号
    QString custName;     // 客户名称
    QString custContact;  // 联系人
    QString custPhone;    // 联系电话
    QString custAddress;  // 地址
    QString custDiscount; // 客户折扣
};

// Date chosen in a date dialog.
struct DateAndTime {
    QString pickedDateText;
    QString pickedTimeText; // no dialog fills it
};

// Login, company and start-up values.
inline QString appTitle;
inline QString bannerLine;
inline int dbConnected = 0;
inline QString currentUser;
inline QString loginNameShown; // the login dialog's name field while the dialog exists
inline std::array<QString, 56> privilegeFlags; // entries 1..55 hold "True"/"False"; 0 unused
inline QString companyName;
inline QString companyAddress;
inline QString companyPhone;
inline QString companyFax;
inline QString mainBusiness;
inline int printSignature = 0;
inline QString sqlServerName;

// Administration keys.
inline QString companyInfoKey;
inline QString privGroupKey;
inline QString userRowKey;
inline int smsHandle = 0;

// Exchange records.
inline repairFit currentFit;
inline Custom currentCustom;
inline DateAndTime pickedDate;

// Selection and posting keys.
inline QString currentBillId;
inline QString currentOrderId;
inline QString reversalRemark;
inline QString listMasterId;
// Nothing writes or reads these two nor ledgerKind below: a posting's ledger
// number and ID are what okv::LedgerWriter::writeHeader returns.
inline QString ledgerBillNo;
inline QString ledgerBillId;

// Mode selectors; each is written by an opener just before it opens the reader.
inline int billKind = 0;             // 1 车间领用 2 成品入库 3 次品返工 4 货品报损 5 借出 6 归还 7 赠送
inline int reversalKind = 0;         // 1 采购入库单 2 采购退货单 3 internal bill 4 销售单 5 销售退货单 6 车间调拨单 7 仓库调拨单
inline int fitPickerTarget = 0;      // 1 TfrmPuch 2 TfrmCaiGouTui 3 TfrmPuStore 5 TfrmsaleBilling 7 TfrmDiaobo 9 TfrmHuoDiao 14 audit line 20 TfrmHuoPinDiao
inline int fitPriceBasis = 0;        // 1 出货价 2 进货价
inline int fitListFilter = 0;        // 1 all goods 2 below alert stock
inline int fitHandover = 0;          // 1
inline int fitListLayout = 0;        // 2
inline int auditKind = 0;            // 1 purchase order 2 sales order 3 purchase return 4 loss report
inline int lineEditorMode = 0;       // 1 TfrmPuch 2 TfrmPuStore 3 TfrmCaiGouTui 4 TfrmDiaobo 5 TfrmHuoDiao 6 TfrmsaleBilling 8 audit line 15 TfrmHuoPinDiao
inline int staffPickerTarget = 0;    // 1..34, 36 (directory), 37
inline int deptPickerTarget = 0;     // 2..6 (6: maintenance)
inline int supplierPickerTarget = 0; // 0, 1, 2, 5, 6, 9
inline int catalogPickerMode = 0;    // 2 3 4 9 10 11 7 8 23 24 25
inline int categoryPickerTarget = 0; // 12 new goods 13 modify goods
inline int billPickerMode = 0;       // 1 audited 采购单 2 received 采购入库单 3 audited 成品入库单
inline int saleMode = 0;             // 1 销售订货 2 销售退货 3 销售开单
inline int auditListMode = 0;        // 1 pending 2 audited
inline int ledgerKind = 0;           // unused: okv::LedgerKind is the header's own
inline int storeMode = 0;            // 1
inline int movementFilterMode = 0;   // 1 detail ledger 2 summary ledger
inline int partnerEditMode = 0;      // 1 new 2 modify
inline int datePickerMode = 0;       // 2

// True when privilege flag k (1..55) is granted.
inline bool hasPrivilege(int k)
{
    return k >= 1 && k <= 55 && privilegeFlags[static_cast<size_t>(k)] == QLatin1String("True");
}

// The flags of the windows that own the editors other windows open as pickers
// (a bill form's goods, customer, supplier, department and staff pickers, a
// goods dialog's category, unit and location lists): whatever those editors
// create, change or delete needs the owner's flag, wherever it is offered.
inline constexpr int basicDataFlag = 5;   // 基础数据: units, locations, regions
inline constexpr int customersFlag = 6;   // 客户目录
inline constexpr int suppliersFlag = 7;   // 往来单位
inline constexpr int departmentsFlag = 8; // 部门资料
inline constexpr int employeesFlag = 9;   // 人员目录
inline constexpr int goodsFlag = 18;      // 商品库存: the stock view
inline constexpr int categoriesFlag = 49; // 类别目录
