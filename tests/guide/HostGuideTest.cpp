// docs/host-guide.md against the code. Its record tables give each field's
// offset on 32-bit targets and on x86-64; the column of this target must be
// what the compiler makes of the public header. Its area table must be the
// driver's area table, and its table of the editor's messages the texts the
// editor returns. Each block the guide quotes from a file (marked
// <!-- file: PATH --> above the block) must be that file, byte for byte.
#include "Tovrena_QX_Series.h"
#include "addressing/EditorMessages.h"
#include "registers/RegisterArea.h"

#include "TestHex.h"

#include <QFile>
#include <QMap>
#include <QRegExp>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace {

// Checks a Markdown guide by reading it as plain lines and comparing what it finds with values
// compiled into this test or with files in the source tree. readLines feeds all the tests;
// guideLayout turns the record tables into a map, while tableRows cuts any other table into cells
// below an exactly matching heading. Each test first asserts that its table or block was found and
// has the expected shape, since the lookups and indexing after that depend on it. The tests share
// no changing state and can run in any order.
QStringList readLines(const QString& path)
{
    QFile file(path);
    // An empty list means the file could not be opened: an empty file still gives one empty
    // string, because split keeps empty parts. The file is opened without the Text flag, so a
    // carriage return stays in its line and counts as a difference.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// One expected row of the guide. Record and field joined by a space make the key that guideLayout
// uses.
struct Entry {
    const char* record;
    const char* field; // "size" for the record's size
    std::size_t offset;
};

// The names are taken from the same tokens as the offset, so a field renamed in the header stops
// this from compiling until the entry follows.
#define QX_AT(Record, field) Entry{#Record, #field, offsetof(Record, field)}
#define QX_SIZE(Record) Entry{#Record, "size", sizeof(Record)}

// A new field needs both an entry here and a row in the guide: an entry alone fails the lookup, a
// row alone fails the count at the end of the layout test.
const Entry kEntries[] = {
    QX_AT(VarInfo, category), QX_AT(VarInfo, itemId), QX_AT(VarInfo, access), QX_AT(VarInfo, comRef1),
    QX_AT(VarInfo, comRef2), QX_AT(VarInfo, hostWord1), QX_AT(VarInfo, areaName), QX_AT(VarInfo, auxText),
    QX_AT(VarInfo, hostWord2), QX_AT(VarInfo, startAddress), QX_AT(VarInfo, station), QX_AT(VarInfo, count),
    QX_AT(VarInfo, zeroWord1), QX_AT(VarInfo, zeroWord2), QX_AT(VarInfo, data), QX_SIZE(VarInfo),

    QX_AT(ComInfo, host1), QX_AT(ComInfo, host2), QX_AT(ComInfo, host3), QX_AT(ComInfo, host4),
    QX_AT(ComInfo, blockSize), QX_AT(ComInfo, host6), QX_AT(ComInfo, defaultStation), QX_AT(ComInfo, retryLimit),
    QX_AT(ComInfo, retryCount), QX_AT(ComInfo, multiStation), QX_AT(ComInfo, hostState1),
    QX_AT(ComInfo, framesTotal), QX_AT(ComInfo, framesDone), QX_AT(ComInfo, hostState2), QX_AT(ComInfo, comRef1),
    QX_AT(ComInfo, comRef2), QX_AT(ComInfo, runMode), QX_AT(ComInfo, cycleDone), QX_AT(ComInfo, hostHandle),
    QX_SIZE(ComInfo),

    QX_AT(AddrInfo, hostText1), QX_AT(AddrInfo, hostByte1), QX_AT(AddrInfo, hostByte2), QX_AT(AddrInfo, station),
    QX_AT(AddrInfo, hostByte3), QX_AT(AddrInfo, hostText2), QX_AT(AddrInfo, auxText), QX_AT(AddrInfo, areaName),
    QX_AT(AddrInfo, count), QX_AT(AddrInfo, hostNumber), QX_AT(AddrInfo, startAddress), QX_SIZE(AddrInfo),

    QX_AT(RequestFrame, requestBytes), QX_AT(RequestFrame, requestLength), QX_AT(RequestFrame, replyLength),
    QX_AT(RequestFrame, replyDataOffset), QX_AT(RequestFrame, replyDataBytes), QX_AT(RequestFrame, varInfo),
    QX_AT(RequestFrame, reserved1), QX_AT(RequestFrame, reserved2), QX_AT(RequestFrame, reserved3),
    QX_SIZE(RequestFrame),
};

// "Record field" -> offset in this target's column of the guide's tables:
// a heading row names the record, each row after it a field (or "size")
// with its 32-bit and its x86-64 offset, up to the table's end.
QMap<QString, int> guideLayout(const QStringList& lines)
{
    // QRegExp, not QRegularExpression: this test builds against Qt 4 too.
    QRegExp heading(QString::fromLatin1("\\| `(\\w+)` \\| type \\| 32-bit \\| x86-64 \\|"));
    // Group 1 is the field, with or without backticks, group 2 the 32-bit offset and group 3 the
    // x86-64 one; the type cell is skipped. The row of dashes has no numbers and so does not
    // match.
    QRegExp row(QString::fromLatin1("\\| `?(\\w+)`? \\|[^|]*\\| (\\d+) \\| (\\d+) \\|"));
    const int column = sizeof(void*) == 4 ? 2 : 3;
    // insert replaces the value of an equal key, so of two rows for the same field the later one
    // counts.
    QMap<QString, int> layout;
    QString record;
    for (const QString& line : lines) {
        // The heading is tried first because it starts with a bar like the rows do. The first line
        // without a bar ends the record, so a later table with another heading adds nothing to it.
        if (heading.exactMatch(line))
            record = heading.cap(1);
        else if (!line.startsWith(QLatin1Char('|')))
            record.clear();
        else if (!record.isEmpty() && row.exactMatch(line))
            layout.insert(record + QLatin1Char(' ') + row.cap(1), row.cap(column).toInt());
    }
    return layout;
}

TEST(HostGuide, LayoutTablesAreThisTargetsLayout)
{
    const QMap<QString, int> guide = guideLayout(readLines(QString::fromUtf8(QX_HOST_GUIDE)));
    ASSERT_FALSE(guide.isEmpty()) << "no layout tables in " << QX_HOST_GUIDE;
    for (const Entry& entry : kEntries) {
        const QString key = QString::fromLatin1(entry.record) + QLatin1Char(' ') + QString::fromLatin1(entry.field);
        // This has to come before value(), which gives 0 for a missing key and would then agree
        // with a field at offset 0.
        ASSERT_TRUE(guide.contains(key)) << "the guide has no row for " << key.toStdString();
        EXPECT_EQ(guide.value(key), static_cast<int>(entry.offset)) << key.toStdString();
    }
    // Every entry was found above, so a larger map can only mean extra rows.
    EXPECT_EQ(guide.size(), static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0])))
        << "the guide's tables have rows for fields the header lacks";
}

