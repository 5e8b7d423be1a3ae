// fyllark-cli generate's job done with ExcelJS, for comparison: the same job as openpyxl_generate.py.
//
// Read a KRETSDOK report export (UTF-8 or Windows-1252, tab-separated, "%" location lines), open the
// drawing template, write the header texts on its common-texts sheet, copy the page sheet once per
// page (a location begins a page, so does a full one of 33 rows), fill the page's sheet number,
// next-sheet number, location and rows into the mapped columns, save.
//
// ExcelJS cannot copy a sheet, so copyWorksheet below copies the page sheet by hand from what ExcelJS
// read of it: column widths and styles, row heights, every cell's value (formulas too) and style,
// merged ranges, sheet properties, page setup with margins and print area, header and footer, views,
// and the logo (an anchor to the image the workbook already holds).
//
// Usage: node exceljs_generate.js MODULES_DIR REPORT TEMPLATE OUT.xlsx
//   MODULES_DIR: the folder whose node_modules holds exceljs (the benchmark installs it there).
'use strict';

const fs = require('fs');
const path = require('path');

const FIRST_ROW = 8;
const LAST_ROW = 40;
const ROWS_PER_PAGE = LAST_ROW - FIRST_ROW + 1;
// Sheet column of report columns 1..8; 0 = not transferred (FBLTAY.ini: A,B,C,D,E,F,!,G).
const COLUMN_MAP = [1, 2, 3, 4, 5, 6, 0, 7];
const HEADER = { C3: 'Ställverk Norra', C4: 'Kraftstation Älvsby', C5: 'E-1012-301', C6: 'ÅÖB', C9: 'A' };

function readReport(file) {
    const data = fs.readFileSync(file);
    let text;
    try {
        text = new TextDecoder('utf-8', { fatal: true }).decode(data);
    } catch (e) {
        text = new TextDecoder('windows-1252').decode(data);
    }
    const rows = []; // [location or null, fields or null]
    for (const line of text.split(/\r\n|\r|\n/)) {
        if (line.startsWith('%')) {
            rows.push([line.replace(/^%+|%+$/g, '').trim(), null]);
        } else if (line.startsWith('\t')) {
            rows.push([null, line.split('\t').slice(1)]);
        }
    }
    return rows;
}

function copyWorksheet(book, source, merges, name) {
    const sheet = book.addWorksheet(name, {
        properties: { ...source.properties },
        pageSetup: { ...source.pageSetup, margins: { ...source.pageSetup.margins } },
        headerFooter: { ...source.headerFooter },
        views: source.views.map((view) => ({ ...view })),
    });
    for (const column of source.columns) {
        const target = sheet.getColumn(column.number);
        target.width = column.width;
        target.hidden = column.hidden;
        target.outlineLevel = column.outlineLevel;
        if (column.style && Object.keys(column.style).length > 0) {
            target.style = column.style;
        }
    }
    // Merged first, so that a covered cell's copy keeps its own style and leaves the value to the
    // range's first cell.
    for (const range of merges) {
        sheet.mergeCellsWithoutStyle(range);
    }
    source.eachRow({ includeEmpty: true }, (row, number) => {
        const target = sheet.getRow(number);
        target.height = row.height;
        target.hidden = row.hidden;
        target.outlineLevel = row.outlineLevel;
        row.eachCell({ includeEmpty: true }, (cell, column) => {
            const copy = target.getCell(column);
            if (cell.type !== cell.constructor.Types.Merge) {
                copy.value = cell.value;
            }
            // Styles are shared, not cloned: nothing here changes a style, and the save looks each
            // one up in the workbook's style table, as openpyxl's copy shares its style indices.
            copy.style = cell.style;
        });
    });
    for (const image of source.getImages()) {
        const { tl, br, editAs } = image.range;
        const anchor = (a) => ({
            nativeCol: a.nativeCol,
            nativeColOff: a.nativeColOff,
            nativeRow: a.nativeRow,
            nativeRowOff: a.nativeRowOff,
        });
        sheet.addImage(image.imageId, { tl: anchor(tl), br: anchor(br), editAs });
    }
    return sheet;
}

async function main(modules, report, template, out) {
    let ExcelJS;
    try {
        ExcelJS = require(path.join(path.resolve(modules), 'node_modules', 'exceljs'));
    } catch (e) {
        console.error(`exceljs is not installed under ${modules}: ${e.message}`);
        process.exit(2);
    }
    const rows = readReport(report);
    const book = new ExcelJS.Workbook();
    await book.xlsx.readFile(template);
    const head = book.getWorksheet('Head');
    for (const [cell, text] of Object.entries(HEADER)) {
        head.getCell(cell).value = text;
    }
    const pageTemplate = book.getWorksheet('Page');
    const merges = pageTemplate.model.merges;
    let sheet = null;
    let number = 0;
    let pageRow = 0;
    let location = '';

    const newPage = () => {
        number += 1;
        sheet = copyWorksheet(book, pageTemplate, merges, String(number));
        sheet.getCell('C5').value = location;
        sheet.getCell('H2').value = String(number);
        sheet.getCell('H4').value = String(number + 1);
        pageRow = 0;
    };

    for (const [name, fields] of rows) {
        if (fields === null) {
            if (name) {
                location = name;
            }
            newPage();
            continue;
        }
        if (sheet === null || pageRow === ROWS_PER_PAGE) {
            newPage();
        }
        COLUMN_MAP.forEach((column, index) => {
            if (column && index < fields.length) {
                sheet.getCell(FIRST_ROW + pageRow, column).value = fields[index];
            }
        });
        pageRow += 1;
    }
    if (sheet !== null) {
        sheet.getCell('H4').value = '-';
    }
    await book.xlsx.writeFile(out);
    console.log(`exceljs: ${number} pages`);
}

if (process.argv.length !== 6) {
    console.error('usage: node exceljs_generate.js MODULES_DIR REPORT TEMPLATE OUT.xlsx');
    process.exit(2);
}
main(process.argv[2], process.argv[3], process.argv[4], process.argv[5]).catch((e) => {
    console.error(e);
    process.exit(1);
});
