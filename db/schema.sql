-- Schema of the Oskavel database, one source for SQLite and PostgreSQL.
-- The set-up tool replaces {{KEY}} (identity row key), {{REAL}} (double
-- precision), {{BLOB}} (binary) and {{BYTEWISE}} (a text key ordered byte by
-- byte, as SQLite orders every text) for the engine it creates.
-- Statements end with a semicolon at the end of a line.
-- A change here raises schemaVersion in DbSetup.h: oskavel-setup then adds the
-- missing tables, columns and indexes to older databases (new columns of an
-- existing table need a DEFAULT when they are NOT NULL).
-- An index whose definition changes is dropped by that version's step in
-- upgradeDatabase, and then made again like a missing one.
-- A table or column added after the first version has the line
-- "-- since version N" (N the version that added it) directly above it: the
-- restore knows by it what a backup of an older version must hold.

-- The version of this schema that the database has; one row.
-- since version 2
CREATE TABLE 数据库版本 (
    版本 integer NOT NULL
);

-- Operators. 密码 holds an Argon2id hash.
CREATE TABLE 用户管理 (
    流水号 {{KEY}},
    姓名 varchar(100) NOT NULL,
    密码 varchar(255) NOT NULL DEFAULT '',
    权限 varchar(100) NOT NULL DEFAULT '',
    禁用 SMALLINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_用户管理_姓名 ON 用户管理 (姓名);

-- Privilege groups: 组, 描述, then the 55 flags in flag order.
CREATE TABLE 权限组 (
    流水号 {{KEY}},
    组 varchar(100) NOT NULL,
    描述 varchar(255) NOT NULL DEFAULT '',
    系统初始化 SMALLINT NOT NULL DEFAULT 0,
    权限设置 SMALLINT NOT NULL DEFAULT 0,
    用户管理 SMALLINT NOT NULL DEFAULT 0,
    密码修改 SMALLINT NOT NULL DEFAULT 0,
    基础数据 SMALLINT NOT NULL DEFAULT 0,
    客户目录 SMALLINT NOT NULL DEFAULT 0,
    往来单位 SMALLINT NOT NULL DEFAULT 0,
    部门资料 SMALLINT NOT NULL DEFAULT 0,
    人员目录 SMALLINT NOT NULL DEFAULT 0,
    采购订货 SMALLINT NOT NULL DEFAULT 0,
    采购审核 SMALLINT NOT NULL DEFAULT 0,
    验收入库 SMALLINT NOT NULL DEFAULT 0,
    进货退货 SMALLINT NOT NULL DEFAULT 0,
    采购订单 SMALLINT NOT NULL DEFAULT 0,
    采购单 SMALLINT NOT NULL DEFAULT 0,
    采购入库单 SMALLINT NOT NULL DEFAULT 0,
    进货退货单 SMALLINT NOT NULL DEFAULT 0,
    商品库存 SMALLINT NOT NULL DEFAULT 0,
    车间领用 SMALLINT NOT NULL DEFAULT 0,
    成品入库 SMALLINT NOT NULL DEFAULT 0,
    车间调拨 SMALLINT NOT NULL DEFAULT 0,
    次品返工 SMALLINT NOT NULL DEFAULT 0,
    货品报损 SMALLINT NOT NULL DEFAULT 0,
    货品盘点 SMALLINT NOT NULL DEFAULT 0,
    内部领用单 SMALLINT NOT NULL DEFAULT 0,
    成品入库单 SMALLINT NOT NULL DEFAULT 0,
    货品调拨单 SMALLINT NOT NULL DEFAULT 0,
    次品返工单 SMALLINT NOT NULL DEFAULT 0,
    货品报损单 SMALLINT NOT NULL DEFAULT 0,
    货品盘点单 SMALLINT NOT NULL DEFAULT 0,
    销售订单 SMALLINT NOT NULL DEFAULT 0,
    销售审核 SMALLINT NOT NULL DEFAULT 0,
    销售退货 SMALLINT NOT NULL DEFAULT 0,
    退货审核 SMALLINT NOT NULL DEFAULT 0,
    货品赠送 SMALLINT NOT NULL DEFAULT 0,
    销售订单单据 SMALLINT NOT NULL DEFAULT 0,
    销售单 SMALLINT NOT NULL DEFAULT 0,
    销售退货单 SMALLINT NOT NULL DEFAULT 0,
    公司赠送单 SMALLINT NOT NULL DEFAULT 0,
    商品借出 SMALLINT NOT NULL DEFAULT 0,
    商品归还 SMALLINT NOT NULL DEFAULT 0,
    商品借出单 SMALLINT NOT NULL DEFAULT 0,
    商品归还单 SMALLINT NOT NULL DEFAULT 0,
    数据备份 SMALLINT NOT NULL DEFAULT 0,
    数据恢复 SMALLINT NOT NULL DEFAULT 0,
    数据导入 SMALLINT NOT NULL DEFAULT 0,
    进货退货审核 SMALLINT NOT NULL DEFAULT 0,
    货品报损审核 SMALLINT NOT NULL DEFAULT 0,
    类别目录 SMALLINT NOT NULL DEFAULT 0,
    系统日志 SMALLINT NOT NULL DEFAULT 0,
    删除单据 SMALLINT NOT NULL DEFAULT 0,
    出入库汇总 SMALLINT NOT NULL DEFAULT 0,
    出入库明细 SMALLINT NOT NULL DEFAULT 0,
    货品调拨 SMALLINT NOT NULL DEFAULT 0,
    货品调拨单据 SMALLINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_权限组_组 ON 权限组 (组);

-- Company information; the program uses the first row.
CREATE TABLE 基本信息 (
    流水号 {{KEY}},
    公司名称 varchar(200) DEFAULT '',
    公司电话 varchar(100) DEFAULT '',
    公司地址 varchar(300) DEFAULT '',
    公司传真 varchar(100) DEFAULT '',
    公司邮编 varchar(50) DEFAULT '',
    用户数 varchar(50) DEFAULT '',
    初始化日期 varchar(10) DEFAULT '',
    公司简称 varchar(100) DEFAULT '',
    主营业务 TEXT DEFAULT '',
    打印签单 SMALLINT NOT NULL DEFAULT 0
);

-- System log: log-in and log-out rows.
CREATE TABLE 日志 (
    流水号 {{KEY}},
    时间 varchar(30) NOT NULL DEFAULT '',
    用户 varchar(100) DEFAULT '',
    事件 varchar(50) DEFAULT ''
);
CREATE INDEX ix_日志_时间 ON 日志 (时间);
-- The log window's order, newest first: 时间 as plain text, then 流水号.
CREATE INDEX ix_日志_列表 ON 日志 (时间{{BYTEWISE}}, 流水号);

-- Stock ledger header: one row per posting direction of a bill.
CREATE TABLE 出入库单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    引用单号 varchar(50),
    引用ID varchar(24),
    引用类别 varchar(50),
    单据编号 varchar(50) NOT NULL,
    制单日期 varchar(10),
    制单人 varchar(300),
    当前状态 varchar(20),
    原因 varchar(50),
    单据类别 varchar(20),
    单据备注 TEXT,
    审核人 varchar(300),
    审核日期 varchar(20),
    相关单位 varchar(1300),
    单位编号 varchar(200),
    联系人 varchar(300),
    联系电话 varchar(100),
    时间 varchar(10),
    相关部门 varchar(200),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(300)
);
CREATE UNIQUE INDEX ix_出入库单_单据编号 ON 出入库单 (单据编号);
CREATE INDEX ix_出入库单_ID ON 出入库单 (ID);
CREATE INDEX ix_出入库单_引用ID ON 出入库单 (引用ID);
CREATE INDEX ix_出入库单_制单日期 ON 出入库单 (制单日期);

-- Stock ledger lines: one row per goods line of a posting.
CREATE TABLE 出入库明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    单价 {{REAL}},
    数量 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    仓位 varchar(200),
    辅助数量 {{REAL}},
    辅助单位 varchar(200),
    类别 varchar(200),
    供应商 varchar(1300),
    条码 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    类型 varchar(10),
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_出入库明细_ID ON 出入库明细 (ID);
CREATE INDEX ix_出入库明细_货品 ON 出入库明细 (编号, 名称, 仓位);

-- Goods rows: one row per goods item and storage location, with its stock there.
CREATE TABLE 货品目录 (
    流水号 {{KEY}},
    ID varchar(24),
    编号 varchar(200) NOT NULL,
    名称 varchar(200) NOT NULL,
    助记码 varchar(200) DEFAULT '',
    类别 varchar(200) DEFAULT '',
    规格 varchar(200) DEFAULT '',
    单位 varchar(200) DEFAULT '',
    辅助单位 varchar(200) DEFAULT '',
    换算比率 {{REAL}},
    库存 {{REAL}} DEFAULT 0,
    辅助库存 {{REAL}} DEFAULT 0,
    警戒库存 {{REAL}} DEFAULT 0,
    进货价 {{REAL}},
    出货价 {{REAL}},
    仓位 varchar(200) NOT NULL DEFAULT '',
    保修期 varchar(200) DEFAULT '',
    供应商 varchar(1300) DEFAULT '',
    条码 varchar(200) DEFAULT '',
    备注 varchar(3000) DEFAULT '',
    图片 {{BLOB}},
    盘点库存 varchar(50)
);
CREATE UNIQUE INDEX ix_货品目录_货品 ON 货品目录 (编号, 名称, 仓位);
CREATE INDEX ix_货品目录_ID ON 货品目录 (ID);
CREATE INDEX ix_货品目录_条码 ON 货品目录 (条码);
CREATE INDEX ix_货品目录_类别 ON 货品目录 (类别);
CREATE INDEX ix_货品目录_仓位 ON 货品目录 (仓位);
CREATE INDEX ix_货品目录_供应商 ON 货品目录 (供应商);

-- Pictures kept apart by older installations; nothing reads it.
CREATE TABLE 图片 (
    编号 varchar(200),
    图片 {{BLOB}}
);

-- Category tree: children name their parent by 类别 and sit one 级别 below it.
CREATE TABLE 类别目录 (
    流水号 varchar(10) NOT NULL PRIMARY KEY,
    类别 varchar(200) NOT NULL,
    父项 varchar(200) NOT NULL,
    级别 varchar(10) NOT NULL
);
CREATE INDEX ix_类别目录_父项 ON 类别目录 (父项, 级别);

-- Small catalogues of names; names may repeat.
CREATE TABLE 单位 (
    流水号 {{KEY}},
    单位名称 varchar(200) NOT NULL DEFAULT ''
);
CREATE TABLE 仓位目录 (
    流水号 {{KEY}},
    仓位 varchar(200) NOT NULL DEFAULT ''
);
CREATE TABLE 客户地域 (
    流水号 {{KEY}},
    地域 varchar(200) NOT NULL DEFAULT ''
);

-- Suppliers and other partner companies.
CREATE TABLE 往来单位 (
    流水号 {{KEY}},
    ID varchar(200) NOT NULL DEFAULT '',
    单位名称 varchar(1000) NOT NULL DEFAULT '',
    助记码 varchar(3000) DEFAULT '',
    联系人 varchar(500) DEFAULT '',
    联系电话 varchar(500) DEFAULT '',
    传真 varchar(500) DEFAULT '',
    邮编 varchar(500) DEFAULT '',
    地址 varchar(3000) DEFAULT '',
    Email varchar(500) DEFAULT '',
    QQ varchar(20) DEFAULT '',
    帐号 varchar(100) DEFAULT '',
    税号 varchar(100) DEFAULT '',
    经营范围 varchar(3000) DEFAULT '',
    网址 varchar(500) DEFAULT '',
    备注 varchar(2000) DEFAULT '',
    采购供应商 SMALLINT NOT NULL DEFAULT 0,
    三包厂商 SMALLINT NOT NULL DEFAULT 0,
    保险单位 SMALLINT NOT NULL DEFAULT 0,
    车管单位 SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX ix_往来单位_ID ON 往来单位 (ID);
CREATE UNIQUE INDEX ix_往来单位_ID_唯一 ON 往来单位 (ID) WHERE ID <> '';
-- The bill picker finds a supplier's code by its exact name.
CREATE INDEX ix_往来单位_单位名称 ON 往来单位 (单位名称);

-- Loss reports: saved pending, their stock moves when the audit approves them.
CREATE TABLE 货品报损单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    报损部门 varchar(1300),
    部门编号 varchar(200),
    部门经理 varchar(200),
    财务 varchar(200),
    复核员 varchar(200),
    审核人 varchar(200),
    审核日期 varchar(20),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_货品报损单_单据编号 ON 货品报损单 (单据编号);
CREATE INDEX ix_货品报损单_ID ON 货品报损单 (ID);
CREATE INDEX ix_货品报损单_日期 ON 货品报损单 (日期);
CREATE INDEX ix_货品报损单_当前状态 ON 货品报损单 (当前状态);
-- A bill list's order. The plain date at its end lets PostgreSQL count a
-- list's rows (a printed bill found again) from the index alone.
CREATE INDEX ix_货品报损单_列表 ON 货品报损单 (当前状态, COALESCE(日期, ''), 流水号, 日期);

-- Lines of the loss reports, tied to their header by ID only.
CREATE TABLE 货品报损明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_货品报损明细_ID ON 货品报损明细 (ID);
CREATE INDEX ix_货品报损明细_货品 ON 货品报损明细 (编号, 名称, 仓位);

-- Customers. 客户编号 is unique so that two workstations cannot store one code.
CREATE TABLE 客户目录 (
    流水号 {{KEY}},
    客户编号 varchar(100) NOT NULL,
    客户名称 varchar(200) NOT NULL DEFAULT '',
    助记码 varchar(200) DEFAULT '',
    客户折扣 {{REAL}} DEFAULT 1,
    地域 TEXT DEFAULT '',
    联系人 varchar(200) DEFAULT '',
    联系电话 varchar(200) DEFAULT '',
    传真 varchar(200) DEFAULT '',
    备用电话 varchar(100) DEFAULT '',
    手机号码 varchar(50) DEFAULT '',
    Email varchar(200) DEFAULT '',
    邮编 varchar(100) DEFAULT '',
    地址 varchar(100) DEFAULT '',
    乘车路线 varchar(250) DEFAULT '',
    帐号 varchar(100) DEFAULT '',
    税号 varchar(100) DEFAULT '',
    会员编号 varchar(200) DEFAULT '',
    备注 varchar(3000) DEFAULT '',
    登记时间 varchar(10),
    生日 TEXT
);
CREATE UNIQUE INDEX ix_客户目录_客户编号 ON 客户目录 (客户编号);
CREATE INDEX ix_客户目录_客户名称 ON 客户目录 (客户名称);
CREATE INDEX ix_客户目录_助记码 ON 客户目录 (助记码);

-- Employees, columns in their established order; 工号 is unique so that two
-- workstations cannot store one code.
CREATE TABLE 员工目录 (
    流水号 {{KEY}},
    工号 varchar(50) NOT NULL,
    姓名 varchar(200) DEFAULT '',
    技术员 SMALLINT NOT NULL DEFAULT 0,
    协调员 SMALLINT NOT NULL DEFAULT 0,
    回访员 SMALLINT NOT NULL DEFAULT 0,
    业务员 SMALLINT NOT NULL DEFAULT 0,
    仓库管理员 SMALLINT NOT NULL DEFAULT 0,
    性别 varchar(4) DEFAULT '',
    电话 varchar(50) DEFAULT '',
    手机 varchar(50) DEFAULT '',
    身份证号 varchar(50) DEFAULT '',
    底薪 {{REAL}} DEFAULT 0,
    津贴 {{REAL}} DEFAULT 0,
    住址 varchar(100) DEFAULT '',
    备注 TEXT DEFAULT '',
    照片 {{BLOB}},
    出生年月 varchar(50) DEFAULT '',
    籍贯 varchar(50) DEFAULT '',
    部门 varchar(200) DEFAULT '',
    "结算/出纳" SMALLINT NOT NULL DEFAULT 0,
    接车员 SMALLINT NOT NULL DEFAULT 0,
    接车提成公式 TEXT DEFAULT '',
    领料员 SMALLINT NOT NULL DEFAULT 0,
    报价员 SMALLINT NOT NULL DEFAULT 0,
    开票员 SMALLINT NOT NULL DEFAULT 0,
    发货员 SMALLINT NOT NULL DEFAULT 0,
    复核员 SMALLINT NOT NULL DEFAULT 0,
    送货员 SMALLINT NOT NULL DEFAULT 0,
    验收员 SMALLINT NOT NULL DEFAULT 0,
    收货员 SMALLINT NOT NULL DEFAULT 0,
    销售员 SMALLINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_员工目录_工号 ON 员工目录 (工号);

-- Departments and workshops. 部门编号 is unique so that two workstations
-- cannot store one code; other forms look departments up by name.
CREATE TABLE 部门资料 (
    流水号 {{KEY}},
    部门编号 varchar(200) NOT NULL,
    部门名称 varchar(200) NOT NULL DEFAULT '',
    联系电话 varchar(200) DEFAULT '',
    职能 varchar(200) DEFAULT '',
    备注 varchar(3000) DEFAULT '',
    部门经理 varchar(200) DEFAULT '',
    助记码 TEXT DEFAULT ''
);
CREATE UNIQUE INDEX ix_部门资料_部门编号 ON 部门资料 (部门编号);
CREATE INDEX ix_部门资料_部门名称 ON 部门资料 (部门名称);

-- Workshop requisitions: goods issued to a department. Lines in 车间领用明细, tied by ID only.
CREATE TABLE 车间领用 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    经办人 varchar(300),
    当前状态 varchar(20),
    领用部门 varchar(1300),
    部门编号 varchar(200),
    部门经理 varchar(200),
    领用员 varchar(300),
    发货员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_车间领用_单据编号 ON 车间领用 (单据编号);
CREATE INDEX ix_车间领用_ID ON 车间领用 (ID);
CREATE INDEX ix_车间领用_日期 ON 车间领用 (日期);
CREATE INDEX ix_车间领用_当前状态 ON 车间领用 (当前状态);
CREATE INDEX ix_车间领用_列表 ON 车间领用 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 车间领用明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_车间领用明细_ID ON 车间领用明细 (ID);

-- Finished goods received from the workshop. Lines in 成品入库明细, tied by ID only.
CREATE TABLE 成品入库单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    相关单位 varchar(1300),
    单位编号 varchar(200),
    部门经理 varchar(200),
    送货员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_成品入库单_单据编号 ON 成品入库单 (单据编号);
CREATE INDEX ix_成品入库单_ID ON 成品入库单 (ID);
CREATE INDEX ix_成品入库单_日期 ON 成品入库单 (日期);
CREATE INDEX ix_成品入库单_当前状态 ON 成品入库单 (当前状态);
CREATE INDEX ix_成品入库单_列表 ON 成品入库单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 成品入库明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_成品入库明细_ID ON 成品入库明细 (ID);

-- Defective goods sent back for rework. Lines in 次品返工明细, tied by ID only.
CREATE TABLE 次品返工单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    相关单位 varchar(1300),
    单位编号 varchar(200),
    部门经理 varchar(200),
    送货员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_次品返工单_单据编号 ON 次品返工单 (单据编号);
CREATE INDEX ix_次品返工单_ID ON 次品返工单 (ID);
CREATE INDEX ix_次品返工单_日期 ON 次品返工单 (日期);
CREATE INDEX ix_次品返工单_当前状态 ON 次品返工单 (当前状态);
CREATE INDEX ix_次品返工单_列表 ON 次品返工单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 次品返工明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_次品返工明细_ID ON 次品返工明细 (ID);

-- Goods lent out. Lines in 借出单明细, tied by ID only.
CREATE TABLE 借出单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    借出单位 varchar(1300),
    单位编号 varchar(200),
    借出员 varchar(300),
    发货员 varchar(300),
    开票员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_借出单_单据编号 ON 借出单 (单据编号);
CREATE INDEX ix_借出单_ID ON 借出单 (ID);
CREATE INDEX ix_借出单_日期 ON 借出单 (日期);
CREATE INDEX ix_借出单_当前状态 ON 借出单 (当前状态);
CREATE INDEX ix_借出单_列表 ON 借出单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 借出单明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_借出单明细_ID ON 借出单明细 (ID);

-- Lent goods returned. Lines in 归还单明细, tied by ID only.
CREATE TABLE 归还单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    归还单位 varchar(1300),
    单位编号 varchar(200),
    归还员 varchar(300),
    发货员 varchar(300),
    开票员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_归还单_单据编号 ON 归还单 (单据编号);
CREATE INDEX ix_归还单_ID ON 归还单 (ID);
CREATE INDEX ix_归还单_日期 ON 归还单 (日期);
CREATE INDEX ix_归还单_当前状态 ON 归还单 (当前状态);
CREATE INDEX ix_归还单_列表 ON 归还单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 归还单明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_归还单明细_ID ON 归还单明细 (ID);

-- Goods given away by the company. Lines in 赠送明细, tied by ID only.
CREATE TABLE 赠送单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    开单员 varchar(300),
    当前状态 varchar(20),
    赠送单位 varchar(1300),
    单位编号 varchar(200),
    送货员 varchar(300),
    发货员 varchar(300),
    开票员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    摘要 TEXT,
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_赠送单_单据编号 ON 赠送单 (单据编号);
CREATE INDEX ix_赠送单_ID ON 赠送单 (ID);
CREATE INDEX ix_赠送单_日期 ON 赠送单 (日期);
CREATE INDEX ix_赠送单_当前状态 ON 赠送单 (当前状态);
CREATE INDEX ix_赠送单_列表 ON 赠送单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
CREATE TABLE 赠送明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_赠送明细_ID ON 赠送明细 (ID);

-- Purchase orders: saved pending by the order form; the purchase audit
-- approves ("已审核") or cancels ("取消") them. Lines in 采购订单明细, tied by ID only.
-- since version 4
CREATE TABLE 采购订单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    负责人 varchar(300),
    供应商 varchar(1300),
    金额合计 {{REAL}},
    ID varchar(24) NOT NULL,
    备注 TEXT,
    当前状态 varchar(50),
    开票员 varchar(300),
    申请人 varchar(300),
    原始编号 varchar(50),
    审核人 varchar(300),
    审核日期 varchar(20)
);
CREATE UNIQUE INDEX ix_采购订单_单据编号 ON 采购订单 (单据编号);
CREATE INDEX ix_采购订单_ID ON 采购订单 (ID);
CREATE INDEX ix_采购订单_日期 ON 采购订单 (日期);
CREATE INDEX ix_采购订单_当前状态 ON 采购订单 (当前状态);
CREATE INDEX ix_采购订单_列表 ON 采购订单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 4
CREATE TABLE 采购订单明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    换算比率 {{REAL}}
);
CREATE INDEX ix_采购订单明细_ID ON 采购订单明细 (ID);

-- Purchase bills: one per approved order, sharing the order's ID; the goods
-- receipt imports their lines (采购明细, tied by ID only).
-- since version 4
CREATE TABLE 采购单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    负责人 varchar(300),
    供应商 varchar(1300),
    金额合计 {{REAL}},
    ID varchar(24) NOT NULL,
    备注 TEXT,
    当前状态 varchar(50),
    开票员 varchar(300),
    申请人 varchar(300)
);
CREATE UNIQUE INDEX ix_采购单_单据编号 ON 采购单 (单据编号);
CREATE INDEX ix_采购单_ID ON 采购单 (ID);
CREATE INDEX ix_采购单_日期 ON 采购单 (日期);
CREATE INDEX ix_采购单_当前状态 ON 采购单 (当前状态);
CREATE INDEX ix_采购单_列表 ON 采购单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 4
CREATE TABLE 采购明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    换算比率 {{REAL}}
);
CREATE INDEX ix_采购明细_ID ON 采购明细 (ID);