// The rows of the table whose heading row is `heading`, each split into its
// cells with the backticks taken off.
QList<QStringList> tableRows(const QStringList& lines, const QString& heading)
{
    QList<QStringList> rows;
    // indexOf compares whole lines, so a changed space or column name in the heading makes the
    // table count as missing and gives no rows.
    const int at = lines.indexOf(heading);
    if (at < 0)
        return rows;
    // Starting at + 2 steps over the heading and the row of dashes under it.
    for (int i = at + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        // The bars at both ends leave an empty string on each side: "| a | b |" splits into four
        // parts, and mid(1, 2) keeps the two real cells.
        cells = cells.mid(1, cells.size() - 2);
        for (QString& cell : cells)
            cell = cell.trimmed().remove(QLatin1Char('`'));
        rows.append(cells);
    }
    return rows;
}

// The numbers are Modbus function codes: 5 writes one coil, 6 one register and 16 several
// registers.
QString writeFunctionText(const qx::RegisterArea& area)
{
    if (!area.writable())
        return QString::fromLatin1("none");
    return area.isBit() ? QString::fromLatin1("5") : QString::fromLatin1("6, 16");
}

TEST(HostGuide, AreaTableIsTheDriversAreaTable)
{
    const QList<QStringList> rows =
        tableRows(readLines(QString::fromUtf8(QX_HOST_GUIDE)),
                  QString::fromLatin1("| area | kind | read function | write function | Modbus base | capacity | lastAddress |"));
    ASSERT_EQ(rows.size(), qx::kAreaCount) << "the guide's area table has a row per area";
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // The row is picked by the area's index, so the guide has to list the areas in the
        // driver's order. The size assertion above keeps at() in range.
        const QStringList& row = rows.at(qx::areaIndex(area));
        ASSERT_EQ(row.size(), 7) << "area " << area.name;
        // toUpper also raises the x of the prefix, and the replace puts it back: 0x0a00 becomes
        // 0X0A00, then 0x0A00.
        const QString base = QString::fromLatin1("0x%1").arg(area.modbusBase, 4, 16, QLatin1Char('0')).toUpper()
                                 .replace(QLatin1String("0X"), QLatin1String("0x"));
        const QStringList expected{QString::fromLatin1(area.name),
                                   QString::fromLatin1(area.isBit() ? "bit" : "word"),
                                   QString::number(area.readFunction),
                                   writeFunctionText(area),
                                   base,
                                   QString::number(area.capacity),
                                   QString::number(area.lastAddress)};
        // Joining the cells compares the row in one go, and a failure prints both versions in
        // full.
        EXPECT_EQ(utf8(row.join(QLatin1String(" | "))), utf8(expected.join(QLatin1String(" | "))))
            << "area " << area.name;
    }
}

