#pragma once

#include <QPointer>
#include <QWidget>
#include <QtGlobal>

#include <array>
#include <memory>
#include <stdexcept>

#include "orvane/shell/clsModalFormContainer.h"

// The client's module-wide data, read and written by the windows of the client
// shell and of the communication windows. Engine objects, the sign-in window,
// the main window's own class and the conferencing client join as their
// windows are built.
namespace MainModule {

// A table indexed from 1 to N, as the client's tables are.
template <class T, int N>
class OneBasedTable {
public:
    static constexpr int kSize = N;
    T& operator[](int index) { return m_Entries.at(Slot(index)); }
    const T& operator[](int index) const { return m_Entries.at(Slot(index)); }
    auto begin() { return m_Entries.begin(); }
    auto end() { return m_Entries.end(); }

private:
    static std::size_t Slot(int index)
    {
        if (index < 1 || index > N) {
            throw std::out_of_range("table index outside 1..N");
        }
        return static_cast<std::size_t>(index - 1);
    }
    std::array<T, N> m_Entries{};
};

// Page ids of the main window (tree node tags and g_CurrentPage).
enum SystemObjType : qint32 {
    sotInbox = 1,
    sotPublicAddressBook = 3,
    sotDepartment = 5,
    sotMissedCalls = 6,
    sotCallHistory = 7,
    sotStatus = 8,
    sotCurrentUser = 9,
    sotActiveConferences = 11,
};

// One page's split: the height in twips of its lower form (detail pane or
// conference window), -1 until set.
struct PageSplit {
    qint16 Mode = 1;
    float Ratio = 0.0f;
    qint32 BottomHeight = -1;
};

// State of one toolbar button or command menu item.
struct CommandFlags {
    bool Visible = false;
    bool Enabled = false;
    qint32 Image = -1;
    bool Checked = false;
};

// Entries of CommandState; entry 15 carries no command.
enum CommandIndex : int {
    cmdExit = 1,
    cmdLogOut,
    cmdRefresh,
    cmdReceive,
    cmdLine1,
    cmdLine2,
    cmdVoice,
    cmdVideo,
    cmdHangUp,
    cmdTransfer,
    cmdHoldOn,
    cmdReturn,
    cmdOptions,
    cmdCall,
};

// Colour palette as layout colour values (0x00BBGGRR), filled by InitColors.
inline quint32 g_ColorWindow = 0;
inline quint32 g_ColorSelection = 0;
inline quint32 g_ColorCaption = 0;
inline quint32 g_ColorCaptionText = 0;
inline quint32 g_ColorDialog = 0;
inline quint32 g_ColorText = 0;
inline quint32 g_ColorActiveCaption = 0;
inline std::array<quint32, 2> g_GridColors{};

// The main window (none before sign-in success and after sign-out); the dialog
// stack disables and enables it.
inline QPointer<QWidget> g_MainFrm;
// The dialog stack: created when a sign-in builds the main window, released
// when the main window unloads.
inline std::unique_ptr<clsModalFormContainer> g_ModalForms;
inline bool g_ExitApplication = false;
// The page shown in the main window; -1 = none.
inline qint32 g_CurrentPage = -1;
// Page id to image index.
inline OneBasedTable<qint32, 11> g_PageImages;
inline OneBasedTable<PageSplit, 13> PageSplitTable;
inline OneBasedTable<CommandFlags, 15> CommandState;

// Fills the colour palette.
void InitColors();
// Every page split back to Mode 1, Ratio 0.0 and an unset height.
void ResetPageSplitTable();
// The page id to image index table of the folder tree and the property bar.
void InitPageImages();

// The command states after a sign-in, from the engine: the user counts as
// signed in when the root object's status says so, and as a member when the
// status's communication center says so.
void InitCommandFlags(const engine::EngineRef<corvexapi::ICorvex>& corvex);
// The same from the two facts. A member gets the Receive, Refresh and line
// buttons; a user who is not signed in gets only the entries that do not
// depend on the sign-in (Exit, LogOut, Options, Call), the others keep their
// values.
void InitCommandFlags(bool signedIn, bool member);

// An RGB triple as a layout colour value.
constexpr quint32 Rgb(int red, int green, int blue)
{
    return static_cast<quint32>(red) | (static_cast<quint32>(green) << 8) | (static_cast<quint32>(blue) << 16);
}

}  // namespace MainModule
