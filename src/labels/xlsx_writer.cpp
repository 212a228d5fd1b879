/*
 * Writes a list of rows as a one-sheet .xlsx workbook without any compression library. write_xlsx
 * builds the worksheet XML cell by cell and adds the four fixed package parts. It hands all five
 * parts to zip_stored, which lays them out as uncompressed zip entries with CRC-32 checksums from
 * crc32_of. Text cells pass through xml_text, and column references come from column_name. The
 * bytes reach disk through QSaveFile, so the target is replaced only when the whole archive was
 * written.
 */
#include "labels/xlsx_writer.h"

#include <QFile>
#include <QSaveFile>
#include <array>

namespace velmora::labels {

namespace {

quint32 crc32_of(const QByteArray &data)
{
    // The reflected CRC-32 table that zip uses, built once on the first call. For each byte value
    // it runs eight shift steps and applies the polynomial whenever the bit shifted out is 1.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted at the end, as zip's CRC-32 expects, so
    // empty data yields 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Zip fields are little-endian, low byte first. put32 writes its low half and then its high half,
// so 0x04034b50 goes out as the bytes 50 4b 03 04.
void put16(QByteArray &out, quint16 v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, static_cast<quint16>(v & 0xFFFF));
    put16(out, static_cast<quint16>(v >> 16));
}

// A zip of stored entries: local headers with the data, the central directory, its end record.
QByteArray zip_stored(const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    // Local headers and their data build up in out, while the matching central directory records
    // build up in central. Each central record points back to its local header through the offset
    // taken before that header is written. The directory is appended only after every entry.
    QByteArray out;
    QByteArray central;
    constexpr quint16 dos_time = 0;
    // Every entry gets this fixed DOS date and a zero time, so the same rows always give the same
    // bytes. The date packs year minus 1980 from bit 9, the month from bit 5 and the day in the
    // low five bits.
    constexpr quint16 dos_date = (2026 - 1980) << 9 | 1 << 5 | 1;
    for (const auto &[name, data] : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = crc32_of(data);
        const auto size = static_cast<quint32>(data.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // names are UTF-8
        put16(out, 0);      // stored
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        // The compressed and uncompressed sizes are equal because method 0 stores the data as it
        // is.
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<quint16>(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(data);

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<quint16>(name.size()));
        // These are the extra field length, comment length, disk number and internal attributes,
        // then the external attributes as a 32-bit zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // Marks where this entry's local header begins in out, which is how readers find its data
        // from the directory.
        put32(central, offset);
        central.append(name);
    }
    const auto central_offset = static_cast<quint32>(out.size());
    out.append(central);
    // The end record holds zero disk numbers, the entry count twice (this disk and total), the
    // directory's size and offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint16>(entries.size()));
    put16(out, static_cast<quint16>(entries.size()));
    put32(out, static_cast<quint32>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

// Escapes the markup characters for both element text and attribute values. Quotes must be escaped
// because sheet_name goes inside a double-quoted attribute.
QString xml_text(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            // Control characters other than tab and line breaks are not allowed in XML at all.
            if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                out += c;
        }
    }
    return out;
}

// Turns a zero-based index into bijective base-26 letters. Index 0 gives A and 25 gives Z. Index
// 26 gives AA: n=27 yields (26 mod 26)=0, so A, then n=26/26=1 yields A. Index 701 gives ZZ.
QString column_name(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

} // namespace

QString write_xlsx(const QString &path, const QString &sheet_name, const std::vector<SheetRow> &rows)
{
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                   "<sheetData>");
    // Rows are numbered from 1 and cells lettered from A in vector order, and rows may differ in
    // length.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const SheetCell &cell = rows[r][c];
            const QString ref = column_name(static_cast<int>(c)) + QString::number(r + 1);
            bool is_number = false;
            if (cell.number)
                cell.text.toDouble(&is_number);
            if (is_number)
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, cell.text);
            else
                sheet += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                             .arg(ref, xml_text(cell.text));
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");

    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    // Apart from the cells, the sheet name is the only caller text in the package, and it is
    // escaped the same way. Here rId1 names the worksheet relationship that workbook_rels defines.
    const QByteArray workbook =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                        "<sheets><sheet name=\"%1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
             .arg(xml_text(sheet_name)))
            .toUtf8();
    const QByteArray workbook_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";

    const QByteArray zip = zip_stored({{"[Content_Types].xml", types},
                                       {"_rels/.rels", rels},
                                       {"xl/workbook.xml", workbook},
                                       {"xl/_rels/workbook.xml.rels", workbook_rels},
                                       {"xl/worksheets/sheet1.xml", sheet.toUtf8()}});
    // QSaveFile writes to a temporary file, and commit() puts it in place at path, so a failed
    // write leaves any earlier file as it was. Either failure returns the error text, and an empty
    // string means success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(zip);
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace velmora::labels
