-- Schema of the Oskavel database, one source for SQLite and PostgreSQL.
-- The set-up tool replaces {{KEY}} (identity row key), {{REAL}} (double
-- precision) and {{BLOB}} (binary) for the engine it creates.
-- Statements end with a semicolon at the end of a line.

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

-- Stock ledger header: one row per posting direction of a bill.
CREATE TABLE 出入库单 (
    流水号 {{KEY}},
    ID varchar(24) NOT NULL,
    引用单号 varchar(50),
    引用ID varchar(24),
    引用类别 varchar(50),
    单据编号 varchar(50) NOT NULL,
    制单日期 varchar(10),
    制单人 varchar(100),
    当前状态 varchar(20),
    原因 varchar(50),
    单据类别 varchar(20),
    单据备注 TEXT,
    审核人 varchar(100),
    审核日期 varchar(20),
    相关单位 varchar(1300),
    单位编号 varchar(100),
    联系人 varchar(100),
    联系电话 varchar(100),
    时间 varchar(10),
    相关部门 varchar(200),
    是否红冲 SMALLINT NOT NULL DEFAULT 0,
    红冲操作员 varchar(100)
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
