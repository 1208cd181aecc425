#pragma once
// The results an .xls workbook keeps for its formula cells. FreeXL hands a
// formula cell over as empty, so these are read from the workbook stream of
// the compound file ourselves: each FORMULA record holds its last result, and
// a text result follows it in a STRING record.

#include "SheetCells.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace okv::sheet::xls {

struct FormulaCell {
    int row = 0;    // from 0
    int column = 0; // from 0
    // The result as the sheet shows it; Uncalculated where it cannot be read.
    Cell cell;
};

// FreeXL allocates room for every cell that a sheet's DIMENSIONS record
// claims, and for every shared string the SST record claims, as it opens the
// file: a file of a few kilobytes may claim gigabytes. The cells claimed per
// sheet and in all are bounded, and the strings by the bytes that could hold
// them; false with the sentence naming each sheet beyond its bound.
constexpr quint64 kSheetCells = 2000000;
constexpr quint64 kBookCells = 4000000;
bool checkClaims(const QByteArray &file, QString *error);

// The formula cells of each sheet of the workbook file `file`, by sheet name.
// False with a sentence when the compound file or its workbook stream cannot
// be read.
bool readFormulaCells(const QByteArray &file, QHash<QString, QList<FormulaCell>> *out, QString *error);

} // namespace okv::sheet::xls