-- Goods receipts ("已入库"): purchase-bill lines taken into stock. Lines in
-- 采购入库明细, tied by ID only; the reversal alone writes 是否红冲 and 红冲操作员.
-- since version 5
CREATE TABLE 采购入库单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    开单日期 varchar(10),
    开单人 varchar(300),
    ID varchar(24) NOT NULL,
    当前状态 varchar(20),
    备注 TEXT,
    供应商 varchar(1300),
    合计应付 {{REAL}},
    供应商编号 varchar(200),
    送货员 varchar(300),
    验收员 varchar(300),
    收货员 varchar(300),
    复核员 varchar(300),
    原始编号 varchar(50),
    实际付款 {{REAL}},
    挂账金额 {{REAL}},
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_采购入库单_单据编号 ON 采购入库单 (单据编号);
CREATE INDEX ix_采购入库单_ID ON 采购入库单 (ID);
CREATE INDEX ix_采购入库单_开单日期 ON 采购入库单 (开单日期);
CREATE INDEX ix_采购入库单_当前状态 ON 采购入库单 (当前状态);
CREATE INDEX ix_采购入库单_列表 ON 采购入库单 (当前状态, COALESCE(开单日期, ''), 流水号, 开单日期);
-- since version 5
CREATE TABLE 采购入库明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_采购入库明细_ID ON 采购入库明细 (ID);

