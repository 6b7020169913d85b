#pragma once

#include "corvex/media/MediaServerControlConnection.h"
#include "testbed/common/Patience.h"

namespace media_testing {

// While it lives, a media server has as long to answer, and the media as long
// to come up after the grant, as a test waits for any event: on a loaded
// machine the key exchange alone may take longer than a server is given in
// use. The time-out is the process's, so one of these at a time.
struct PatientAnswers {
    PatientAnswers()
    {
        MediaServerControlConnection::SetAnswerTimeout(testbed::PatienceMs);
    }
    ~PatientAnswers()
    {
        MediaServerControlConnection::SetAnswerTimeout(MediaServerControlConnection::DefaultAnswerTimeoutMs);
    }
    PatientAnswers(const PatientAnswers&) = delete;
    PatientAnswers& operator=(const PatientAnswers&) = delete;
};

}  // namespace media_testing
