// A command that ends on an exception, as a generation short of memory does: the dispatcher ends it
// as the operations end their own failures.

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/MainFormGenerateFixture.h"

namespace fyllark::testing {
namespace {

TEST_F(GenerateTest, DispatcherEndsAGenerationThatThrewWithThePointerBackNoPartialFileAndAMessage)
{
    UseGenerationTemplate(5);
    LoadReport(ReportText(Group("L", 3)));
    dir.WriteFile("ut/R.xlsx", "earlier");
    struct Case {
        std::function<void()> thrower;
        platform::Message message;
    };
    const std::vector<Case> cases{
        {[] { throw std::bad_alloc(); },
         {"Inte tillräckligt med minne för att slutföra åtgärden. Stäng andra program och försök igen.",
          platform::MessageIcon::Stop, platform::MessageButtons::Ok, "Fel"}},
        {[] { throw std::runtime_error("trasig cell"); },
         {"Åtgärden avbröts av ett oväntat fel.\rtrasig cell", platform::MessageIcon::Stop,
          platform::MessageButtons::Ok, "Fel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.text);
        dialogs.messages.clear();
        // The third value is the first page's location: the run has saved its partial file by then.
        prepareApp = [&c](RecordingExcelApp& app) { app.ThrowOn(RecordingExcelApp::kSetValue, 3, c.thrower); };
        dialogs.AnswerSave(Out("R.xlsx").string());
        form->ExecuteCommand(shell::commands::kGenerateWorkbook);

        ASSERT_FALSE(App().SaveLog().empty());
        EXPECT_FALSE(form->BusyPointer());
        EXPECT_EQ(PartialsBeside(Out("R.xlsx")), std::vector<fs::path>{});
        EXPECT_EQ(dialogs.messages, std::vector<platform::Message>{c.message});
        EXPECT_EQ(ReadAll(Out("R.xlsx")), "earlier");
        EXPECT_EQ(form->GenerationStatus(), "");
    }
}

}  // namespace
}  // namespace fyllark::testing