-- Purchase returns: saved pending ("待审核") by the return form; the return
-- audit approves ("已审核", stock out) or cancels ("取消") them. 开票员 and
-- 负责人 are shown by the audit's list and written by nobody; the reversal
-- alone writes 是否红冲 and 红冲操作员. Lines in 采购退货明细, tied by ID only.
-- since version 7
CREATE TABLE 采购退货单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    经办人 varchar(300),
    供应商 varchar(1300),
    合计应收 {{REAL}},
    备注 TEXT,
    当前状态 varchar(20),
    单据类别 varchar(20),
    供应商编号 varchar(200),
    发货员 varchar(300),
    复核员 varchar(300),
    送货员 varchar(300),
    开票员 varchar(300),
    负责人 varchar(300),
    实际收款 {{REAL}},
    挂账金额 {{REAL}},
    时间 varchar(10),
    审核人 varchar(300),
    审核日期 varchar(20),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_采购退货单_单据编号 ON 采购退货单 (单据编号);
CREATE INDEX ix_采购退货单_ID ON 采购退货单 (ID);
CREATE INDEX ix_采购退货单_日期 ON 采购退货单 (日期);
CREATE INDEX ix_采购退货单_当前状态 ON 采购退货单 (当前状态);
CREATE INDEX ix_采购退货单_列表 ON 采购退货单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 7
CREATE TABLE 采购退货明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    换算比率 {{REAL}},
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    原有辅助数量 {{REAL}},
    辅助库存结存 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_采购退货明细_ID ON 采购退货明细 (ID);

