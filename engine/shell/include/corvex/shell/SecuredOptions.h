#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/interfaces/ISecuredOptions_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace corvex {

class EngineModule;

// Password verification codes (no value 1).
enum EVerificationCode : std::int32_t {
    VCSuccess = 0,
    VCInvalidLength = 2,
    VCDoesntMatch = 3,
};

// A client's sign-in credentials, made by the class factory: user name, site,
// whether the password is remembered, and the passwords as digests only (MD5
// followed by SHA-1 of the text, 36 bytes). The object is in the cache's
// secured-options table under its handle while it lives; the home connection
// finds it only through that table.
class SecuredOptions final : public HeldObject<com::velmora::CorvexAPI::ISecuredOptions_adaptor> {
public:
    // The class object's maker. A remembered sign-in of this installation's
    // user fills the names and selects the stored password.
    static platform::automation::Object* Create(platform::automation::Server& server, EngineModule& module);
    ~SecuredOptions() override;

    // The object at the path, when it is a live SecuredOptions of the table and
    // the caller holds it; else null.
    static SecuredOptions* Find(EngineModule& module, const std::string& path, const std::string& caller);
    // The registry's "UserID" of this installation (at most 255 bytes), or "".
    static ctl::String InstallationUserId();
    // The two digests of a text; MD5 alone when SHA-1 fails, empty when MD5 fails.
    static ctl::MemoryBuffer Digest(const ctl::String& text);

    std::uint32_t GetHandle() const { return handle_; }
    const ctl::String& GetUserName() const { return userName_; }
    const ctl::String& GetSite() const { return site_; }
    bool Stores() const { return storePassword_; }
    bool UsesStoredPassword() const { return useStoredPassword_; }
    const ctl::MemoryBuffer& PasswordDigest() const { return password_; }
    const ctl::MemoryBuffer& NewPasswordDigest() const { return newPassword_; }
    bool IsVerified() const { return verified_; }

private:
    SecuredOptions(platform::automation::Server& server, EngineModule& module, std::uint32_t handle);

    // Refuses a text the request documents cannot carry whole.
    void CheckText(const std::string& text, const char* what);
    void KeepDigest(const std::string& text, ctl::MemoryBuffer& digest, std::uint32_t* length);

    // ISecuredOptions
    bool StorePassword() override { return storePassword_; }
    void StorePassword(const bool& value) override;
    std::string UserName() override { return userName_; }
    void UserName(const std::string& value) override;
    std::string Site() override { return site_; }
    void Site(const std::string& value) override;
    void UsePassword(const std::string& vPassword) override;
    void UseStoredPassword() override;
    std::int32_t Handle() override { return static_cast<std::int32_t>(handle_); }
    void NewPassword(const std::string& value) override;
    void ConfirmedPassword(const std::string& value) override;
    std::tuple<std::string, std::int32_t> VerifyNewPassword() override;

    EngineModule& module_;
    ctl::String userName_;
    ctl::String site_;
    bool storePassword_ = false;
    std::uint32_t handle_ = 0;
    bool useStoredPassword_ = false;
    ctl::MemoryBuffer password_;
    ctl::MemoryBuffer newPassword_;
    ctl::MemoryBuffer confirmedPassword_;
    std::uint32_t newPasswordLength_ = 0;
    std::uint32_t confirmedPasswordLength_ = 0;
    bool verified_ = false;
};

}  // namespace corvex
