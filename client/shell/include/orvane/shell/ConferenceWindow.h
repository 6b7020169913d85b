#pragma once

#include <QString>

#include "orvane/engine/EngineConnection.h"

// The conference window under the conference page's device pane, as the
// engine's events reach it: the start and end of a line's conference, roster
// changes and the sharing events. The main window keeps it as its lower form
// of page 11 (m_ConferenceDetailsFrm); the form the program registers for it
// implements this too.
class ConferenceWindow {
public:
    virtual ~ConferenceWindow() = default;

    virtual void ConferenceStarted(const engine::EngineRef<corvexapi::IConferenceData>& vConference) = 0;
    virtual void ConferenceClosed() = 0;
    // Refills the participants and the call history with the other party's items.
    virtual void RefreshRoster() = 0;
    virtual bool IsShown() const = 0;
    virtual void GlimraStarted(bool vIsStarted, int vErrorNum, const QString& vErrorDesc) = 0;
    virtual void GlimraStopped() = 0;
    // Rewrites the sharing row from the engine's sharing status.
    virtual void DisplayStatus() = 0;
};

#include "orvane/shell/LowerPane.h"

// The conference window of a lower form, or none when the form is another one.
inline ConferenceWindow* AsConferenceWindow(LowerPane* pane)
{
    return dynamic_cast<ConferenceWindow*>(pane);
}