-- Sales orders: saved pending ("待审核") by the sales form; the order audit
-- approves ("已审核") or cancels ("取消") them and writes its panel fields
-- back. 传真 is read by the lists and written by nobody. Lines in
-- 销售订单明细, tied by ID only; 折扣 is a factor (1 = none).
-- since version 8
CREATE TABLE 销售订单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(20),
    应收款 {{REAL}},
    实收款 {{REAL}},
    挂账金额 {{REAL}},
    购买单位 varchar(400),
    联系电话 varchar(200),
    联系人 varchar(200),
    地址 varchar(200),
    备注 TEXT,
    经办人 varchar(300),
    客户折扣 {{REAL}},
    ID varchar(24) NOT NULL,
    单位编号 varchar(100),
    当前状态 varchar(20),
    单据类别 varchar(20),
    销售单位 varchar(500),
    销售单位编号 varchar(200),
    送货员 varchar(300),
    发货员 varchar(300),
    复核员 varchar(300),
    开票员 varchar(300),
    发票号码 varchar(100),
    开票金额 {{REAL}},
    开票日期 varchar(20),
    时间 varchar(10),
    传真 varchar(200)
);
CREATE UNIQUE INDEX ix_销售订单_单据编号 ON 销售订单 (单据编号);
CREATE INDEX ix_销售订单_ID ON 销售订单 (ID);
CREATE INDEX ix_销售订单_日期 ON 销售订单 (日期);
CREATE INDEX ix_销售订单_当前状态 ON 销售订单 (当前状态);
CREATE INDEX ix_销售订单_列表 ON 销售订单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 8
CREATE TABLE 销售订单明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    折扣 {{REAL}},
    折后金额 {{REAL}},
    成本价 {{REAL}},
    换算比率 {{REAL}}
);
CREATE INDEX ix_销售订单明细_ID ON 销售订单明细 (ID);

