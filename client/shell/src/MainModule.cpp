/*
 * Fills the module's shared tables: colours, page splits, page images and command states. The
 * engine overload of InitCommandFlags reads two facts and passes them to the plain one, which does
 * the work without an engine. InitColors must run before ModalDialog::ApplyDialogColors, which
 * reads g_ColorDialog.
 */
#include "orvane/shell/MainModule.h"

#include "orvane/shell/PageFacts.h"
#include "orvane/shell/clsModalFormContainer.h"

namespace MainModule {

void InitColors()
{
    g_ColorWindow = Rgb(255, 255, 255);
    g_ColorSelection = Rgb(103, 155, 129);
    g_ColorCaption = Rgb(125, 136, 141);
    g_ColorCaptionText = Rgb(255, 255, 255);
    g_ColorDialog = Rgb(201, 201, 201);
    g_ColorText = Rgb(0, 0, 0);
    g_ColorActiveCaption = Rgb(10, 36, 106);
    g_GridColors = {Rgb(201, 201, 201), Rgb(0, 0, 255)};
}

void ResetPageSplitTable()
{
    for (auto& split : PageSplitTable) {
        split = PageSplit{};
    }
}

void InitPageImages()
{
    // Entry 0 belongs to page 1, so page 5 gets image 8. The table has 11 entries, and kSize must
    // not exceed that.
    static constexpr qint32 kImages[] = {1, 2, 3, 4, 8, 9, 6, 7, 5, 0, 10};
    for (int page = 1; page <= g_PageImages.kSize; ++page) {
        g_PageImages[page] = kImages[page - 1];
    }
}

void InitCommandFlags(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    const auto status = PageDocument::StatusOf(corvex);
    const bool signedIn = status && status.Property<bool>("LoggedIn");
    const auto communication =
        status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    // Member is read only when signed in; otherwise it counts as false.
    InitCommandFlags(signedIn, signedIn && communication.Property<bool>("Member"));
}

void InitCommandFlags(bool signedIn, bool member)
{
    // Leaves Checked alone, so commands with a tick set it separately. Image -1 lies outside the
    // toolbar pictures.
    const auto set = [](int entry, bool visible, bool enabled, qint32 image) {
        CommandState[entry].Visible = visible;
        CommandState[entry].Enabled = enabled;
        CommandState[entry].Image = image;
    };
    set(cmdExit, true, true, 1);
    set(cmdLogOut, true, true, 0);
    set(cmdOptions, true, true, -1);
    set(cmdCall, true, true, -1);
    // Signed out, only the four commands above are written; the others keep their earlier state.
    if (!signedIn) {
        return;
    }
    CommandState[cmdRefresh].Visible = member;
    CommandState[cmdRefresh].Enabled = true;
    CommandState[cmdRefresh].Image = 6;
    CommandState[cmdReceive].Visible = member;
    if (member) {
        CommandState[cmdReceive].Enabled = true;
        CommandState[cmdReceive].Image = 5;
    }
    // For a non-member the lines are only hidden; their other fields keep their values.
    for (const int line : {cmdLine1, cmdLine2}) {
        CommandState[line].Visible = member;
        if (member) {
            CommandState[line].Enabled = false;
            CommandState[line].Image = 2;
            CommandState[line].Checked = false;
        }
    }
    set(cmdVoice, false, true, 4);
    CommandState[cmdVoice].Checked = true;
    set(cmdVideo, false, true, 3);
    CommandState[cmdVideo].Checked = true;
    set(cmdHangUp, true, false, 7);
    set(cmdTransfer, false, false, 8);
    set(cmdHoldOn, false, false, 9);
    set(cmdReturn, false, false, 10);
}

}  // namespace MainModule
