/*
 * Holds a client's sign-in choices: user name, site, and passwords kept as digests instead of
 * text. The constructor enters the object in a table of the cache under its handle, and Find leads
 * from an object path and a caller back to the object. For a password change, NewPassword and
 * ConfirmedPassword are set first and VerifyNewPassword then compares them; setting either again
 * cancels an earlier success.
 */
#include "corvex/shell/SecuredOptions.h"

#include <charconv>
#include <cstring>

#include "corvex/cache/Cache.h"
#include "ctl/SecurityCodec.h"
#include "ctl/Win32Registry.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {

constexpr const char* Kind = "SecuredOptions";
// The longest user id text read from the registry.
constexpr std::size_t UserIdLimit = 255;
constexpr std::uint32_t ShortestPassword = 6;
constexpr std::uint32_t LongestPassword = 30;

bool SameBytes(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b)
{
    // The test for size 0 keeps memcmp from being given the null pointers that empty buffers may
    // hold.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

}  // namespace

platform::automation::Object* SecuredOptions::Create(platform::automation::Server& server, EngineModule& module)
{
    return new SecuredOptions(server, module, static_cast<std::uint32_t>(module.NextCorvexId()));
}

SecuredOptions::SecuredOptions(platform::automation::Server& server, EngineModule& module, std::uint32_t handle)
    : HeldObject(server, Kind, handle), module_(module), handle_(handle)
{
    Cache& cache = module_.GetCache();
    // The table holds a plain pointer, so the destructor must take the entry out again.
    cache.SecuredOptionsTable().Put(handle_, this);
    const ctl::String userId = InstallationUserId();
    // When the cache knows the names of the registry's user, they are filled in and the stored
    // password becomes the default choice.
    if (!userId.empty() && cache.ReadSignInNames(userId, userName_, site_)) {
        storePassword_ = true;
        useStoredPassword_ = true;
    }
}

SecuredOptions::~SecuredOptions()
{
    module_.GetCache().SecuredOptionsTable().Remove(handle_);
}

// Returns null for a malformed path, an unknown handle or a caller that does not hold the object,
// so the three look alike to the calling code.
SecuredOptions* SecuredOptions::Find(EngineModule& module, const std::string& path, const std::string& caller)
{
    // The handle is the last element of the object's path.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    std::uint32_t handle = 0;
    const char* first = path.data() + slash + 1;
    const char* last = path.data() + path.size();
    const auto [end, error] = std::from_chars(first, last, handle);
    // The whole last element must be a number: "12x" stops at the x, an empty element has no
    // digits, and a number beyond 32 bits is an error.
    if (error != std::errc() || end != last)
        return nullptr;
    SecuredOptions* options = nullptr;
    // Comparing the full path refuses another spelling of a valid handle: "007" parses as 7, but
    // the object's own path does not end that way.
    if (!module.GetCache().SecuredOptionsTable().Find(handle, options) || !options || options->Path() != path)
        return nullptr;
    try {
        options->Owner().CheckHolder(*options, caller);
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    return options;
}

ctl::String SecuredOptions::InstallationUserId()
{
    ctl::String userId;
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    if (!registry.GetValue(Cache::UserIdKey, Cache::UserIdValue, userId))
        return {};
    if (userId.size() > UserIdLimit)
        userId.resize(UserIdLimit);
    return userId;
}

ctl::MemoryBuffer SecuredOptions::Digest(const ctl::String& text)
{
    ctl::MemoryBuffer digest;
    ctl::MemoryBuffer sha1;
    if (!ctl::SecurityCodec::Hash(text, ctl::CALG_MD5, digest))
        return {};
    if (ctl::SecurityCodec::Hash(text, ctl::CALG_SHA1, sha1))
        digest.Append(sha1.data, sha1.size);
    return digest;
}

// A NUL would end the request document's text early: the server would get
// the text cut short, so such a text is refused at once.
void SecuredOptions::CheckText(const std::string& text, const char* what)
{
    if (text.find('\0') != std::string::npos)
        Fail(platform::automation::E_INVALIDARG, std::string("The ") + what + " contains a character that cannot be sent.");
}

// Both checks come before the first change, so a refused write leaves the earlier digest in place.
// A null length marks the sign-in password, which has no part in the verification and leaves
// verified_ alone.
void SecuredOptions::KeepDigest(const std::string& text, ctl::MemoryBuffer& digest, std::uint32_t* length)
{
    CheckCaller();
    CheckText(text, "password");
    digest = Digest(ctl::String(text));
    if (length) {
        *length = static_cast<std::uint32_t>(text.size());
        verified_ = false;
    }
}

void SecuredOptions::StorePassword(const bool& value)
{
    CheckCaller();
    storePassword_ = value;
}

void SecuredOptions::UserName(const std::string& value)
{
    CheckCaller();
    CheckText(value, "user name");
    userName_ = value;
}

void SecuredOptions::Site(const std::string& value)
{
    CheckCaller();
    CheckText(value, "site name");
    site_ = value;
}

void SecuredOptions::UsePassword(const std::string& vPassword)
{
    // KeepDigest throws on refusal, so the switch away from the stored password happens only once
    // a new digest has been taken.
    KeepDigest(vPassword, password_, nullptr);
    useStoredPassword_ = false;
}

void SecuredOptions::UseStoredPassword()
{
    CheckCaller();
    useStoredPassword_ = true;
    password_.size = 0;
}

void SecuredOptions::NewPassword(const std::string& value)
{
    KeepDigest(value, newPassword_, &newPasswordLength_);
}

void SecuredOptions::ConfirmedPassword(const std::string& value)
{
    KeepDigest(value, confirmedPassword_, &confirmedPasswordLength_);
}

std::tuple<std::string, std::int32_t> SecuredOptions::VerifyNewPassword()
{
    CheckCaller();
    const auto inRange = [](std::uint32_t length) {
        return length >= ShortestPassword && length <= LongestPassword;
    };
    // Both limits are included: 6 and 30 pass, 5 and 31 do not. The lengths are counted in bytes
    // and kept beside the digests, since a digest does not show how long its text was.
    if (!inRange(newPasswordLength_) || !inRange(confirmedPasswordLength_))
        return {"Password length must be between 6 and 30.", VCInvalidLength};
    if (!SameBytes(newPassword_, confirmedPassword_))
        return {"New password and confirmed password does not match.", VCDoesntMatch};
    verified_ = true;
    return {std::string(), VCSuccess};
}

}  // namespace corvex