-- Sales bills ("已审核"): direct sales of the sales form and bills made by
-- approving an order (then under the order's ID). Their list shows every
-- state, newest 日期 first. The reversal alone writes 是否红冲 and
-- 红冲操作员. Lines in 销售明细 with the goods row's stock snapshot.
-- since version 8
CREATE TABLE 销售单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(20),
    应收款 {{REAL}},
    实收款 {{REAL}},
    挂账金额 {{REAL}},
    购买单位 varchar(400),
    联系电话 varchar(200),
    联系人 varchar(200),
    地址 varchar(200),
    备注 TEXT,
    经办人 varchar(300),
    客户折扣 {{REAL}},
    ID varchar(24) NOT NULL,
    单位编号 varchar(100),
    当前状态 varchar(20),
    单据类别 varchar(20),
    销售单位 varchar(500),
    销售单位编号 varchar(200),
    送货员 varchar(300),
    发货员 varchar(300),
    复核员 varchar(300),
    开票员 varchar(300),
    发票号码 varchar(100),
    开票金额 {{REAL}},
    开票日期 varchar(20),
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_销售单_单据编号 ON 销售单 (单据编号);
CREATE INDEX ix_销售单_ID ON 销售单 (ID);
CREATE INDEX ix_销售单_日期 ON 销售单 (日期);
CREATE INDEX ix_销售单_当前状态 ON 销售单 (当前状态);
CREATE INDEX ix_销售单_列表 ON 销售单 (COALESCE(日期, ''), 流水号, 日期);
-- since version 8
CREATE TABLE 销售明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    折扣 {{REAL}},
    折后金额 {{REAL}},
    成本价 {{REAL}},
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_销售明细_ID ON 销售明细 (ID);

-- Sales returns: posted at once ("已审核", stock in) by the sales form; the
-- return audit writes its panel fields, 审核人, 审核日期 and the state. 传真
-- is read by the lists and written by nobody; the reversal alone writes
-- 是否红冲 and 红冲操作员. Lines in 销售退货明细 with the stock snapshot.
-- since version 8
CREATE TABLE 销售退货单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(20),
    应退款 {{REAL}},
    实退款 {{REAL}},
    挂账金额 {{REAL}},
    退回单位 varchar(400),
    联系电话 varchar(200),
    联系人 varchar(200),
    地址 varchar(200),
    备注 TEXT,
    负责人 varchar(300),
    客户折扣 {{REAL}},
    ID varchar(24) NOT NULL,
    单位编号 varchar(100),
    当前状态 varchar(20),
    单据类别 varchar(20),
    销售单位 varchar(500),
    销售单位编号 varchar(200),
    送货员 varchar(300),
    发货员 varchar(300),
    复核员 varchar(300),
    时间 varchar(10),
    传真 varchar(200),
    审核人 varchar(300),
    审核日期 varchar(20),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_销售退货单_单据编号 ON 销售退货单 (单据编号);
CREATE INDEX ix_销售退货单_ID ON 销售退货单 (ID);
CREATE INDEX ix_销售退货单_日期 ON 销售退货单 (日期);
CREATE INDEX ix_销售退货单_当前状态 ON 销售退货单 (当前状态);
CREATE INDEX ix_销售退货单_列表 ON 销售退货单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 8
CREATE TABLE 销售退货明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    折扣 {{REAL}},
    折后金额 {{REAL}},
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    成本价 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_销售退货明细_ID ON 销售退货明细 (ID);

-- Workshop transfers: posted at once ("已审核") together with a 成品入库单
-- and a 车间领用 under the same ID; the reversal alone writes 是否红冲 and
-- 红冲操作员. Lines in 调拨明细 with the goods row's stock after the issue.
-- since version 9
CREATE TABLE 调拨单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    负责人 varchar(300),
    调出车间 varchar(1300),
    调入车间 varchar(1300),
    日期 varchar(10),
    摘要 TEXT,
    发货员 varchar(300),
    收货员 varchar(300),
    复核员 varchar(300),
    金额合计 {{REAL}},
    当前状态 varchar(20),
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_调拨单_单据编号 ON 调拨单 (单据编号);
CREATE INDEX ix_调拨单_ID ON 调拨单 (ID);
CREATE INDEX ix_调拨单_日期 ON 调拨单 (日期);
CREATE INDEX ix_调拨单_当前状态 ON 调拨单 (当前状态);
CREATE INDEX ix_调拨单_列表 ON 调拨单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 9
CREATE TABLE 调拨明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_调拨明细_ID ON 调拨明细 (ID);

-- Warehouse transfers: posted at once ("已审核"), stock moved from 调出仓位
-- to 调入仓位; the reversal alone writes 是否红冲 and 红冲操作员. Lines in
-- 货品调拨明细 keep the location each was picked at and the source row's
-- stock before and after.
-- since version 9
CREATE TABLE 货品调拨单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    单据编号 varchar(50) NOT NULL,
    负责人 varchar(300),
    调出仓位 varchar(200),
    调入仓位 varchar(200),
    日期 varchar(10),
    摘要 TEXT,
    金额合计 {{REAL}},
    当前状态 varchar(20),
    时间 varchar(10),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
);
CREATE UNIQUE INDEX ix_货品调拨单_单据编号 ON 货品调拨单 (单据编号);
CREATE INDEX ix_货品调拨单_ID ON 货品调拨单 (ID);
CREATE INDEX ix_货品调拨单_日期 ON 货品调拨单 (日期);
CREATE INDEX ix_货品调拨单_当前状态 ON 货品调拨单 (当前状态);
CREATE INDEX ix_货品调拨单_列表 ON 货品调拨单 (当前状态, COALESCE(日期, ''), 流水号, 日期);
-- since version 9
CREATE TABLE 货品调拨明细 (
    流水号 {{KEY}},
    编号 varchar(200),
    名称 varchar(200),
    规格 varchar(200),
    单位 varchar(200),
    辅助单位 varchar(200),
    辅助数量 {{REAL}},
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    ID varchar(24) NOT NULL,
    条码 varchar(200),
    仓位 varchar(200),
    供应商 varchar(1300),
    类别 varchar(200),
    结存 {{REAL}},
    原有库存数量 {{REAL}},
    换算比率 {{REAL}},
    辅助库存结存 {{REAL}},
    原有辅助数量 {{REAL}},
    拼音码 varchar(200)
);
CREATE INDEX ix_货品调拨明细_ID ON 货品调拨明细 (ID);

