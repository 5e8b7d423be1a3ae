// TEMPORARY: stand-ins for operations that other work owns (the KRETSDOK sources and the
// generation), so that the program links until theirs land. Delete this file when merging them.
#include "shell/MainForm.h"

namespace fyllark::shell {

void MainForm::ReadCurrentReport()
{
}
void MainForm::RefreshFiles()
{
}
void MainForm::RefreshReport()
{
}
void MainForm::ChooseTextFile()
{
}
void MainForm::GenerateWorkbook()
{
}
void MainForm::EditTemplateWorkbook()
{
}
void MainForm::EditReportText()
{
}
void MainForm::EditTemplateIni()
{
}

}  // namespace fyllark::shell