TEST(HostGuide, MessageTableIsTheEditorsTexts)
{
    const QList<QStringList> rows = tableRows(readLines(QString::fromUtf8(QX_HOST_GUIDE)),
                                              QString::fromLatin1("| rule | `language` 0 | `language` 1 |"));
    ASSERT_EQ(rows.size(), qx::kEditorMessageCount) << "the guide's message table has a row per message";
    for (int i = 0; i < qx::kEditorMessageCount; ++i) {
        // Rows and texts are paired by position, so reordering one means reordering the other.
        const qx::EditorText& text = qx::editorTexts()[static_cast<std::size_t>(i)];
        const QStringList& row = rows.at(i);
        ASSERT_EQ(row.size(), 3) << "row " << i + 1;
        EXPECT_EQ(utf8(row[1]), text.chinese) << "row " << i + 1;
        EXPECT_EQ(utf8(row[2]), text.english) << "row " << i + 1;
        // A range row names the areas whose range message it is.
        if (!row[0].startsWith(QLatin1String("range ")))
            continue;
        // mid(6) drops the six characters of "range ", so "range V, M" gives the names V and M.
        for (const QString& name : row[0].mid(6).split(QLatin1String(", "))) {
            const qx::RegisterArea* area = qx::findArea(name);
            // Asserted because the next line reads through the pointer.
            ASSERT_NE(area, nullptr) << "row " << i + 1 << " names " << utf8(name);
            EXPECT_EQ(qx::rangeMessage(area->editorRange), text.message) << "row " << i + 1 << ", area " << utf8(name);
        }
    }
}

TEST(HostGuide, QuotedFilesAreTheFiles)
{
    // The marker must fill its line, and its path cannot contain spaces.
    QRegExp marker(QString::fromLatin1("<!-- file: (\\S+) -->"));
    const QStringList lines = readLines(QString::fromUtf8(QX_HOST_GUIDE));
    int quoted = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (!marker.exactMatch(lines[i]))
            continue;
        // Counted so that a guide without any marker fails at the end instead of passing with
        // nothing compared.
        ++quoted;
        const QString path = marker.cap(1);
        ASSERT_TRUE(i + 1 < lines.size() && lines[i + 1].startsWith(QString::fromLatin1("```")))
            << path.toStdString() << ": the marker is not followed by a code block";
        // The opening fence may carry a language name, but the closing one must be exactly three
        // backticks. With none left indexOf gives -1, which the next assertion catches. A quoted
        // file with such a line of its own would end the block early.
        const int end = lines.indexOf(QString::fromLatin1("```"), i + 2);
        ASSERT_GT(end, i) << path.toStdString() << ": the code block is not closed";
        const QStringList block = lines.mid(i + 2, end - i - 2);
        QStringList file = readLines(QString::fromUtf8(QX_SOURCE_DIR "/") + path);
        ASSERT_FALSE(file.isEmpty()) << "cannot read " << path.toStdString();
        // A newline at the end of the file leaves an empty last string after the split, which the
        // block in the guide does not have.
        if (file.last().isEmpty())
            file.removeLast(); // the file's final newline
        // Running to the longer of the two lets a surplus line on either side meet the end text
        // and fail.
        for (int n = 0; n < std::max(block.size(), file.size()); ++n) {
            const QString inGuide = n < block.size() ? block[n] : QString::fromLatin1("(end of the block)");
            const QString inFile = n < file.size() ? file[n] : QString::fromLatin1("(end of the file)");
            ASSERT_EQ(utf8(inGuide), utf8(inFile)) << path.toStdString() << " line " << n + 1;
        }
    }
    EXPECT_GT(quoted, 0) << "the guide quotes no file";
}

} // namespace