-- Stocktakings: one 盘点单 per posting with its two totals, and per goods row
-- counted a 盘点明细 line with the book stock before (数量), the count and
-- the difference. 类别 of a line is shown by the list but written by nobody.
-- since version 10
CREATE TABLE 盘点单 (
    流水号 {{KEY}},
    单据编号 varchar(50) NOT NULL,
    日期 varchar(10),
    负责人 varchar(300),
    盈亏金额 {{REAL}},
    盈亏数量 {{REAL}},
    ID varchar(24) NOT NULL,
    时间 varchar(10)
);
CREATE UNIQUE INDEX ix_盘点单_单据编号 ON 盘点单 (单据编号);
CREATE INDEX ix_盘点单_ID ON 盘点单 (ID);
-- since version 10
CREATE TABLE 盘点明细 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    编号 varchar(200),
    名称 varchar(200),
    类别 varchar(200),
    规格 varchar(200),
    仓位 varchar(200),
    单位 varchar(200),
    数量 {{REAL}},
    单价 {{REAL}},
    金额 {{REAL}},
    实盘数量 {{REAL}},
    盘盈盘亏 {{REAL}},
    盘盈亏金额 {{REAL}},
    辅助数量 {{REAL}}
);
CREATE INDEX ix_盘点明细_ID ON 盘点明细 (ID, 流水号);
-- The goods rows a stocktaking posts: only those counted, however large the
-- catalogue.
CREATE INDEX ix_货品目录_盘点 ON 货品目录 (流水号) WHERE 盘点库存 <> '';
-- since version 14
-- A restore's record of itself, written into the database it restored while
-- it still holds it: when, to a backup of when (empty: not known), and the tag
-- by which each workstation remembers that it has told its clerk of it.
CREATE TABLE 数据恢复记录 (
    流水号 {{KEY}},
    恢复时间 varchar(19) NOT NULL DEFAULT '',
    备份时间 varchar(19) NOT NULL DEFAULT '',
-- since version 15
    恢复标识 varchar(40) NOT NULL DEFAULT '',
-- A server's restore begins its record before the data go in, where the data
-- do not reach, and completes it once they are in: 已开始 until then, with
-- the mark the database had before (RestoreMark.h). A record whose mark is
-- still the database's never went in.
-- since version 16
    记录状态 varchar(10) NOT NULL DEFAULT '已完成',
-- since version 16
    恢复前标记 varchar(20) NOT NULL DEFAULT ''
);
-- since version 15
-- The bills a restore took: present when it took the database, absent once
-- the backup was in; written by the restore beside its record.
CREATE TABLE 数据恢复单据 (
    流水号 {{KEY}},
    恢复标识 varchar(40) NOT NULL DEFAULT '',
    单据类别 varchar(20) NOT NULL DEFAULT '',
    单据编号 varchar(50) NOT NULL DEFAULT '',
    日期 varchar(10) NOT NULL DEFAULT '',
    往来单位 varchar(1300) NOT NULL DEFAULT '',
    金额 {{REAL}},
    ID varchar(24) NOT NULL DEFAULT '',
-- What the restore did to the bill: 拿走 (present before, absent after),
-- 回到待审核 (approved or cancelled before, pending after), 带回 (absent
-- before, present after, and taken by an earlier restore).
-- since version 18
    变化 varchar(10) NOT NULL DEFAULT '拿走'
);
CREATE INDEX ix_数据恢复单据_恢复标识 ON 数据恢复单据 (恢复标识, 流水号);
-- A workstation looks up its own bills in an account by their IDs.
-- since version 16
CREATE INDEX ix_数据恢复单据_ID ON 数据恢复单据 (恢复标识, ID);
-- A restore looks up whether an earlier one took a bill it brings back.
-- since version 18
CREATE INDEX ix_数据恢复单据_单据 ON 数据恢复单据 (ID, 单据类别);
-- since version 17
-- The database's identity of its own: one row, written when the database is
-- made (or upgraded to have it), kept by every restore as the history is and
-- carried by a dump and reload. A workstation keeps what it knows of the
-- database under it.
CREATE TABLE 数据库标识 (
    标识 varchar(40) NOT NULL
);
