#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "generate/ExcelApp.h"
#include "generate/LibreOfficeConverter.h"
#include "generate/ScratchFolder.h"
#include "platform/Environment.h"
#include "workbook/Workbook.h"

namespace fyllark::generate {

struct WorkbookExcelAppOptions {
    LibreOfficeOptions libreOffice;
};

// The spreadsheet application on our own workbook engine. Workbooks are held in memory and written
// only by SaveAs and Save. The binary formats (.xls, ...) are converted by LibreOffice to OOXML on
// open and back on save. Nothing is shown: "Visible" is state that tells which files the user
// should be shown once the work is done (ShownFiles).
class WorkbookExcelApp final : public ExcelApp {
public:
    // soffice is looked for now, with env; env is not kept.
    static std::shared_ptr<WorkbookExcelApp> Create(const WorkbookExcelAppOptions& options,
                                                    const platform::Environment& env);
    ~WorkbookExcelApp() override;

    // While visible: the files of the open workbooks, in the order they were opened, that exist on
    // disk as workbooks (a text import not yet saved has none). Empty while hidden or after Quit.
    std::vector<std::filesystem::path> ShownFiles() const;

    struct Book;

private:
    WorkbookExcelApp(const WorkbookExcelAppOptions& options, const platform::Environment& env);

    bool IsRunning() const override;
    ExcelStatus DoSetVisible(bool visible) override;
    bool DoIsVisible() const override;
    ExcelStatus DoQuit() override;

    ExcelResult<WorkbookId> DoOpen(const std::filesystem::path& fileName, bool readOnly) override;
    ExcelResult<WorkbookId> DoOpenText(const OpenTextOptions& options) override;
    ExcelResult<int> DoWorkbookCount() override;
    ExcelResult<WorkbookId> DoActiveWorkbook() override;
    ExcelResult<std::filesystem::path> DoFullName(WorkbookId book) override;
    ExcelStatus DoSaveAs(WorkbookId book, const std::filesystem::path& fileName) override;
    ExcelStatus DoSave(WorkbookId book) override;
    ExcelStatus DoClose(WorkbookId book, bool saveChanges) override;

    ExcelResult<int> DoSheetCount(WorkbookId book) override;
    ExcelResult<SheetId> DoSheetAt(WorkbookId book, int index) override;
    ExcelResult<SheetId> DoActiveSheet(WorkbookId book) override;
    ExcelResult<std::string> DoSheetName(WorkbookId book, SheetId sheet) override;
    ExcelResult<std::optional<SheetId>> DoFindSheetByName(WorkbookId book, std::string_view name) override;
    ExcelStatus DoSetSheetName(WorkbookId book, SheetId sheet, std::string_view name) override;
    ExcelStatus DoSelectSheet(WorkbookId book, SheetId sheet) override;
    ExcelStatus DoCopySheet(WorkbookId book, SheetId sheet, WorkbookId afterBook, SheetId after) override;

    ExcelResult<RangeRef> DoSelection() override;
    ExcelStatus DoSetCutCopyMode(bool mode) override;

    ExcelResult<std::string> DoGetValue(const RangeRef& range) override;
    ExcelStatus DoSetValue(const RangeRef& range, std::string_view text) override;
    ExcelStatus DoSelectRange(const RangeRef& range) override;
    ExcelStatus DoCopyRange(const RangeRef& range) override;
    ExcelStatus DoPasteSpecial(const RangeRef& range, const RangeRef& copied, XlPasteType paste) override;
    ExcelStatus DoClearContents(const RangeRef& range) override;
    ExcelStatus DoSetBorderWeight(const RangeRef& range, XlBordersIndex index, XlBorderWeight weight) override;
    ExcelStatus DoAddPageBreak(const RangeRef& before) override;
    ExcelStatus DoAutoFit(const RangeRef& columns) override;

    // A sheet with its workbook and its 0-based position there.
    struct SheetSlot {
        Book* book = nullptr;
        int index = 0;
    };

    ExcelResult<Book*> FindBook(WorkbookId book);
    ExcelResult<SheetSlot> FindSheet(WorkbookId book, SheetId sheet);
    ExcelResult<WorkbookId> AddBook(std::unique_ptr<Book> book);
    ExcelResult<std::unique_ptr<Book>> OpenConverted(const std::filesystem::path& fileName, bool readOnly);
    static std::unique_ptr<Book> MakeConvertedBook(workbook::Workbook opened, const std::filesystem::path& fileName,
                                                   bool readOnly, const BinaryFormat& format, std::string binaryBytes,
                                                   std::unique_ptr<ScratchFolder> scratch);
    ExcelStatus WriteBook(Book& book, const std::filesystem::path& target);
    ExcelStatus WriteThroughLibreOffice(Book& book, const std::filesystem::path& target, std::string_view filter);

    LibreOfficeConverter m_converter;
    workbook::SaveOptions m_saveOptions;         // the user's name, as a save records it
    std::vector<std::unique_ptr<Book>> m_books;  // in the order they were opened
    // The sheet found last: cells are written one sheet after another. Forgotten when a book is added or
    // closed, or sheets move.
    struct FoundSheet {
        WorkbookId book = 0;
        SheetId sheet = 0;
        SheetSlot slot;
    };
    std::optional<FoundSheet> m_lastFound;
    WorkbookId m_activeBook = 0;
    std::uint64_t m_nextId = 1;
    bool m_visible = false;
    bool m_running = true;
};

// Makes WorkbookExcelApp for "Excel.Application"; any other class name gives kErrCannotCreateObject.
class WorkbookExcelAppFactory final : public ExcelAppFactory {
public:
    // env must outlive the factory.
    WorkbookExcelAppFactory(WorkbookExcelAppOptions options, const platform::Environment& env);
    ExcelResult<std::shared_ptr<ExcelApp>> CreateObject(std::string_view className) override;

private:
    WorkbookExcelAppOptions m_options;
    const platform::Environment& m_env;
};

}  // namespace fyllark::generate
