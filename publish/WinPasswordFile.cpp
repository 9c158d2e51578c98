/*
 * Turns the owner and access list of an open file into AclFacts, has AclRefusal judge them, and
 * reads the password through the same handle if nothing was refused. Examine keeps two outcomes
 * apart: a returned text means the facts could not be had, while nullopt means they are ready to
 * be judged, even when they will lead to a refusal. The handle and the security descriptor are
 * released by their owners on the early returns too.
 */
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "publish/PasswordFile.h"
#include "publish/WinText.h"

namespace h8::publish {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The user the program runs as, from its process token.
std::vector<unsigned char> ThisUserSid() {
    // An empty result stands for failure. Classify then recognises no account as this user, so a
    // file of the user's own is refused rather than let through.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first call fails on purpose and just reports the size needed, because a SID varies in
    // length.
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const SID* sid =
        static_cast<const SID*>(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    const DWORD length = ::GetLengthSid(const_cast<SID*>(sid));
    const auto* bytes = reinterpret_cast<const unsigned char*>(sid);
    // Copied out, since the SID lies inside the local buffer.
    return {bytes, bytes + length};
}

std::string AccountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        const std::string account = win::Utf8(name);
        // Some well-known accounts have no domain, and the name then stands without a leading
        // backslash.
        return domainSize > 0 ? win::Utf8(domain) + "\\" + account : account;
    }
    wchar_t* text = nullptr;
    // An account that cannot be looked up, such as a deleted one, is shown by its SID in the
    // S-1-... form.
    if (::ConvertSidToStringSidW(sid, &text)) {
        const std::string s = win::Utf8(text);
        ::LocalFree(text);
        return s;
    }
    return "an unknown account";
}

AclFacts::Who Classify(PSID sid, std::vector<unsigned char>& user) {
    // Tested first, so a program that itself runs as SYSTEM gets ThisUser for its own files.
    // AclRefusal accepts that as an owner, but not System.
    if (!user.empty() && ::EqualSid(sid, user.data())) return AclFacts::Who::ThisUser;
    if (::IsWellKnownSid(sid, WinLocalSystemSid)) return AclFacts::Who::System;
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return AclFacts::Who::Administrators;
    return AclFacts::Who::Other;
}

// The facts of the open file, or why they cannot be had.
std::optional<std::string> Examine(HANDLE file, AclFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
        // The remaining facts keep their defaults here, which does no harm because AclRefusal
        // looks at regularFile before the others.
        facts.regularFile = false;
        return std::nullopt;
    }
    facts.regularFile = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD rc = ::GetSecurityInfo(file, SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &sd);
    if (rc != ERROR_SUCCESS) return win::SystemMessage(rc);
    // owner and dacl point into this descriptor, so it has to live until the loop over the entries
    // is done.
    std::unique_ptr<void, LocalFreer> freeSd(sd);

    std::vector<unsigned char> user = ThisUserSid();
    facts.owner = owner ? Classify(owner, user) : AclFacts::Who::Other;
    facts.ownerName = owner ? AccountName(owner) : "nobody";
    // A null list grants everything to everyone. A list with no entries is the opposite: it grants
    // nothing, leaves `allows` empty and is not refused for lack of a list.
    facts.hasAcl = dacl != nullptr;
    if (!dacl) return std::nullopt;
    ACL_SIZE_INFORMATION size{};
    if (!::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        return win::SystemMessage(::GetLastError());
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return win::SystemMessage(::GetLastError());
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // An inherit-only entry affects what a folder's children receive, not this object.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = &allowed->SidStart;
        const AclFacts::Who who = Classify(sid, user);
        // The lookup of a name is spared for the accounts AclRefusal accepts, as it prints names
        // of Other entries alone.
        facts.allows.push_back(
            {who, who == AclFacts::Who::Other ? AccountName(sid) : std::string(), allowed->Mask});
    }
    return std::nullopt;
}

}  // namespace

PasswordResult ReadPasswordFile(const std::string& path) {
    // Backup semantics: a folder opens too, and is then refused as one.
    Handle file(::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is not null, so the unique_ptr would pass it to CloseHandle.
        file.release();
        return {std::nullopt, PasswordFileRefused(path, "cannot be opened: " +
                                                            win::SystemMessage(::GetLastError()))};
    }
    AclFacts facts;
    if (const auto why = Examine(file.get(), facts))
        return {std::nullopt, PasswordFileRefused(path, "cannot be examined: " + *why)};
    if (const auto refusal = AclRefusal(path, facts)) return {std::nullopt, *refusal};

    std::string text;
    char buffer[512];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
            return {std::nullopt,
                    PasswordFileRefused(path,
                                        "cannot be read: " + win::SystemMessage(::GetLastError()))};
        }
        if (n == 0) break;
        text.append(buffer, n);
        // Reading ends once the text exceeds the limit, so a huge file is not loaded whole; a
        // short first line is still found in what was read.
        if (text.size() > kMaxPasswordBytes) break;
    }
    return PasswordFromText(path, std::move(text));
}

}  // namespace h8::publish
