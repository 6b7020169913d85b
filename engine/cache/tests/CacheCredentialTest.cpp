/*
 * Exercises credential storage in Cache against a real SQLite file: a digest and two sign-in names
 * are stored under an installation id, read back, replaced and deleted, and a digest is refused
 * once its stored key is damaged. The fixture removes the database and opens the cache before each
 * test, while the codec is initialized once for the whole suite. To see or change what is really
 * on disk, the tests open a second SQLite connection on the cache's own path and work on the
 * SecuredData table directly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "corvex/cache/Cache.h"
#include "ctl/Base64.h"
#include "ctl/SecurityCodec.h"

namespace corvex {

namespace {

const ctl::String kInstallation = "5E1F0000-0000-4000-8000-000000000001";
const ctl::String kOtherInstallation = "5E1F0000-0000-4000-8000-000000000002";

// The length comes from strlen, so the terminating zero is left out and the text must not contain
// a zero byte.
ctl::MemoryBuffer Digest(const char* text)
{
    return ctl::MemoryBuffer(text, static_cast<std::uint32_t>(std::strlen(text)));
}

std::string Bytes(const ctl::MemoryBuffer& buffer)
{
    return buffer.size ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

class CacheCredentialTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ctl::SecurityCodec::Initialize(1); }
    static void TearDownTestSuite() { ctl::SecurityCodec::Finalize(); }

    void SetUp() override
    {
        std::filesystem::remove(Cache::DefaultPath());
        ASSERT_TRUE(cache.Open());
    }

    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(cache.path().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    Cache cache;
};

TEST_F(CacheCredentialTest, StoredPasswordComesBackOnlyThroughTheKeyContainer)
{
    // The quotes would end a literal in SQL built as text, so an exact match shows that the value
    // reaches the table without being spliced into a statement.
    const char* const secret = "digest with 'quotes' and \x01\x02 bytes";
    ASSERT_TRUE(cache.StoreCredential(kInstallation, "acme's site", "O'Neil \xC3\xA9", Digest(secret)));
    ASSERT_TRUE(cache.StoreCredential(kOtherInstallation, "other", "someone", Digest("other digest")));

    ctl::MemoryBuffer digest;
    ASSERT_TRUE(cache.ReadStoredPassword(kInstallation, digest));
    EXPECT_EQ(Bytes(digest), secret);
    ctl::String user, site;
    ASSERT_TRUE(cache.ReadSignInNames(kInstallation, user, site));
    EXPECT_EQ(user, "O'Neil \xC3\xA9");
    EXPECT_EQ(site, "acme's site");

    // Storing again replaces the row.
    ASSERT_TRUE(cache.StoreCredential(kInstallation, "acme", "oneil", Digest("new digest")));
    ASSERT_TRUE(cache.ReadStoredPassword(kInstallation, digest));
    EXPECT_EQ(Bytes(digest), "new digest");
    ASSERT_TRUE(cache.ReadSignInNames(kInstallation, user, site));
    EXPECT_EQ(user, "oneil");

    // Nothing of the digest is kept in the clear.
    ctl::MemoryBuffer plain = Digest("new digest");
    ctl::String plainText;
    ctl::Base64::Encode(plain, plainText);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cache.path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Value2 FROM SecuredData WHERE UserID = ?", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, kInstallation.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text is copied here because the pointer from sqlite3_column_text is no longer valid
    // after sqlite3_finalize.
    std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_FALSE(stored.empty());
    EXPECT_NE(stored, std::string(plainText));

    cache.DeleteCredential(kInstallation);
    EXPECT_FALSE(cache.ReadSignInNames(kInstallation, user, site));
    // The buffer is filled beforehand, so a size of 0 proves that the failed read emptied it.
    digest = Digest("left over");
    EXPECT_FALSE(cache.ReadStoredPassword(kInstallation, digest));
    EXPECT_EQ(digest.size, 0u);
    ASSERT_TRUE(cache.ReadStoredPassword(kOtherInstallation, digest));
    EXPECT_EQ(Bytes(digest), "other digest");
}

TEST_F(CacheCredentialTest, DamagedStoredKeyGivesNoPassword)
{
    ASSERT_TRUE(cache.StoreCredential(kInstallation, "site", "user", Digest("secret")));
    // "AAAA" is well-formed Base64 but gives only three bytes, and the last text has characters
    // outside the alphabet, so a short key and an undecodable one must both fail.
    for (const char* value1 : {"", "AAAA", "not base64 at all !!"}) {
        Exec(std::string("UPDATE SecuredData SET Value1 = '") + value1 + "'");
        ctl::MemoryBuffer digest = Digest("stale");
        EXPECT_FALSE(cache.ReadStoredPassword(kInstallation, digest)) << value1;
        EXPECT_EQ(digest.size, 0u) << value1;
    }
}

}  // namespace

}  // namespace corvex
