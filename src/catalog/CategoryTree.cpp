/*
 * Reads the category table into memory, assembles the tree from it, and adds, renames and deletes
 * its rows. A row points to its parent by name and level, not by serial, so reading indexes the
 * rows by that pair and recurses downwards. Adding goes through addCategory, which runs tryAdd in
 * a transaction of its own per attempt and repeats it when the serial was taken meanwhile. Levels
 * are stored as text and converted wherever one is added to them.
 */
#include "CategoryTree.h"

#include "core/formDataModule.h"
#include "platform/db/Database.h"

#include <QHash>

namespace okv::catalog {

namespace {

const QString kRootName = QStringLiteral("全部");
const QString kRootSerial = QStringLiteral("0000");
const QString kSeparator = QStringLiteral("\\");

// The category name fills two fields of the record, category and name.
TNodeInfo infoOf(const CategoryRow &row)
{
    return TNodeInfo{row.name, row.serial, row.name, kSeparator, row.level};
}

using ChildIndex = QHash<QPair<QString, QString>, std::vector<const CategoryRow *>>;

// Looks up the rows filed under this parent's name and the next level, then does the same for what
// it finds. A parent at level "1" asks for children at "2". A parent without an entry gives an
// empty list, which is where a branch stops.
std::vector<CategoryNode> build(const ChildIndex &index, const QString &parentName,
                                const QString &parentLevel)
{
    std::vector<CategoryNode> out;
    // A level that is not a number counts as 0, so its children sit at "1".
    const QString childLevel = QString::number(parentLevel.trimmed().toInt() + 1);
    const auto it = index.constFind(qMakePair(parentName, childLevel));
    if (it == index.constEnd())
        return out;
    out.reserve(it->size());
    for (const CategoryRow *row : *it) {
        CategoryNode node{infoOf(*row), {}};
        // Levels only grow on the way down, so the recursion ends.
        node.children = build(index, row->name, row->level);
        out.push_back(std::move(node));
    }
    return out;
}

} // namespace

TNodeInfo rootNodeInfo()
{
    return TNodeInfo{kRootName, kRootSerial, kRootName, kSeparator, QStringLiteral("0")};
}

std::vector<CategoryRow> readCategoryRows(const QSqlDatabase &db)
{
    std::vector<CategoryRow> rows;
    Sql q(db, QStringLiteral("SELECT 流水号, 类别, 父项, 级别 FROM 类别目录 ORDER BY 流水号"));
    q.exec();
    while (q.next())
        rows.push_back(CategoryRow{q.text(0), q.text(1), q.text(2), q.text(3)});
    return rows;
}

std::vector<CategoryNode> childrenOf(const std::vector<CategoryRow> &rows,
                                     const QString &parentName, const QString &parentLevel)
{
    // The index holds pointers into rows, so rows must stay unchanged while the tree is built. The
    // finished nodes hold copies and do not depend on it. Siblings keep the order they have in
    // rows.
    ChildIndex index;
    for (const CategoryRow &row : rows)
        index[qMakePair(row.parent, row.level)].push_back(&row);
    return build(index, parentName, parentLevel);
}

QString nodeText(const QString &serial, const QString &name)
{
    return serial + kSeparator + name;
}

QString nodeName(const QString &text)
{
    // Only the first backslash separates, so a name may contain more of them: "0003\A\B" gives the
    // name "A\B". A text without a backslash has no name and counts wholly as serial.
    const qsizetype at = text.indexOf(kSeparator);
    return at < 0 ? QString() : text.mid(at + 1);
}

QString nodeSerial(const QString &text)
{
    const qsizetype at = text.indexOf(kSeparator);
    return at < 0 ? text : text.left(at);
}

QString NextCategorySerial(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("SELECT 流水号 FROM 类别目录 ORDER BY 流水号 DESC LIMIT 1"));
    q.exec();
    if (!q.next())
        return QStringLiteral("0001");
    // Only the last four characters count: "0012" leads to "0013". If they are not a number, toInt
    // gives 0 and the result is "0001".
    const QString last = q.text(0).right(4);
    if (last.isEmpty())
        return QStringLiteral("0001");
    const int n = last.toInt() + 1;
    if (n > 9999)
        return QStringLiteral(""); // empty, not null: it is stored as the serial
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

QString NextCategorySerial()
{
    return NextCategorySerial(okv::db());
}

namespace {

// Makes one attempt. serialTried is filled just before the insert, so if an earlier statement
// throws it stays empty and the caller knows that no serial was in play.
AddResult tryAdd(const QSqlDatabase &db, const QString &name, const QString &parentName,
                 int parentLevel, QString *serialTried)
{
    Transaction tx(db);
    const QVariant same = scalar(db,
        QStringLiteral("SELECT COUNT(*) FROM 类别目录 WHERE 类别 = :name AND 父项 = :parent"),
        {{"name", name}, {"parent", parentName}});
    // Both refusals return before the commit and before anything is written. The same name under a
    // different parent is not a duplicate.
    if (same.toInt() > 0)
        return AddResult{AddResult::Duplicate, {}};
    if (name.trimmed().isEmpty())
        return AddResult{AddResult::Empty, {}};

    const QString serial = NextCategorySerial(db);
    *serialTried = serial;
    execute(db,
        QStringLiteral("INSERT INTO 类别目录 (流水号, 类别, 父项, 级别) "
                       "VALUES (:serial, :name, :parent, :level)"),
        {{"serial", serial}, {"name", name}, {"parent", parentName},
         {"level", QString::number(parentLevel + 1)}});
    tx.commit();
    return AddResult{AddResult::Added, serial};
}

} // namespace

AddResult addCategory(const QSqlDatabase &db, const QString &name, const QString &parentName,
                      int parentLevel)
{
    // Another workstation may take the same serial between our read and our
    // insert (PostgreSQL does not hold the table); then take the next one.
    for (int attempt = 1;; ++attempt) {
        QString serial;
        try {
            return tryAdd(db, name, parentName, parentLevel, &serial);
        } catch (const DbError &) {
            // A failed insert is repeated only if its serial is now found in the table, which
            // shows that another row got it first. Other errors, and a third failure in a row, go
            // on to the caller.
            const bool taken = !serial.isEmpty() && attempt < 3
                && scalar(db, QStringLiteral("SELECT COUNT(*) FROM 类别目录 WHERE 流水号 = :serial"),
                          {{"serial", serial}}).toInt() > 0;
            if (!taken)
                throw;
        }
    }
}

void renameCategory(const QSqlDatabase &db, const QString &serial, const QString &newName)
{
    executeWrite(db, QStringLiteral("UPDATE 类别目录 SET 类别 = :name WHERE 流水号 = :serial"),
                {{"name", newName}, {"serial", serial}});
}

void deleteCategory(const QSqlDatabase &db, const QString &name, int level, const QString &serial,
                    bool withChildren)
{
    Transaction tx(db);
    execute(db,
        QStringLiteral("DELETE FROM 类别目录 WHERE 类别 = :name AND 级别 = :level AND 流水号 = :serial"),
        {{"name", name}, {"level", QString::number(level)}, {"serial", serial}});
    // The children are found by the parent's name and the next level: deleting a level 1 category
    // also removes the level 2 rows that name it as parent.
    if (withChildren)
        execute(db, QStringLiteral("DELETE FROM 类别目录 WHERE 父项 = :name AND 级别 = :level"),
                {{"name", name}, {"level", QString::number(level + 1)}});
    tx.commit();
}

} // namespace okv::catalog
