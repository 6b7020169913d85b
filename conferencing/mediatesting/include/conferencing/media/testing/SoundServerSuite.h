#pragma once

#include <gtest/gtest.h>

#include <string>

#include "conferencing/media/testing/SoundServer.h"
#include "testsupport/TempDir.h"

namespace conferencing::media::testsupport {

// A test suite on one paced sound server of its own with one user's
// microphone and speaker: the suite's SetUpTestSuite calls
// StartSoundServer(user); the server and its folder go when the suite ends.
// A failed start leaves `server` null, which each case's SetUp checks.
class SoundServerSuite : public ::testing::Test {
protected:
    static void StartSoundServer(const std::string& user)
    {
        folder = new ::testsupport::TempDir;
        Status status;
        server = SoundServer::Start((folder->path() / "pa").string(), status).release();
        ASSERT_NE(server, nullptr) << status.message();
        server->UseInThisProcess();
        status = server->AddUser(user, devices);
        ASSERT_TRUE(status) << status.message();
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete folder;
        folder = nullptr;
    }

    // A file of that name in the suite's folder.
    static std::string File(const std::string& name) { return (folder->path() / name).string(); }

    static inline ::testsupport::TempDir* folder = nullptr;
    static inline SoundServer* server = nullptr;
    static inline SoundServer::Devices devices;
};

}  // namespace conferencing::media::testsupport
