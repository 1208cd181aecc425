#include "LedgerPanel.h"

#include "app/FormHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace okv::stats {

LedgerPanel::LedgerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", this);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(searchFieldItems());
    ComboBox1->setCurrentIndex(0);
    Edit1 = okv::makeEdit("Edit1", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("查询"), "SpeedButton1", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("高级统计分析"), "SpeedButton3", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("导出"), "SpeedButton2", this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("统计日期："), this));
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(DateTimePicker2);
    row->addWidget(new QLabel(QStringLiteral("货品信息："), this));
    row->addWidget(ComboBox1);
    row->addWidget(Edit1, 1);
    row->addWidget(SpeedButton1);
    row->addStretch();
    row->addWidget(SpeedButton3);
    row->addWidget(SpeedButton2);
}

void LedgerPanel::setDefaultDates()
{
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
}

LedgerRange LedgerPanel::range() const
{
    return {DateTimePicker1->date(), DateTimePicker2->date()};
}

LedgerTerm LedgerPanel::searchFilter(const QSqlDatabase &db) const
{
    return searchTerm(db, SearchField(ComboBox1->currentIndex()), Edit1->text());
}

bool LedgerPanel::showAllChosen() const
{
    return SearchField(ComboBox1->currentIndex()) == SearchField::ShowAll;
}

} // namespace okv::stats
